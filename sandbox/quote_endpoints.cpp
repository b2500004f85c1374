/*
 * Answers the brokers' requests about quotes: list, detail, binding, slip languages and the slip
 * itself as an HTML page. The JSON handlers first resolve the bearer token to a broker through
 * broker(), and each store access is then limited to that broker's companyId. slipPage takes its
 * token from the address instead and reports failures as pages in the chosen language. The helpers
 * shape stored quotes into answers, with quoteFacts supplying the insured, country and industry,
 * so the list and the detail view show the same values.
 */
#include "quote_endpoints.h"

#include "json_answer.h"
#include "pricing.h"
#include "slip_page.h"

#include <charconv>
#include <ctime>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

std::int64_t now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Fields without a value go out as null, not as an empty text.
Json textOrNull(const std::string& text)
{
    return text.empty() ? Json() : Json(text);
}

// Who the office dealt with once the quote went forward: the first underwriter that quoted.
Json chosenUnderwriter(const Json& quote)
{
    // Before stamping no underwriter has been chosen, so other statuses give null even if options
    // were quoted.
    const int s = statusOf(quote);
    if (s != status::ForStamping && s != status::Bound) return nullptr;
    const auto& results = quote["quoteresults"];
    if (!results.is_object() || !results.contains("quotes")) return nullptr;
    for (const auto& option : results["quotes"]) {
        // Options are in the order of the product's underwriters. A seed quote settled as
        // ForStamping or Bound has its first option forced to Quoted, so it names that one.
        if (option.value("status", 0) == status::Quoted) return option["underwriter"];
    }
    return nullptr;
}

Json listed(const Json& quote)
{
    const auto facts = quoteFacts(quote["answers"]);
    return {{"id", quote["id"]},
            {"created", quote.value("createdAt", Json())},
            {"user", nullptr},
            {"broker", quote.value("companyId", Json())},
            {"underwriter", chosenUnderwriter(quote)},
            {"insured", textOrNull(facts.insured)},
            {"country", textOrNull(facts.country)},
            {"industry", textOrNull(facts.industry)},
            {"status", statusOf(quote)},
            {"product", quote["product"]}};
}

Json detailed(const Json& quote)
{
    const auto facts = quoteFacts(quote["answers"]);
    // The service adds what it derived from the answers under "special", as it does for every product.
    Json answers = quote["answers"];
    // Works on a copy, and an existing "special" is kept whole. quoteFacts also reads the country
    // from there when the other keys have none.
    if (answers.is_object() && !answers.contains("special"))
        answers["special"] = {{"country", textOrNull(facts.country)}};
    return {{"id", quote["id"]},
            {"product", quote["product"]},
            {"created", quote.value("createdAt", Json())},
            {"status", statusOf(quote)},
            {"insured", textOrNull(facts.insured)},
            {"country", textOrNull(facts.country)},
            {"industry", textOrNull(facts.industry)},
            {"currency", textOrNull(facts.currency)},
            {"answers", answers},
            {"quoteresults", quote.value("quoteresults", Json())}};
}

// The whole text must be a number: "12a", " 12", "+12" and an empty text give nullopt, as does a
// value too large for 64 bits.
std::optional<std::int64_t> wholeNumber(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The pointer leads into `quote`, which must outlive it and stay unchanged. "quoteresults" must
// exist but may be null, as for a quote without results; that gives nullptr. An option lacking
// "underwriter" compares as null and matches no id.
const Json* optionOf(const Json& quote, std::int64_t underwriter)
{
    const auto& results = quote["quoteresults"];
    if (!results.is_object() || !results.contains("quotes") || !results["quotes"].is_array()) return nullptr;
    for (const auto& option : results["quotes"]) {
        if (option.is_object() && option.value("underwriter", Json()) == underwriter) return &option;
    }
    return nullptr;
}

// Needs "quoteresults" to be an object, so call it after optionOf has found an option. An id
// without a company entry gives an empty name.
std::string companyName(const Json& quote, std::int64_t underwriter)
{
    for (const auto& company : quote["quoteresults"].value("companies", Json::array())) {
        if (company.value("id", Json()) == underwriter) return company.value("name", "");
    }
    return {};
}

void htmlPage(httplib::Response& res, int status, const std::string& html)
{
    res.status = status;
    // The address holds the broker's token: keep the page out of caches and referrers.
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_content(html, "text/html; charset=utf-8");
}

} // namespace

QuoteEndpoints::QuoteEndpoints(const AuthEndpoints& auth, const BrokerDirectory& brokers, const Catalog& catalog,
                               QuoteStore& quotes)
    : _auth(auth)
    , _brokers(brokers)
    , _catalog(catalog)
    , _quotes(quotes)
{}

// On nullptr callers return without answering, so the response must be complete by then:
// requireBearer is given res for its refusals, and a valid token whose subject is not in the
// directory gets its 401 here.
const Broker* QuoteEndpoints::broker(const httplib::Request& req, httplib::Response& res) const
{
    const auto subject = _auth.requireBearer(req, res);
    if (!subject) return nullptr;
    const Broker* found = _brokers.find(*subject);
    if (!found) answer::error(res, 401, "Unauthorized");
    return found;
}

