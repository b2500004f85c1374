/*
 * Turns a JSON value into language-tagged texts and looks them up again. Both keyed readers find
 * the member and pass it to parseLocalizedString; they differ only in what a missing key yields.
 */
#include "features/forms/data/models/localized_text.h"

#include "core/json/json_text.h"

namespace tarnwell::forms {

std::optional<QString> LocalizedText::text(QStringView language) const
{
    // The first entry with exactly this code wins, case included. A null member was stored as "",
    // so it comes back as an empty text, not as nothing.
    for (const auto& [code, text] : _entries)
        if (code == language) return text;
    return std::nullopt;
}

LocalizedText parseLocalizedString(const nlohmann::ordered_json& value)
{
    if (value.is_string()) return LocalizedText({{QStringLiteral("en"), json::textForm(value)}});
    if (!value.is_object()) return {};
    std::vector<std::pair<QString, QString>> entries;
    entries.reserve(value.size());
    // ordered_json iterates in insertion order, which keeps the order entries() promises.
    for (auto it = value.begin(); it != value.end(); ++it)
        entries.emplace_back(QString::fromStdString(it.key()), it->is_null() ? QString() : json::textForm(*it));
    return LocalizedText(std::move(entries));
}

LocalizedText localized(const json::JsonObject& object, std::string_view key)
{
    const nlohmann::ordered_json* v = object.find(key);
    return v ? parseLocalizedString(*v) : LocalizedText();
}

std::optional<LocalizedText> optionalLocalized(const json::JsonObject& object, std::string_view key)
{
    const nlohmann::ordered_json* v = object.find(key);
    if (!v) return std::nullopt;
    return parseLocalizedString(*v);
}

} // namespace tarnwell::forms
