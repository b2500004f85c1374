/*
 * Writes tagged lines to Qt logging categories and prepares texts and JSON values for them.
 * Secrets are found in two ways: redactedAt walks a JSON tree and hides values by key, and
 * redactedString scans a text for JSON-like pairs and token-shaped runs. escapedLine keeps a text
 * on one line. line() applies only this last step, so secrets must be hidden before a text reaches
 * it.
 */
#include "core/log/log.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#ifndef TARNWELL_DEBUG_LOG
#error "TARNWELL_DEBUG_LOG must say whether this build writes debug lines by default"
#endif

namespace tarnwell::log {

namespace {
struct TagInfo {
    const char* category;
    const char* prefix;
};

// Indexed by the numeric value of Tag: the rows must stay in the enum's order, one for each tag. A
// tag added without its row would read past the end, and a row out of place would mislabel lines.
constexpr TagInfo kTags[] = {
    {"tarnwell.firebase", "[FIREBASE] "},
    {"tarnwell.auth", "[AUTH] "},
    {"tarnwell.authapi", "[AUTH API] "},
    {"tarnwell.authinterceptor", "[AUTH INTERCEPTOR] "},
    {"tarnwell.login", "[LOGIN] "},
    {"tarnwell.forms", "[FORMS] "},
    {"tarnwell.form", "[FORM] "},
    {"tarnwell.options", "[OPTIONS] "},
    {"tarnwell.multiselect", "[MULTI_SELECT] "},
    {"tarnwell.formscreen", "[FORM_SCREEN] "},
    {"tarnwell.demo", "[DEMO] "},
    {"tarnwell.quotes", "[QUOTES] "},
    {"tarnwell.quoteparse", "[QUOTE PARSE] "},
    {"tarnwell.quoteresults", "[QUOTE RESULTS] "},
    {"tarnwell.slip", "[SLIP] "},
    {"tarnwell.industry", "[INDUSTRY] "},
    {"tarnwell.company", "[COMPANY] "},
    {"tarnwell.speech", "[SPEECH] "},
    {"tarnwell.llm", "[LLM] "},
    {"tarnwell.push", ""},
};

using Json = nlohmann::ordered_json;

const std::string kHidden = "<hidden>";

bool isBase64UrlChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Values of secret keys in text that looks like JSON, whole or cut short, also where that JSON
// is itself quoted inside a JSON text (\"token\":\"...\").
std::string hideSecretValues(const std::string& text)
{
    const size_t n = text.size();
    std::string out;
    out.reserve(n);
    size_t copied = 0;
    size_t at = 0;
    while ((at = text.find('"', at)) != std::string::npos) {
        // A backslash before the opening quote means JSON inside a JSON text, where the key must
        // also close with a backslash and a quote.
        const bool quoted = at > 0 && text[at - 1] == '\\';
        size_t end = at + 1;
        while (end < n && isKeyChar(text[end]))
            ++end;
        const std::string_view key(text.data() + at + 1, end - at - 1);
        size_t next = at + 1;
        if (quoted && end + 1 < n && text[end] == '\\' && text[end + 1] == '"')
            next = end + 2;
        else if (!quoted && end < n && text[end] == '"')
            next = end + 1;
        else {
            // Resumes right after this quote, not after the characters scanned, so that the quote
            // which ended the scan can itself open a key.
            at = next;
            continue;
        }
        const bool secret = isSecretKey(key);
        if (!secret && !isResultKey(key)) {
            at = next;
            continue;
        }
        size_t value = next;
        while (value < n && isSpace(text[value]))
            ++value;
        // Without a colon the name is a value, such as an element of ["token"], and not a key.
        if (value >= n || text[value] != ':') {
            at = next;
            continue;
        }
        ++value;
        while (value < n && isSpace(text[value]))
            ++value;
        // A null stays visible, since it shows only that there was nothing to hide.
        if (value >= n || text.compare(value, 4, "null") == 0) {
            at = value;
            continue;
        }
        const bool textValue = quoted ? text.compare(value, 2, "\\\"") == 0 : text[value] == '"';
        // Under a result key only a text is hidden. Scanning goes on at the value itself, so
        // secret keys inside an object there are still found.
        if (!secret && !textValue) {
            at = value;
            continue;
        }
        // Copies everything since the last replacement up to the value. For {"token":"abc","a":1}
        // that is the first 9 characters; the placeholder follows, and copied moves to 14, just
        // past the closing quote.
        out.append(text, copied, value - copied);
        size_t after;
        if (!quoted && text[value] == '"') {
            after = value + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // value. That step can pass the end of a text cut short, hence the min below; the
            // whole rest is then hidden.
            while (after < n && text[after] != '"')
                after += text[after] == '\\' ? 2 : 1;
            after = std::min(after + 1, n);
            out += '"' + kHidden + '"';
        } else if (quoted && text.compare(value, 2, "\\\"") == 0) {
            const size_t close = text.find("\\\"", value + 2);
            after = close == std::string::npos ? n : close + 2;
            out += "\\\"" + kHidden + "\\\"";
        } else {
            after = value;
            while (after < n && !isSpace(text[after]) && text[after] != ',' && text[after] != '}' && text[after] != ']'
                   && text[after] != '\\')
                ++after;
            out += kHidden;
        }
        copied = at = after;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// Token-shaped runs: a base64url JSON header ("eyJ...") and at least the payload after a dot.
std::string hideTokens(const std::string& text)
{
    const size_t n = text.size();
    std::string out;
    size_t copied = 0;
    size_t at = 0;
    while ((at = text.find("eyJ", at)) != std::string::npos) {
        size_t end = at;
        int segments = 0;
        for (;;) {
            const size_t start = end;
            while (end < n && isBase64UrlChar(text[end]))
                ++end;
            if (end == start) break;
            ++segments;
            // Goes on to another segment only when a dot is followed by a base64url character, and
            // stops at three. In "eyJhb.c2.x end" the run ends before the space, leaving "<hidden>
            // end".
            if (segments == 3 || end >= n || text[end] != '.' || end + 1 >= n || !isBase64UrlChar(text[end + 1])) break;
            ++end;
        }
        // A run without a second segment is taken as ordinary text; moving on by the length of
        // "eyJ" keeps the search from finding the same place again.
        if (segments < 2) {
            at += 3;
            continue;
        }
        // A token without its signature still ends at its dot.
        if (segments == 2 && end < n && text[end] == '.') ++end;
        out.append(text, copied, at - copied);
        out += kHidden;
        copied = at = end;
    }
    // A replacement always moves copied beyond 0, so 0 means that nothing was found.
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

std::string redactedString(const std::string& text)
{
    // Each scan runs only if its marker occurs: a quote for keys, "eyJ" for tokens. The token scan
    // works on the result of the first, so it catches tokens standing in prose or under ordinary
    // keys.
    std::string out = text.find('"') == std::string::npos ? text : hideSecretValues(text);
    return out.find("eyJ") == std::string::npos ? out : hideTokens(out);
}

bool hides(std::string_view key, const Json& value)
{
    if (value.is_null()) return false;
    return isSecretKey(key) || (value.is_string() && isResultKey(key));
}

// Depth-limited, so that a value built in code with any nesting cannot overflow the stack here or
// in the dump that follows.
Json redactedAt(const Json& value, int depth)
{
    // The outermost container has depth 1, so 64 levels are kept and a container at level 65 is
    // replaced. Plain values at that level still go through.
    if (value.is_structured() && depth > kMaxRedactedDepth) return Json("<nested too deep>");
    if (value.is_object()) {
        Json out = Json::object();
        // A hidden value is replaced whole, whatever its type, without being walked.
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = hides(it.key(), it.value()) ? Json(kHidden) : redactedAt(it.value(), depth + 1);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& v : value)
            out.push_back(redactedAt(v, depth + 1));
        return out;
    }
    if (value.is_string()) return Json(redactedString(value.get_ref<const std::string&>()));
    return value;
}

} // namespace

const QLoggingCategory& category(Tag tag)
{
    static QLoggingCategory* cats[std::size(kTags)] = {};
    // The flag exists to run the set-up once, on first use; the language makes that initialisation
    // safe across threads. The categories are never deleted, so the references handed out stay
    // valid until the program ends.
    static const bool ready = [] {
        // Below debug, the lines are off until QT_LOGGING_RULES switches them on.
        const QtMsgType level = TARNWELL_DEBUG_LOG ? QtDebugMsg : QtInfoMsg;
        for (size_t i = 0; i < std::size(kTags); ++i)
            cats[i] = new QLoggingCategory(kTags[i].category, level);
        return true;
    }();
    Q_UNUSED(ready);
    return *cats[static_cast<size_t>(tag)];
}

void line(Tag tag, const QString& text)
{
    const auto& cat = category(tag);
    // Tested first so that a tag switched off does not pay for escaping its text.
    if (cat.isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).debug().noquote()
            << (QString::fromLatin1(kTags[static_cast<size_t>(tag)].prefix) + escapedLine(text));
}

bool isSecretKey(std::string_view key)
{
    // Compared in one spelling: lower case, without the separators of snake and kebab case.
    char folded[16];
    size_t length = 0;
    for (const char c : key) {
        if (c == '_' || c == '-') continue;
        // The longest name compared below, "refreshtoken", has 12 letters, so a key that overflows
        // 16 cannot match.
        if (length == sizeof folded) return false;
        folded[length++] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    const std::string_view name(folded, length);
    // The folded key must match in full: "Refresh-Token" becomes "refreshtoken" and counts, while
    // "token_count" becomes "tokencount" and does not.
    return name == "jwt" || name == "token" || name == "refreshtoken" || name == "password" || name == "accesstoken"
           || name == "fcmtoken";
}

bool isResultKey(std::string_view key)
{
    constexpr std::string_view result = "result";
    // The lengths are compared first because std::equal would otherwise read past the end of
    // "result" for a longer key.
    return key.size() == result.size() && std::equal(key.begin(), key.end(), result.begin(), [](char a, char b) {
               return ((a >= 'A' && a <= 'Z') ? char(a - 'A' + 'a') : a) == b;
           });
}

QString escapedLine(const QString& text)
{
    // Tabs stay as they are. U+0085, U+2028 and U+2029 lie outside the ASCII controls but also
    // break lines.
    const auto needsEscape = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t') || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(text.begin(), text.end(), needsEscape)) return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!needsEscape(c))
            out += c;
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString safeText(const QString& text)
{
    // Hiding comes before escaping: a line break between a secret key's colon and its value is
    // still blank space for hideSecretValues, whereas its escape would begin with a backslash and
    // be taken for the value.
    return escapedLine(QString::fromStdString(redactedString(text.toStdString())));
}

nlohmann::ordered_json redacted(const nlohmann::ordered_json& value)
{
    return redactedAt(value, 1);
}

QString redactedText(const nlohmann::ordered_json& value)
{
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw out of a logging call.
    return QString::fromStdString(redacted(value).dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString bodySummary(const nlohmann::ordered_json& value)
{
    if (value.is_object() || value.is_null()) return redactedText(value);
    // A text counts its own bytes, so "abc" gives <string, 3 bytes>. Other values count their
    // redacted compact form, so [1,2] gives <array, 5 bytes>.
    const size_t length = value.is_string()
                              ? value.get_ref<const std::string&>().size()
                              : redacted(value).dump(-1, ' ', false, Json::error_handler_t::replace).size();
    return QStringLiteral("<%1, %2 bytes>").arg(QString::fromLatin1(value.type_name())).arg(length);
}

QString typeName(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    // The demangler allocates its result with malloc, so it is released with free. If demangling
    // fails, the raw name is returned instead.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && readable ? readable.get() : mangled);
}

} // namespace tarnwell::log
