/*
 * Builds product, currency and country records from JSON objects that may spell or shape a member
 * in more than one way. The Json overloads wrap the value with an empty path and hand over to the
 * JsonObject overloads, which do the reading.
 */
#include "features/forms/data/models/reference_records.h"

#include "core/json/json_text.h"

namespace tarnwell::forms {

using json::JsonObject;
using json::JsonPath;

ProductInfo ProductInfo::fromJson(const Json& json)
{
    return fromJson(JsonObject(json, JsonPath()));
}

ProductInfo ProductInfo::fromJson(const JsonObject& o)
{
    o.expectText("icon");
    ProductInfo p;
    p.code = o.text("code");
    // The code stands in as title until a usable one is found, so a missing, numeric or
    // empty-object title leaves it.
    p.title = p.code;
    const Json* title = o.find("title");
    if (title && title->is_string()) {
        p.title = json::textForm(*title);
    } else if (title && title->is_object()) {
        // English, else the first language given.
        const JsonObject texts = *o.optionalObject("title");
        std::string_view chosen = texts.find("en") ? "en" : std::string_view();
        // Members keep their sent order: {"de": "Haus", "fr": "Maison"} picks "de". The view
        // points into the key held by title, which outlives it here.
        if (chosen.empty() && !title->empty()) chosen = title->begin().key();
        if (auto text = chosen.empty() ? std::nullopt : texts.optionalText(chosen)) p.title = std::move(*text);
    }
    return p;
}

Currency Currency::fromJson(const Json& json)
{
    return fromJson(JsonObject(json, JsonPath()));
}

Currency Currency::fromJson(const JsonObject& o)
{
    Currency c;
    // Each member picks its key separately, so an object mixing "currency" with "name" still
    // reads.
    c.code = o.find("currency") ? o.text("currency") : o.text("code");
    c.name = o.find("longname") ? o.text("longname") : o.text("name");
    c.rate = o.number("rate", 1.0);
    return c;
}

Country Country::fromJson(const Json& json)
{
    return fromJson(JsonObject(json, JsonPath()));
}

Country Country::fromJson(const JsonObject& o)
{
    Country c;
    if (const Json* name = o.find("name")) {
        if (name->is_object()) {
            // Unlike a product title, a name object without "en" takes no other language; c.name
            // stays empty and "Country" is read below.
            auto en = name->find("en");
            if (en != name->end() && !en->is_null()) c.name = json::textForm(*en);
        } else if (name->is_string()) {
            c.name = json::textForm(*name);
        }
    }
    if (c.name.isEmpty()) c.name = o.text("Country");

    const char* currencyKey = o.find("Currency") ? "Currency" : "currency";
    if (const Json* currency = o.find(currencyKey)) {
        // The is_object test is what makes dereferencing optionalObject valid.
        if (currency->is_object())
            c.currency = o.optionalObject(currencyKey)->optionalText("String");
        else if (currency->is_string())
            c.currency = json::textForm(*currency);
    }

    c.code = o.find("Code") ? o.text("Code") : o.text("code");
    return c;
}

} // namespace tarnwell::forms
