#pragma once
// One form field as the extractor sees it: what it is called, its type, its choices and, for a
// slider, its bounds.

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell::llm {

// Option key to label, in option order; a key appears once.
using OptionLabels = std::vector<std::pair<QString, QString>>;

// Sets the label of key: a key already present keeps its place and takes the new label, as a
// repeated option or country code does.
void setOptionLabel(OptionLabels& labels, const QString& key, QString label);

struct LlmFieldSpec {
    std::string id; // the question id, the answers map's key
    QString label;
    QString type;
    std::optional<QStringList> options;
    std::optional<OptionLabels> optionLabels;
    // Slider bounds and step; unset for every other type.
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;
    std::optional<std::int64_t> increment;

    // The object sent for this field: keys in the order the service reads them, empty choices and
    // unset bounds left out.
    nlohmann::ordered_json toJson() const;
};

} // namespace tarnwell::llm
