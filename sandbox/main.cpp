// tarnwell-sandbox: a local stand-in of the underwriting service for development and tests.

#include "access_tokens.h"
#include "auth_endpoints.h"
#include "brokers.h"
#include "catalog.h"
#include "device_registrations.h"
#include "faults.h"
#include "form_endpoints.h"
#include "industry_index.h"
#include "lookup_endpoints.h"
#include "pricing.h"
#include "pricing_queue.h"
#include "push_relay.h"
#include "quote_endpoints.h"
#include "quote_push.h"
#include "quote_store.h"
#include "refresh_tokens.h"
#include "sanctions_list.h"
#include "server.h"
#include "service_config.h"
#include "state.h"
#include "tls_server.h"
#include "voice_endpoints.h"
#include "worker_pool.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// Printed to stdout for --help and to stderr after a usage error. The defaults are written out by
// hand here, so a changed default in Options or the types it uses must be changed here as well.
constexpr const char* kUsage = R"(usage: tarnwell-sandbox [options]
  --port N              port on 127.0.0.1 (default 8443; 0 picks a free one)
  --data DIR            seed data folder (default: the source tree's sandbox/data)
  --state DIR           writable folder for keys, issued tokens and quotes (default: a new temporary one)
  --cert FILE --key FILE  server certificate and key, PEM (default: .local/tls/server.pem/.key)
  --access-ttl SECONDS  access token lifetime (default 900)
  --refresh-ttl SECONDS refresh token lifetime (default 2592000)
  --legacy-login        sign-in answers the older form (token, no refresh token)
  --no-rotate           refresh keeps the refresh token
  --control-token TOKEN enables the /__sandbox control endpoints
  --fault JSON          queues a fault at start (repeatable)
  --country-shape SHAPE country list: mixed (default), lower or capitalised
  --industry-shape SHAPE industry matches: mixed (default), id or code
  --sanctions-shape SHAPE sanctions hits: split (default), matches or entities
  --pricing-delay-ms MS how long underwriters take to price a submitted quote (default 3000)
  --token-rate N        sign-ins, refreshes and push tokens each allowed per minute (default 600; 0: no limit)
  --max-long-polls N    push relay polls that may wait at once (default 64)
  --office-max-quotes N quotes one office may keep (default 1000)
  --office-max-mib N    MiB of stored quotes one office may keep (default 32)
  --hash-password PASSWORD  prints a salted entry for brokers.json and exits ("-" reads stdin)
  --iterations N        PBKDF2 iterations for --hash-password (default 100000)
)";

// The parsed command line, with the values that hold when an option is not given. An empty state
// folder or control token means that none was given, which is why parseOptions refuses empty
// values for both.
struct Options {
    int port = 8443;
    std::filesystem::path data = TARNWELL_SANDBOX_DATA_DIR;
    std::filesystem::path state;
    std::filesystem::path cert = std::filesystem::path(TARNWELL_SANDBOX_TLS_DIR) / "server.pem";
    std::filesystem::path key = std::filesystem::path(TARNWELL_SANDBOX_TLS_DIR) / "server.key";
    sandbox::ServiceSettings settings;
    std::string controlToken;
    std::vector<sandbox::Fault> faults;
    sandbox::CountryShape countryShape = sandbox::CountryShape::Mixed;
    sandbox::IndustryShape industryShape = sandbox::IndustryShape::Mixed;
    sandbox::SanctionsShape sanctionsShape = sandbox::SanctionsShape::Split;
    long long pricingDelayMs = 3000;
    int tokenRatePerMinute = 600;
    int maxLongPolls = 64;
    sandbox::QuoteStore::Quota quota;
    // When set, main prints a password entry and exits without starting the service.
    std::optional<std::string> hashPassword;
    int iterations = sandbox::kDefaultPasswordIterations;
};

// Marks mistakes on the command line, which main answers with the usage text and exit code 2;
// other failures give exit code 1 and only their message.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns a whole number within low and high, both included, or throws UsageError. Callers that
// cast the result to a narrower type depend on these bounds.
long long parseNumber(const std::string& option, const std::string& text, long long low, long long high)
{
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoll stops at the first character it cannot use, so "80x" leaves used at 2 of 3 and is
    // refused. Empty text and numbers too large for long long throw above and arrive here with
    // used at 0.
    if (used == 0 || used != text.size() || value < low || value > high)
        throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high)
                         + ", got \"" + text + "\"");
    return value;
}

