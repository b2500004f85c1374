#include "core/log/log.h"

namespace tarnwell::log {

namespace {
struct TagInfo {
    const char* category;
    const char* prefix;
};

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

} // namespace

const QLoggingCategory& category(Tag tag)
{
    static QLoggingCategory* cats[std::size(kTags)] = {};
    static const bool ready = [] {
        for (size_t i = 0; i < std::size(kTags); ++i)
            cats[i] = new QLoggingCategory(kTags[i].category, QtDebugMsg);
        return true;
    }();
    Q_UNUSED(ready);
    return *cats[static_cast<size_t>(tag)];
}

void line(Tag tag, const QString& text)
{
    const auto& cat = category(tag);
    if (cat.isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).debug().noquote()
            << (QString::fromLatin1(kTags[static_cast<size_t>(tag)].prefix) + text);
}

bool isSecretKey(std::string_view key)
{
    return key == "jwt" || key == "token" || key == "refresh_token" || key == "password" || key == "access_token"
           || key == "fcm_token";
}

nlohmann::ordered_json redacted(const nlohmann::ordered_json& value)
{
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = isSecretKey(it.key()) && !it.value().is_null() ? nlohmann::ordered_json("<hidden>")
                                                                           : redacted(it.value());
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& v : value)
            out.push_back(redacted(v));
        return out;
    }
    return value;
}

QString redactedText(const nlohmann::ordered_json& value)
{
    return QString::fromStdString(
        redacted(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace tarnwell::log