void QuoteEndpoints::list(const httplib::Request& req, httplib::Response& res, const std::string& product)
{
    const Broker* who = broker(req, res);
    if (!who) return;
    if (!_catalog.find(product)) {
        // An unknown product is a success with null data, while a known one without quotes gives
        // an empty array.
        answer::success(res, nullptr, "Unknown product");
        return;
    }
    Json list = Json::array();
    for (const auto& quote : _quotes.list(product, who->companyId))
        list.push_back(listed(quote));
    answer::success(res, std::move(list));
}

void QuoteEndpoints::detail(const httplib::Request& req, httplib::Response& res, const std::string& product,
                            const std::string& id)
{
    const Broker* who = broker(req, res);
    if (!who) return;
    // Another office's quote reads as unknown, so ids are not confirmed.
    const auto quote = _quotes.findFor(id, product, who->companyId);
    if (!quote) {
        // Answered as success with null data, unlike the 404 of the slip and binding handlers, so
        // a client has to look at the data and not just at the HTTP status.
        answer::success(res, nullptr, "Quote not found");
        return;
    }
    answer::success(res, detailed(*quote));
}

// The store checks owner and status and makes the change in one call, so the handler does not read
// the quote first. Its outcomes map to 404, 409 for a quote in the wrong status, and success with
// the new status.
void QuoteEndpoints::proceed(const httplib::Request& req, httplib::Response& res, const std::string& id)
{
    const Broker* who = broker(req, res);
    if (!who) return;
    switch (_quotes.proceedToBind(id, who->companyId, now())) {
    case QuoteStore::Bind::NotFound:
        answer::error(res, 404, "Quote not found");
        return;
    case QuoteStore::Bind::NotBindable:
        answer::error(res, 409, "Only a quote for stamping can be bound");
        return;
    case QuoteStore::Bind::Done:
        answer::success(res, {{"id", id}, {"status", status::Bound}}, "Quote bound");
        return;
    }
}

void QuoteEndpoints::slipLanguages(const httplib::Request& req, httplib::Response& res, const std::string& product,
                                   const std::string& id, const std::string& underwriter)
{
    const Broker* who = broker(req, res);
    if (!who) return;
    const auto quote = _quotes.findFor(id, product, who->companyId);
    if (!quote) {
        answer::error(res, 404, "Quote not found");
        return;
    }
    const auto underwriterId = wholeNumber(underwriter);
    // An id that is not a number gets the same answer as an underwriter without an option on this
    // quote.
    if (!underwriterId || !optionOf(*quote, *underwriterId)) {
        answer::error(res, 404, "No slip from this underwriter");
        return;
    }
    answer::success(res, Json::array({"en", "es"}));
}

void QuoteEndpoints::slipPage(const httplib::Request& req, httplib::Response& res, const std::string& id)
{
    // Read before any check, so the error pages use the language too. Any value other than "es"
    // means English.
    const bool spanish = req.get_param_value("sliplang") == "es";
    const auto token = req.get_param_value("jwt");
    const auto verdict = token.empty() ? AccessTokens::Verdict{} : _auth.verifyToken(token);
    // A valid token whose subject is no longer a broker is refused like a missing one; only an
    // expired token gets a message of its own.
    const Broker* who = verdict.outcome == AccessTokens::Outcome::Valid ? _brokers.find(verdict.subject) : nullptr;
    if (!who) {
        const bool expired = verdict.outcome == AccessTokens::Outcome::Expired;
        htmlPage(res, 401,
                 renderSlipError(spanish, spanish ? "No autorizado" : "Unauthorized",
                                 expired ? (spanish ? "La sesión ha caducado." : "The session has expired.")
                                         : (spanish ? "Inicie sesión para ver esta nota de cotización."
                                                    : "Sign in to see this quote slip.")));
        return;
    }
    auto quote = _quotes.find(id);
    // find() is not limited to an office, so ownership is checked here. Resetting the quote leads
    // to the same 404 page as an unknown id, which does not reveal that the quote exists.
    if (quote && quote->value("companyId", std::int64_t{0}) != who->companyId) quote.reset();
    const auto underwriter = wholeNumber(req.get_param_value("u"));
    // Points into `quote`, which therefore must stay untouched until the page is rendered.
    const Json* option = quote && underwriter ? optionOf(*quote, *underwriter) : nullptr;
    if (!option) {
        htmlPage(res, 404,
                 renderSlipError(spanish, spanish ? "Nota no encontrada" : "Slip not found",
                                 spanish ? "Esta cotización no tiene nota de este suscriptor."
                                         : "This quote has no slip from this underwriter."));
        return;
    }
    const auto facts = quoteFacts((*quote)["answers"]);
    const auto product = (*quote)["product"].get<std::string>();
    // A product missing from the catalog does not stop the page; the slip then gets a null title.
    const auto* info = _catalog.find(product);
    SlipContent slip{spanish,
                     id,
                     product,
                     info ? info->info.value("title", Json()) : Json(),
                     facts.insured,
                     facts.country,
                     quote->value("createdAt", ""),
                     companyName(*quote, *underwriter),
                     *option};
    htmlPage(res, 200, renderSlip(slip));
}

} // namespace sandbox