// Reads the arguments from left to right, accepting both "--port 9000" and "--port=9000". A
// repeated option replaces the earlier value, except --fault, which adds to a list.
Options parseOptions(int argc, char** argv)
{
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Splits at the first "=" only, so the value may contain more of them, as JSON for --fault
        // can.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Moves the loop index past the argument it takes, so a branch must call it exactly once;
        // a second call would swallow the next option. The inline value comes first and leaves the
        // index alone.
        const auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            return args[++i];
        };
        // Refuses "--no-rotate=false", which would otherwise switch the flag on.
        const auto flag = [&] {
            if (inlineValue) throw UsageError(name + " takes no value");
        };
        // Ten years of 365 days, 315360000 seconds.
        constexpr long long maxTtl = 10LL * 365 * 86400;

        if (name == "--help" || name == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (name == "--port") {
            options.port = static_cast<int>(parseNumber(name, value(), 0, 65535));
        } else if (name == "--data") {
            options.data = value();
        } else if (name == "--state") {
            options.state = value();
            // An empty path would otherwise look the same as no --state at all.
            if (options.state.empty()) throw UsageError("--state needs a folder");
        } else if (name == "--cert") {
            options.cert = value();
        } else if (name == "--key") {
            options.key = value();
        } else if (name == "--access-ttl") {
            options.settings.accessTtl = parseNumber(name, value(), 1, maxTtl);
        } else if (name == "--refresh-ttl") {
            options.settings.refreshTtl = parseNumber(name, value(), 1, maxTtl);
        } else if (name == "--legacy-login") {
            flag();
            options.settings.legacyLogin = true;
        } else if (name == "--no-rotate") {
            flag();
            options.settings.rotate = false;
        } else if (name == "--control-token") {
            options.controlToken = value();
            if (options.controlToken.empty()) throw UsageError("--control-token must not be empty");
        } else if (name == "--fault") {
            const auto text = value();
            // Parsing reports failure through a discarded value instead of an exception. The
            // preset error text covers that case, as fromJson is then not called and cannot fill
            // it in.
            const auto object = nlohmann::ordered_json::parse(text, nullptr, false);
            std::string error = "not a JSON object";
            auto fault = object.is_discarded() ? std::nullopt : sandbox::Fault::fromJson(object, error);
            if (!fault) throw UsageError("--fault " + text + ": " + error);
            options.faults.push_back(std::move(*fault));
        } else if (name == "--country-shape") {
            const auto shape = value();
            if (shape == "mixed")
                options.countryShape = sandbox::CountryShape::Mixed;
            else if (shape == "lower")
                options.countryShape = sandbox::CountryShape::Lower;
            else if (shape == "capitalised")
                options.countryShape = sandbox::CountryShape::Capitalised;
            else
                throw UsageError("--country-shape needs mixed, lower or capitalised, got \"" + shape + "\"");
        } else if (name == "--industry-shape") {
            const auto shape = value();
            if (shape == "mixed")
                options.industryShape = sandbox::IndustryShape::Mixed;
            else if (shape == "id")
                options.industryShape = sandbox::IndustryShape::Id;
            else if (shape == "code")
                options.industryShape = sandbox::IndustryShape::Code;
            else
                throw UsageError("--industry-shape needs mixed, id or code, got \"" + shape + "\"");
        } else if (name == "--sanctions-shape") {
            const auto shape = value();
            if (shape == "split")
                options.sanctionsShape = sandbox::SanctionsShape::Split;
            else if (shape == "matches")
                options.sanctionsShape = sandbox::SanctionsShape::Matches;
            else if (shape == "entities")
                options.sanctionsShape = sandbox::SanctionsShape::Entities;
            else
                throw UsageError("--sanctions-shape needs split, matches or entities, got \"" + shape + "\"");
        } else if (name == "--pricing-delay-ms") {
            options.pricingDelayMs = parseNumber(name, value(), 0, 3'600'000);
        } else if (name == "--token-rate") {
            options.tokenRatePerMinute = static_cast<int>(parseNumber(name, value(), 0, 1'000'000));
        } else if (name == "--max-long-polls") {
            options.maxLongPolls = static_cast<int>(parseNumber(name, value(), 1, 1000));
        } else if (name == "--office-max-quotes") {
            options.quota.maxQuotes = static_cast<std::size_t>(parseNumber(name, value(), 1, 1'000'000));
        } else if (name == "--office-max-mib") {
            // Converted to size_t before multiplying into bytes: 32 becomes 33554432. The upper
            // bound gives 2^40, which needs a 64-bit size_t.
            options.quota.maxBytes = static_cast<std::size_t>(parseNumber(name, value(), 1, 1024 * 1024)) * 1024 * 1024;
        } else if (name == "--hash-password") {
            options.hashPassword = value();
        } else if (name == "--iterations") {
            options.iterations = static_cast<int>(parseNumber(name, value(), 1, 10'000'000));
        } else {
            throw UsageError("unknown option " + name);
        }
    }
    return options;
}

