#pragma once
// Texts the service sends per language. The client shows English only, so most readers want en().

#include "core/json/json_reader.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwell::forms {

class LocalizedText {
public:
    LocalizedText() = default;
    explicit LocalizedText(std::vector<std::pair<QString, QString>> entries)
        : _entries(std::move(entries))
    {}

    std::optional<QString> text(QStringView language) const;
    std::optional<QString> en() const { return text(u"en"); }
    // Language code to text, in the order the service sent them.
    const std::vector<std::pair<QString, QString>>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.empty(); }

    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;

private:
    std::vector<std::pair<QString, QString>> _entries;
};

// A string is the English text; an object gives one entry per member (the member's text form, ""
// for null); anything else gives no entries.
LocalizedText parseLocalizedString(const nlohmann::ordered_json& value);

// The member under key read by parseLocalizedString; missing gives an empty text.
LocalizedText localized(const json::JsonObject& object, std::string_view key);
// As localized, but missing gives no text at all.
std::optional<LocalizedText> optionalLocalized(const json::JsonObject& object, std::string_view key);

} // namespace tarnwell::forms
