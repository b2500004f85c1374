#pragma once
// Typed reading of service JSON: a missing key or null takes the caller's default, a value of
// another JSON type throws ParseError naming where it sits (required.section.questions[3].max),
// so a broken record can be fixed from the message alone.

#include "core/json/json_decode.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarnwell::json {

using Json = nlohmann::ordered_json;

class ParseError : public std::runtime_error {
public:
    ParseError(std::string path, const std::string& problem);
    // Dotted member names and [index] elements from the top of the parsed document; "" for the
    // top itself.
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// Where a value sits. A chain of nodes on the caller's stack: the text is built only when a parse
// fails, so reading a valid record costs nothing for it.
class JsonPath {
public:
    JsonPath() = default;
    JsonPath member(std::string_view key) const { return JsonPath(this, key, npos); }
    JsonPath element(std::size_t index) const { return JsonPath(this, {}, index); }
    std::string toString() const;
    // How many objects and arrays enclose the value here.
    std::size_t depth() const { return _depth; }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    JsonPath(const JsonPath* parent, std::string_view key, std::size_t index)
        : _parent(parent)
        , _key(key)
        , _index(index)
        , _depth(parent->_depth + 1)
    {}
    const JsonPath* _parent = nullptr;
    std::string_view _key;
    std::size_t _index = npos;
    std::size_t _depth = 0;
};

[[noreturn]] void throwTypeError(const JsonPath& path, std::string_view expected, const Json& found);

// Throws ParseError when value, sitting at path, reaches deeper than maxDepth levels in all. For
// values that are kept whole rather than read member by member: copying or comparing one recurses
// once per level.
void expectWithinDepth(const Json& value, const JsonPath& path);

// The members of one JSON object, read with the path of the object. Every record's fromJson goes
// through this, so all records share one notion of missing, default and type error.
class JsonObject {
public:
    // Throws unless json is an object within maxDepth levels: records nest records (questions
    // hold children, options hold options), and each level costs a stack frame.
    JsonObject(const Json& json, JsonPath path);

    const Json& json() const { return _json; }
    const JsonPath& path() const { return _path; }

    // The member, or nullptr when it is missing or null.
    const Json* find(std::string_view key) const;

    std::optional<QString> optionalText(std::string_view key) const;
    QString text(std::string_view key, const QString& fallback = {}) const;
    // Texts that are keys of the answers map stay in its key type.
    std::optional<std::string> optionalKey(std::string_view key) const;
    bool flag(std::string_view key, bool fallback = false) const;
    double number(std::string_view key, double fallback) const;
    // A number written without fraction or exponent that fits 64 bits.
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    // An array of numbers, each truncated toward zero; one beyond 64 bits is a type error.
    std::vector<std::int64_t> truncatedIntegers(std::string_view key) const;
    // Any scalar, as its text form.
    QString scalarText(std::string_view key) const;

    // Keys that carry nothing for us but must still have their documented type.
    void expectText(std::string_view key) const;
    void expectFlag(std::string_view key) const;
    void expectInteger(std::string_view key) const;

    // The member as an object; nullopt when missing. The result's path refers to this object's,
    // so it must not outlive this object.
    std::optional<JsonObject> optionalObject(std::string_view key) const;

    // An array whose elements must all be objects, each handed to parse(const JsonObject&).
    // nullopt when the key is missing.
    template<typename Parse, typename T = std::invoke_result_t<Parse, const JsonObject&>>
    std::optional<std::vector<T>> optionalObjects(std::string_view key, Parse&& parse) const
    {
        const Json* array = find(key);
        if (!array) return std::nullopt;
        const JsonPath at = _path.member(key);
        if (!array->is_array()) throwTypeError(at, "array", *array);
        std::vector<T> out;
        out.reserve(array->size());
        std::size_t i = 0;
        for (const Json& element : *array)
            out.push_back(parse(JsonObject(element, at.element(i++))));
        return out;
    }
    template<typename Parse, typename T = std::invoke_result_t<Parse, const JsonObject&>>
    std::vector<T> objects(std::string_view key, Parse&& parse) const
    {
        auto list = optionalObjects(key, std::forward<Parse>(parse));
        return list ? std::move(*list) : std::vector<T>{};
    }

private:
    const Json& _json;
    JsonPath _path;
};

// The integer a number stands for, truncated toward zero; nullopt when it is no number or lies
// beyond 64 bits (converting such a double would be undefined).
std::optional<std::int64_t> truncatedInteger(const Json& value);

} // namespace tarnwell::json
