#pragma once
// Diagnostic lines "[TAG] text", one logging category per tag (tarnwell.<tag>), so a tag can be
// switched off with QT_LOGGING_RULES. Secrets never go in: pass bodies through redacted().

#include <QLoggingCategory>
#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <string_view>

namespace tarnwell::log {

enum class Tag {
    Firebase,
    Auth,
    AuthApi,
    AuthInterceptor,
    Login,
    Forms,
    Form,
    Options,
    MultiSelect,
    FormScreen,
    Demo,
    Quotes,
    QuoteParse,
    QuoteResults,
    Slip,
    Industry,
    Company,
    Speech,
    Llm,
    Push,
};

const QLoggingCategory& category(Tag tag);

// Writes "[TAG] text" (the push service's lines carry no tag) as one line: line breaks and other
// control characters in text are escaped, so a text from outside cannot forge lines of its own.
void line(Tag tag, const QString& text);

// Keys whose values are never written to the log: jwt, token, refresh_token, password,
// access_token and fcm_token, in any case and spelt with underscores, hyphens or in camel case
// (refreshToken, REFRESH-TOKEN).
bool isSecretKey(std::string_view key);

// Whether key is "result" (in any case). A refresh answer may carry the new token as its bare
// text result, so a text result is hidden; objects, lists and other values under it are not.
bool isResultKey(std::string_view key);

// Containers nested deeper than this are logged as "<nested too deep>".
inline constexpr int kMaxRedactedDepth = 64;

// A copy of the value with the value of every secret key left out, token-shaped parts of texts
// and secret values in JSON-like texts hidden, and nesting cut at kMaxRedactedDepth.
nlohmann::ordered_json redacted(const nlohmann::ordered_json& value);

// Compact JSON text of redacted(value).
QString redactedText(const nlohmann::ordered_json& value);

// The text with line breaks and other control characters written as escapes (\n, \r, \u001b).
QString escapedLine(const QString& text);

// A text from outside (an error text a service sent) made fit for one log line or an error
// message that ends in one: secrets hidden as redacted() hides them in a text, control
// characters escaped.
QString safeText(const QString& text);

// A decoded answer for the log: an object as redactedText, anything else (a text body, a body cut
// short) by its type and length only, "null" for no body.
QString bodySummary(const nlohmann::ordered_json& value);

// The readable (demangled) name of an exception's dynamic type.
QString typeName(const std::exception& e);

} // namespace tarnwell::log
