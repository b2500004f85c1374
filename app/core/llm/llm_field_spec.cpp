/*
 * Builds the JSON object that describes one form field and sets option labels by key. The object
 * keeps insertion order, so the order of the statements in toJson is the order of the keys sent.
 */
#include "core/llm/llm_field_spec.h"

#include <nlohmann/json.hpp>

#include <algorithm>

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
        Json labels = Json::object();
        // Assigning by key lets a repeated key keep its first place and take the last label: a=A,
        // b=B, a=C gives a=C, b=B.
        for (const auto& [key, text] : *optionLabels)
            labels[key.toStdString()] = text.toStdString();
        out["optionLabels"] = std::move(labels);
    }
    // The test is on the optional, not the number, so a bound of 0 is sent.
    if (min) out["min"] = *min;
    if (max) out["max"] = *max;
    if (increment) out["increment"] = *increment;
    return out;
}

} // namespace tarnwell::llm
