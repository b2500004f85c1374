#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace sandbox {

// The writable folder holding what the sandbox changes at run time, so a restart with the
// same folder keeps issued tokens valid.
class StateFolder {
public:
    // Uses `path` (created if missing) or, when empty, a fresh temporary folder that
    // removeIfTemporary() deletes again. Throws std::runtime_error with a readable message.
    static StateFolder open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return _path; }
    bool isTemporary() const { return _temporary; }

    // The HS256 signing key: made once per folder and kept private to the owner.
    std::string jwtSecret() const;

    // Absent when the file does not exist; throws when it exists but is not JSON or nests too deeply.
    std::optional<nlohmann::ordered_json> readJson(const std::string& name) const;
    // Replaces the file in one step so a crash never leaves half a file behind.
    void writeJson(const std::string& name, const nlohmann::ordered_json& value) const;

    // For journals: the whole text, absent when the file does not exist.
    std::optional<std::string> readText(const std::string& name) const;
    // Adds `text` at the end of a private file, on disk before it returns. A crash may leave
    // the last line cut short; readers drop a line without its newline.
    void appendText(const std::string& name, const std::string& text) const;
    void remove(const std::string& name) const;

    void removeIfTemporary() const;

private:
    StateFolder(std::filesystem::path path, bool temporary);

    std::filesystem::path _path;
    bool _temporary = false;
};

} // namespace sandbox