// Returns the exit code of the process. The entry goes to stdout and the complaint to stderr, so
// redirected output holds nothing but JSON.
int printPasswordEntry(const Options& options)
{
    std::string password = *options.hashPassword;
    // "-" keeps the password out of the process list and the shell history.
    if (password == "-" && !std::getline(std::cin, password)) {
        std::cerr << "tarnwell-sandbox: no password on standard input\n";
        return 1;
    }
    std::cout << sandbox::makePasswordEntry(password, options.iterations).dump(2) << '\n';
    return 0;
}

// Checks only that a regular file exists, so that a missing one gets a message with a hint.
// Whether the content is usable shows later, when the TLS server is built.
void requireReadable(const char* what, const std::filesystem::path& file)
{
    if (!std::filesystem::is_regular_file(file))
        throw std::runtime_error(std::string(what) + " not found: " + file.string()
                                 + " (scripts/install.sh makes the sandbox TLS files)");
}

// Builds the service, serves until SIGINT or SIGTERM, then returns 0; every failure leaves as an
// exception. The order of the locals matters: many hold references to earlier ones, and C++
// destroys them in reverse, so a user goes before what it uses.
int run(const Options& options)
{
    requireReadable("certificate", options.cert);
    requireReadable("private key", options.key);
    const auto brokers = sandbox::BrokerDirectory::load(options.data / "brokers.json");
    const auto catalog = sandbox::Catalog::load(options.data);
    const auto industries = sandbox::IndustryIndex::load(options.data / "naics.json");
    const auto sanctions = sandbox::SanctionsList::load(options.data / "sanctions.json");
    // Opened after the seed data has loaded, so a bad seed file cannot leave a new temporary
    // folder behind.
    const auto state = sandbox::StateFolder::open(options.state);
    // The objects that use the state folder live inside this block, so they are already destroyed
    // when either path below removes the folder.
    try {
        sandbox::AccessTokens accessTokens(state.jwtSecret(), state);
        sandbox::RefreshTokens refreshTokens(state);
        sandbox::ServiceConfig config(options.settings);
        sandbox::AuthEndpoints auth(brokers, accessTokens, refreshTokens, config);
        // Before the quotes and their pricing thread, which reaches them through the status listener.
        sandbox::DeviceRegistrations devices(state, auth, brokers);
        // httplib's own count of request workers; long polls wait beside them.
        sandbox::WorkerPool workers(CPPHTTPLIB_THREAD_POOL_COUNT, static_cast<std::size_t>(options.maxLongPolls));
        sandbox::PushRelay relay(workers);
        sandbox::QuotePush quotePush(catalog, devices, relay);
        const sandbox::Pricer pricer(catalog);
        sandbox::QuoteStore quotes(state, options.data / "seed_quotes.json", pricer,
                                   static_cast<std::int64_t>(std::time(nullptr)), options.quota);
        sandbox::PricingQueue pricing(quotes, std::chrono::milliseconds(options.pricingDelayMs));
        // The queue needs the store to be built, and the store needs the queue for new
        // submissions, so the second link is made here. It must be in place before the server
        // accepts requests, or early submissions would not be scheduled.
        quotes.setSubmitHook(
            [&pricing](const std::string& id, std::int64_t revision) { pricing.schedule(id, revision); });
        quotes.addStatusListener(
            [](std::int64_t companyId, const std::string& id, const std::string& product, int status) {
                std::fprintf(stderr, "quote %s (%s, office %lld) now has status %d\n", id.c_str(), product.c_str(),
                             static_cast<long long>(companyId), status);
            });
        // std::ref makes the store call this very object rather than a copy. Both listeners are
        // added before pending quotes are scheduled, since with a delay of 0 a status could change
        // at once and be missed.
        quotes.addStatusListener(std::ref(quotePush));
        // Quotes submitted just before a restart are still priced.
        for (const auto& [id, revision] : quotes.pendingPricing())
            pricing.schedule(id, revision);
        sandbox::FormEndpoints forms(auth, brokers, catalog, quotes, options.countryShape);
        sandbox::LookupEndpoints lookups(auth, industries, sanctions, options.industryShape, options.sanctionsShape);
        sandbox::QuoteEndpoints quoteEndpoints(auth, brokers, catalog, quotes);
        sandbox::VoiceEndpoints voice(auth, catalog);
        sandbox::SandboxServer sandboxServer(auth, forms, lookups, quoteEndpoints, voice, quotes, devices, relay,
                                             config, options.controlToken, options.faults, options.tokenRatePerMinute);

        // Handshakes and idle connections stay off the request workers.
        sandbox::TlsServer http(options.cert, options.key, workers);
        // A bad certificate or key does not throw by itself, so it is turned into an error here,
        // before a port is taken.
        if (!http.is_valid())
            throw std::runtime_error("cannot use certificate " + options.cert.string() + " with key "
                                     + options.key.string());
        sandboxServer.install(http);
        // httplib's default also sets SO_REUSEPORT, which lets a second sandbox share the
        // port and take half the requests; a busy port must fail instead.
        http.set_socket_options([](socket_t sock) {
            const int on = 1;
            // Lets a restarted sandbox bind its port again while connections of the previous run
            // are still in TIME_WAIT.
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        });

        // bind_to_any_port returns the chosen port or a negative number, while bind_to_port
        // returns only true or false. Mapping the latter to the port or -1 lets one test cover
        // both.
        const int port = options.port == 0 ? http.bind_to_any_port("127.0.0.1")
                                           : (http.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
        if (port <= 0)
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) + " (port in use?)");

        // Signals are blocked in every thread (set in main before any thread starts) and taken
        // here, where stopping the server is safe.
        std::atomic<bool> stopRequested = false;
        // The thread uses locals of this function by reference, so on a normal stop it is joined
        // before they go out of scope.
        std::thread signalWaiter([&http, &relay, &stopRequested] {
            sigset_t stopSignals;
            sigemptyset(&stopSignals);
            sigaddset(&stopSignals, SIGINT);
            sigaddset(&stopSignals, SIGTERM);
            int signal = 0;
            // A blocked signal stays pending, so one sent while the service was still starting is
            // picked up here as soon as the thread waits.
            sigwait(&stopSignals, &signal);
            std::fprintf(stderr, "stopping on signal %d\n", signal);
            // Set before the server is stopped, so that the main thread already sees it when
            // listening returns.
            stopRequested = true;
            // The relay comes before the server because its long polls may still be waiting on the
            // worker pool that the server uses.
            relay.shutdown();
            http.stop();
        });

        std::printf("listening on 127.0.0.1:%d\n", port);
        // Output to a pipe or file is buffered in blocks, so without the flush a script waiting
        // for this line would not see it. The line gives the real port, which with --port 0 cannot
        // be known otherwise.
        std::fflush(stdout);
        // Blocks until the server stops.
        http.listen_after_bind();
        // Separates a stop by signal from a server that ended on its own. In the second case a
        // join could wait forever, and leaving the scope with the thread still joinable would call
        // std::terminate, so it is detached before the throw.
        if (!stopRequested) {
            // The waiter still sits in sigwait; it ends with the process.
            signalWaiter.detach();
            throw std::runtime_error("server stopped unexpectedly");
        }
        signalWaiter.join();
    } catch (...) {
        // Cleans up on failure too, then passes the exception on for main to report.
        state.removeIfTemporary();
        throw;
    }
    state.removeIfTemporary();
    return 0;
}

} // namespace

// Exit codes are 0 after a requested stop, a printed password entry or --help, 1 for a failure and
// 2 for a wrong command line.
int main(int argc, char** argv)
{
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "tarnwell-sandbox: " << e.what() << "\n" << kUsage;
        return 2;
    }
    // Handled before the signals are blocked, so Ctrl+C still ends the program while it waits for
    // a password on stdin.
    if (options.hashPassword) return printPasswordEntry(options);

    // Writing to a connection that the client has closed would otherwise end the whole process;
    // with the signal ignored, the write just returns an error.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so it has to be set before run starts the first one. If a
    // single thread left these signals unblocked, the system could deliver them there, and the
    // default action would end the process without any cleanup.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << "tarnwell-sandbox: " << e.what() << "\n";
        return 1;
    }
}
