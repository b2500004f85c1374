/*
 * Gives JSON values a text form and compares values by it. textForm picks the form by type: a
 * string at the top comes out bare, while objects and arrays go through compactText, where strings
 * are quoted and escaped. Both routes write finite doubles with formatDouble, so a number reads
 * the same alone or nested. sameTextForm skips building text where the two types allow a direct
 * comparison.
 */
#include "core/json/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarnwell::json {

namespace {

// Shortest digits that read back to the same double, laid out in decimal notation with a point
// from 1e-6 up to below 1e21 and as d.ddde+N outside, so that a stored 1000000.0 and the text
// "1000000.0" compare equal and a title of 100000.0 reads as written.
char* formatDouble(char* out, double d)
{
    // The scientific form is taken apart into digits and exponent and laid out again: 1234.5
    // arrives as 1.2345e+03, giving digits 12345 and exponent 3. The value must be finite, since
    // the loop below runs until it meets an 'e'. The result is not null-terminated; the returned
    // pointer marks its end.
    char sci[32];
    const auto written = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    const char* p = sci;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[24];
    std::size_t count = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(p[1] == '+' ? p + 2 : p + 1, written.ptr, exponent);

    if (exponent < -6 || exponent >= 21) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            for (std::size_t i = 1; i < count; ++i)
                *out++ = digits[i];
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        // Four characters are enough, as a double's decimal exponent has at most three digits. No
        // zero padding is written: 1e-7, not 1e-07.
        return std::to_chars(out, out + 4, std::abs(exponent)).ptr;
    }
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        // One zero fewer than the exponent's size: 0.00012 has digits 12 and exponent -4, so three
        // zeros precede them.
        for (int i = -1; i > exponent; --i)
            *out++ = '0';
        for (std::size_t i = 0; i < count; ++i)
            *out++ = digits[i];
        return out;
    }
    // Digits before the point. When there are fewer significant digits, zeros fill up: 1000000.0
    // has the single digit 1 and exponent 6, so six zeros follow.
    const std::size_t whole = std::size_t(exponent) + 1;
    for (std::size_t i = 0; i < whole; ++i)
        *out++ = i < count ? digits[i] : '0';
    *out++ = '.';
    // No digits are left for the fraction, so a 0 is written to keep the value recognisable as a
    // float.
    if (count <= whole) {
        *out++ = '0';
    } else {
        for (std::size_t i = whole; i < count; ++i)
            *out++ = digits[i];
    }
    return out;
}

void appendScalar(std::string& out, const Json& value)
{
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) {
            out += "null"; // as the library writes them: JSON has no such numbers
            return;
        }
        char buffer[48];
        out.append(buffer, formatDouble(buffer, d));
        return;
    }
    // With the replace handler, invalid UTF-8 in a string becomes the replacement character; the
    // default handler would throw.
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendKey(std::string& out, const std::string& key)
{
    out += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
    out += ':';
}

// Compact JSON as the library's dump writes it, numbers aside, but with a stack of its own: a
// value built in code may nest far deeper than the call stack could follow.
std::string compactText(const Json& value)
{
    // A container whose opening bracket is written, with the position of the next child to write.
    struct Open {
        const Json* container;
        Json::const_iterator next;
    };
    std::vector<Open> open;
    std::string out;
    // Writes a scalar in full, but for a container just the opening bracket; the loop below adds
    // the children and the closing bracket.
    const auto write = [&](const Json& v) {
        if (!v.is_structured()) {
            appendScalar(out, v);
            return;
        }
        out += v.is_object() ? '{' : '[';
        open.push_back({&v, v.cbegin()});
    };
    // A scalar leaves the stack empty, so the loop does not run.
    write(value);
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.container->cend()) {
            out += top.container->is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (top.next != top.container->cbegin()) out += ',';
        if (top.container->is_object()) appendKey(out, top.next.key());
        const Json& child = *top.next;
        // Advanced before the child is written, because pushing a frame may reallocate the vector
        // and leave top dangling.
        ++top.next;
        write(child); // may grow open: top is not used past here
    }
    return out;
}

} // namespace

QString textForm(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        // Differs from the nested form, where such a number is written as null.
        if (!std::isfinite(d)) return QString::number(d);
        char buffer[48];
        const char* end = formatDouble(buffer, d);
        return QString::fromLatin1(buffer, end - buffer);
    }
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        return QString::fromStdString(compactText(value));
    }
}

// Values of different types can be equal: the number 5 matches the string "5", and true matches
// "true". The integer 1 and the float 1.0 differ, as their texts are 1 and 1.0.
bool sameTextForm(const Json& a, const Json& b)
{
    if (a.is_string() && b.is_string()) return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    if (a.is_boolean() && b.is_boolean()) return a.get<bool>() == b.get<bool>();
    // Restricted to equal signedness so both sides are read as the type they are stored in; a
    // signed 5 and an unsigned 5 still match through the text below.
    if (a.is_number_integer() && b.is_number_integer() && a.is_number_unsigned() == b.is_number_unsigned())
        return a.is_number_unsigned() ? a.get<std::uint64_t>() == b.get<std::uint64_t>()
                                      : a.get<std::int64_t>() == b.get<std::int64_t>();
    return textForm(a) == textForm(b);
}

// Null, a missing key and a value that is no object all give nullopt. A member of another type
// throws the library's own type_error rather than a ParseError.
std::optional<QString> optionalText(const Json& object, const char* key)
{
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw Json::type_error::create(
            302, std::string("type must be string, but is ") + it->type_name() + " (key '" + key + "')", nullptr);
    return QString::fromStdString(it->get_ref<const std::string&>());
}

} // namespace tarnwell::json
