/*
 * Reads members out of a parsed JSON object with type checks, and turns any mismatch into a
 * ParseError that names the position. The typed readers go through find, which folds a missing key
 * and null into one case, then check the type and throw through throwTypeError. Positions are
 * JsonPath nodes linked to their parents by pointer, so a parent node must still be alive when the
 * text is built. Depth is checked against the same path, when an object is wrapped or when a value
 * is to be kept whole.
 */
#include "core/json/json_reader.h"

#include "core/json/json_decode.h"
#include "core/json/json_text.h"

#include <cmath>
#include <limits>

namespace tarnwell::json {

namespace {

std::string describe(const Json& value)
{
    // Floats come first because their type name is plain "number", which would read as nonsense
    // after "expected an integer, found".
    if (value.is_number_float()) return "a number with a fraction or exponent";
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return "an integer beyond 64 bits";
    return std::string("a value of type ") + value.type_name();
}

// Fails for floats even when they are whole: 5 passes, 5.0 does not.
std::optional<std::int64_t> exactInteger(const Json& value)
{
    // is_number_integer is also true for unsigned values, so this test has to come first;
    // otherwise a value above the signed maximum would be converted without a range check.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

} // namespace

// The base class is initialised before _path, so the message is built from path before it is moved
// away.
ParseError::ParseError(std::string path, const std::string& problem)
    : std::runtime_error((path.empty() ? std::string("top level") : path) + ": " + problem)
    , _path(std::move(path))
{}

std::string JsonPath::toString() const
{
    std::vector<const JsonPath*> chain;
    // The root node has no parent and adds no text, so a path of only the root gives an empty
    // string.
    for (const JsonPath* p = this; p && p->_parent; p = p->_parent)
        chain.push_back(p);
    std::string out;
    // The chain was gathered from the leaf upwards, so it is walked backwards: member "a", element
    // 3, member "b" gives a[3].b, with no dot before the bracket or at the start.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->_index != npos) {
            out += '[' + std::to_string((*it)->_index) + ']';
        } else {
            if (!out.empty()) out += '.';
            out += (*it)->_key;
        }
    }
    return out;
}

void throwTypeError(const JsonPath& path, std::string_view expected, const Json& found)
{
    throw ParseError(path.toString(), "expected " + std::string(expected) + ", found " + describe(found));
}

std::optional<std::int64_t> truncatedInteger(const Json& value)
{
    if (!value.is_number_float()) return exactInteger(value);
    const double d = value.get<double>();
    // Both bounds are exact doubles; anything in between truncates to a representable integer.
    constexpr double lowest = -9223372036854775808.0;
    // 2^63 itself is one past the largest integer, hence >= above but < below. 3.9 gives 3 and
    // -3.9 gives -3; NaN and infinities are refused.
    if (!std::isfinite(d) || d < lowest || d >= -lowest) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

void expectWithinDepth(const Json& value, const JsonPath& path)
{
    // The levels around the value use up part of the cap: at depth 62 two remain, so [[1]] passes
    // and [[[1]]] throws. Clamping at 0 keeps the unsigned subtraction from wrapping, and a scalar
    // still passes there.
    const std::size_t room = path.depth() < maxDepth ? maxDepth - path.depth() : 0;
    if (deeperThan(value, room)) throw ParseError(path.toString(), tooDeepText());
}

JsonObject::JsonObject(const Json& json, JsonPath path)
    : _json(json)
    , _path(path)
{
    if (!json.is_object()) throwTypeError(_path, "object", json);
    // The object is itself one more level, so depth 63 is the last that may hold one.
    if (_path.depth() >= maxDepth) throw ParseError(_path.toString(), tooDeepText());
}

// The pointer leads into the parsed document and is good only while that is alive and unchanged.
const Json* JsonObject::find(std::string_view key) const
{
    // Definition objects have a handful of members: a scan beats hashing here.
    for (auto it = _json.begin(); it != _json.end(); ++it)
        if (it.key() == key) return it->is_null() ? nullptr : &*it;
    return nullptr;
}

std::optional<QString> JsonObject::optionalText(std::string_view key) const
{
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throwTypeError(_path.member(key), "a text", *v);
    return QString::fromStdString(v->get_ref<const std::string&>());
}

// The fallback stands in for a missing or null member only; an empty text is returned as it is.
QString JsonObject::text(std::string_view key, const QString& fallback) const
{
    auto v = optionalText(key);
    return v ? std::move(*v) : fallback;
}

std::optional<std::string> JsonObject::optionalKey(std::string_view key) const
{
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throwTypeError(_path.member(key), "a text", *v);
    return v->get<std::string>();
}

bool JsonObject::flag(std::string_view key, bool fallback) const
{
    const Json* v = find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) throwTypeError(_path.member(key), "a boolean", *v);
    return v->get<bool>();
}

// Integers are accepted too and converted, so those beyond 2^53 may be rounded.
double JsonObject::number(std::string_view key, double fallback) const
{
    const Json* v = find(key);
    if (!v) return fallback;
    if (!v->is_number()) throwTypeError(_path.member(key), "a number", *v);
    return v->get<double>();
}

std::optional<std::int64_t> JsonObject::optionalInteger(std::string_view key) const
{
    const Json* v = find(key);
    if (!v) return std::nullopt;
    auto i = exactInteger(*v);
    if (!i) throwTypeError(_path.member(key), "an integer", *v);
    return i;
}

std::vector<std::int64_t> JsonObject::truncatedIntegers(std::string_view key) const
{
    const Json* array = find(key);
    if (!array) return {};
    // Kept as a named local because each element's path points back to it.
    const JsonPath at = _path.member(key);
    if (!array->is_array()) throwTypeError(at, "an array of numbers", *array);
    std::vector<std::int64_t> out;
    out.reserve(array->size());
    std::size_t i = 0;
    for (const Json& element : *array) {
        auto n = truncatedInteger(element);
        // A null element fails here, unlike a null member, which counts as missing.
        if (!n) throwTypeError(at.element(i), "a number within 64-bit integers", element);
        out.push_back(*n);
        ++i;
    }
    return out;
}

QString JsonObject::scalarText(std::string_view key) const
{
    const Json* v = find(key);
    if (!v) return {};
    // Null was already filtered out by find, so objects and arrays are what this turns away.
    if (!v->is_primitive()) throwTypeError(_path.member(key), "a text, number or boolean", *v);
    return textForm(*v);
}

// Reads the member only for the type check and drops the result; missing or null passes.
void JsonObject::expectText(std::string_view key) const
{
    optionalText(key);
}

void JsonObject::expectFlag(std::string_view key) const
{
    flag(key);
}

void JsonObject::expectInteger(std::string_view key) const
{
    optionalInteger(key);
}

std::optional<JsonObject> JsonObject::optionalObject(std::string_view key) const
{
    const Json* v = find(key);
    if (!v) return std::nullopt;
    // The constructor does the type and depth checks, so a member that is not an object throws
    // with its own path.
    return JsonObject(*v, _path.member(key));
}

} // namespace tarnwell::json
