#pragma once
// The small lists that travel with questionnaires: products the broker may quote, currencies
// with their rate to US dollars, and countries (the service sends two shapes of country).

#include "core/json/json_reader.h"

#include <QString>

#include <optional>

namespace tarnwell::forms {

using Json = nlohmann::ordered_json;

struct ProductInfo {
    QString code;
    QString title; // resolved to one text when parsed

    static ProductInfo fromJson(const Json& json);
    static ProductInfo fromJson(const json::JsonObject& object);
};

struct Currency {
    QString code;
    QString name;
    double rate = 1.0; // multiply an amount in this currency by it to get US dollars

    static Currency fromJson(const Json& json);
    static Currency fromJson(const json::JsonObject& object);
};

struct Country {
    QString name;
    std::optional<QString> currency; // code of the local currency
    QString code;

    static Country fromJson(const Json& json);
    static Country fromJson(const json::JsonObject& object);

    friend bool operator==(const Country&, const Country&) = default;
};

} // namespace tarnwell::forms
