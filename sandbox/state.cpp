/*
 * Keeps run-time state as files in one folder, which open() either takes from the caller or makes
 * fresh under the system's temporary directory. Whole-file writes go through writePrivateTemp(),
 * which puts the full text on disk under a temporary name; jwtSecret() then links it into place
 * and writeJson() renames it over the old file. appendText() instead extends a file in place and
 * cuts it back when a write fails. Nothing is cached, so each read goes to the disk. System
 * failures surface as std::runtime_error, built while errno still holds their cause.
 */
#include "state.h"

#include "crypto.h"
#include "json_depth.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sandbox {

namespace {

// Both the size of a new key and the least size accepted when one is read back.
constexpr std::size_t kSecretBytes = 32;
constexpr const char* kSecretFile = "jwt_secret";
// Request bodies nest at most 32 levels; what the state files wrap around them adds a few.
constexpr int kMaxStateNesting = 64;

// Reads errno, so call it straight after the failing call, before any cleanup that could change
// it.
std::runtime_error systemError(const std::string& what, const std::filesystem::path& path)
{
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// Writes a new private file next to `target` and returns its name; the caller moves it in place.
std::filesystem::path writePrivateTemp(const std::filesystem::path& target, const std::string& text)
{
    // The temporary file shares the target's folder, hence its file system, which link() and
    // rename() both need. mkstemp() replaces the X's inside the string, so afterwards `pattern` is
    // the real name.
    std::string pattern = target.string() + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw systemError("cannot create", target);
    fchmod(fd, 0600);
    std::size_t written = 0;
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply retried.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Built before close() and unlink(), either of which may overwrite errno.
            const auto error = systemError("cannot write", pattern);
            ::close(fd);
            ::unlink(pattern.c_str());
            throw error;
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the caller gives it the final name, or a crash could
    // leave that name on an incomplete file.
    if (fsync(fd) != 0 || ::close(fd) != 0) {
        const auto error = systemError("cannot write", pattern);
        ::unlink(pattern.c_str());
        throw error;
    }
    return pattern;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw systemError("cannot read", path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

StateFolder::StateFolder(std::filesystem::path path, bool temporary)
    : _path(std::move(path))
    , _temporary(temporary)
{}

StateFolder StateFolder::open(const std::filesystem::path& path)
{
    if (path.empty()) {
        // mkdtemp() fills in the X's in place, so `pattern` becomes the path of the new folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwell-sandbox-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw systemError("cannot create state folder", pattern);
        return StateFolder(pattern, true);
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw std::runtime_error("cannot create state folder " + path.string() + ": " + error.message());
    // Creating, renaming and removing entries takes both write and search permission on the
    // folder; checking here reports the problem at start rather than at the first change.
    if (access(path.c_str(), W_OK | X_OK) != 0) throw systemError("state folder is not writable:", path);
    // Made absolute so a later change of working directory does not move the folder.
    return StateFolder(std::filesystem::absolute(path), false);
}

std::string StateFolder::jwtSecret() const
{
    const auto file = _path / kSecretFile;
    if (!std::filesystem::exists(file)) {
        const auto temp = writePrivateTemp(file, crypto::toHex(crypto::randomBytes(kSecretBytes)) + "\n");
        // link() refuses to replace, so two sandboxes starting on one folder agree on one key.
        const int linked = ::link(temp.c_str(), file.c_str());
        // Saved because unlink() may change errno, and the check below depends on it.
        const int linkErrno = errno;
        ::unlink(temp.c_str());
        // EEXIST means another process put its key there first; that is no error, and its key is
        // the one read below.
        if (linked != 0 && linkErrno != EEXIST) {
            errno = linkErrno;
            throw systemError("cannot create", file);
        }
    }
    // Read back even when this call made the file, so the key returned is the one that won the
    // name.
    std::string text = readFile(file);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const auto secret = crypto::fromHex(text);
    // A longer key is accepted; one that is not hex or holds under 32 bytes is refused rather than
    // silently replaced, which would invalidate issued tokens.
    if (!secret || secret->size() < kSecretBytes)
        throw std::runtime_error(file.string() + " does not hold a valid key; delete it to make a new one");
    return *secret;
}

std::optional<nlohmann::ordered_json> StateFolder::readJson(const std::string& name) const
{
    const auto file = _path / name;
    if (!std::filesystem::exists(file)) return std::nullopt;
    const std::string text = readFile(file);
    // Checked on the raw text, before a nested value is built from it.
    if (nestedDeeperThan(text, kMaxStateNesting))
        throw std::runtime_error(file.string() + " is nested deeper than " + std::to_string(kMaxStateNesting)
                                 + " levels");
    // With exceptions off, bad input, an empty file included, yields a discarded value instead of
    // throwing.
    auto value = nlohmann::ordered_json::parse(text, nullptr, false);
    if (value.is_discarded()) throw std::runtime_error(file.string() + " is not valid JSON");
    return value;
}

void StateFolder::writeJson(const std::string& name, const nlohmann::ordered_json& value) const
{
    const auto file = _path / name;
    // Compact: indentation grows with depth, and every change rewrites the whole file.
    const auto temp = writePrivateTemp(file, value.dump() + "\n");
    // rename() swaps the name atomically: a reader opens either the old file or the complete new
    // one.
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        const auto error = systemError("cannot replace", file);
        ::unlink(temp.c_str());
        throw error;
    }
}

std::optional<std::string> StateFolder::readText(const std::string& name) const
{
    const auto file = _path / name;
    if (!std::filesystem::exists(file)) return std::nullopt;
    return readFile(file);
}

void StateFolder::appendText(const std::string& name, const std::string& text) const
{
    const auto file = _path / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw systemError("cannot open", file);
    // The length to return to if the append fails; -1 when it cannot be determined, and then
    // nothing is cut.
    const off_t before = ::lseek(fd, 0, SEEK_END);
    // Ends in a throw every time, so the code after a call to it is not reached. The error is made
    // first because the cleanup may change errno.
    const auto fail = [&] {
        const auto error = systemError("cannot write", file);
        // Half a line would glue the next one onto it.
        if (before >= 0) (void)::ftruncate(fd, before);
        ::close(fd);
        throw error;
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushes the data and the new file size, without waiting for metadata such as timestamps.
    if (fdatasync(fd) != 0) fail();
    ::close(fd);
}

void StateFolder::remove(const std::string& name) const
{
    const auto file = _path / name;
    // A file that is already gone counts as removed.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw systemError("cannot remove", file);
}

void StateFolder::removeIfTemporary() const
{
    // A folder the caller named is left alone.
    if (!_temporary) return;
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

} // namespace sandbox
