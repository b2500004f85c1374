#pragma once
// Diagnostic lines "[TAG] text", one logging category per tag (tarnwell.<tag>), so a tag can be
// switched off with QT_LOGGING_RULES. Secrets never go in: pass bodies through redacted().

#include <QLoggingCategory>
#include <QString>

#include <nlohmann/json.hpp>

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

// Writes "[TAG] text" (the push service's lines carry no tag).
void line(Tag tag, const QString& text);

// Keys whose values are never written to the log.
bool isSecretKey(std::string_view key);

// A copy of the value with the value of every secret key, at any depth, left out.
nlohmann::ordered_json redacted(const nlohmann::ordered_json& value);

// Compact JSON text of redacted(value).
QString redactedText(const nlohmann::ordered_json& value);

} // namespace tarnwell::log
