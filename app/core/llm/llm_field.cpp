#include "core/llm/llm_field.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>

namespace tarnwell::llm {

using Json = nlohmann::ordered_json;

void setOptionLabel(OptionLabels& labels, const QString& key, QString label)
{
    const auto it =
        std::find_if(labels.begin(), labels.end(), [&key](const auto& entry) { return entry.first == key; });
    if (it != labels.end())
        it->second = std::move(label);
    else
        labels.emplace_back(key, std::move(label));
}

Json LlmFieldSpec::toJson() const
{
    Json out = Json::object();
    // Growing an ordered object copies its members (their keys are const): room for all eight
    // keeps the labels from being copied.
    out.get_ref<Json::object_t&>().reserve(8);
    out["id"] = id;
    out["label"] = label.toStdString();
    out["type"] = type.toStdString();
    if (options && !options->isEmpty()) {
        Json keys = Json::array();
        for (const QString& key : *options)
            keys.push_back(key.toStdString());
        out["options"] = std::move(keys);
    }
    if (optionLabels && !optionLabels->empty()) {
        // An ordered object finds a key by scanning it: with the country list as labels that is
        // tens of thousands of comparisons per field, for every chunk. Entries go in directly, a
        // repeated key keeping its first place and taking the last label.
        Json labels = Json::object();
        auto& entries = static_cast<Json::object_t::Container&>(labels.get_ref<Json::object_t&>());
        entries.reserve(optionLabels->size());
        std::unordered_map<std::string, std::size_t> placeOf;
        placeOf.reserve(optionLabels->size());
        for (const auto& [key, text] : *optionLabels) {
            std::string name = key.toStdString();
            const auto [it, fresh] = placeOf.try_emplace(name, entries.size());
            if (fresh)
                entries.emplace_back(std::move(name), text.toStdString());
            else
                entries[it->second].second = text.toStdString();
        }
        out["optionLabels"] = std::move(labels);
    }
    if (min) out["min"] = *min;
    if (max) out["max"] = *max;
    if (increment) out["increment"] = *increment;
    return out;
}

} // namespace tarnwell::llm
