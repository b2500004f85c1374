// Sign-in and refresh answers read as the authentication service reads them (the tokens, the
// refresh token's expiry, the broker's name and company, a refusal's message, the bodies the
// request logger summarises), and the expiry the token manager reads from an access token: both
// from the token in the answer and from the input as a token's payload.

#include "fuzz_support.h"

#include "core/auth/token_manager.h"
#include "core/json/json_decode.h"
#include "core/json/json_text.h"
#include "core/log/log.h"

#include <QByteArray>
#include <QDateTime>

using namespace tarnwell;
using json::Json;

namespace {

void readExpiry(const Json& result)
{
    const auto text = json::optionalText(result, "refresh_token_expires_at");
    if (!text) return;
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(*text, Qt::ISODate);
    if (t.isValid()) (void)t.toMSecsSinceEpoch();
}

void readResult(const Json& result)
{
    if (!result.is_object()) return;
    const auto token = json::optionalText(result, result.contains("jwt") ? "jwt" : "token");
    (void)json::optionalText(result, "refresh_token");
    readExpiry(result);
    (void)json::optionalText(result, "name");
    if (auto c = result.find("company_id"); c != result.end() && !c->is_null()) (void)json::textForm(*c);
    if (token) (void)auth::TokenManager::_parseJwtExpiry(*token);
}

void readRefusal(const Json& body)
{
    if (!body.is_object()) return;
    auto m = body.find("message");
    if (m == body.end() || m->is_null()) return;
    (void)(m->is_string() ? QString::fromStdString(m->get<std::string>()) : json::textForm(*m)).trimmed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The input itself as a token, and as the payload of one.
    (void)auth::TokenManager::_parseJwtExpiry(QString::fromUtf8(bytes));
    const QByteArray payload = bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    (void)auth::TokenManager::_parseJwtExpiry(
        QStringLiteral("eyJhbGciOiJIUzI1NiJ9.%1.sig").arg(QString::fromLatin1(payload)));

    const auto body = json::tryDecode(fuzz::textOf(data, size));
    if (!body) return 0;
    (void)log::bodySummary(*body);
    readRefusal(*body);
    if (!body->is_object()) return 0;
    auto result = body->find("result");
    if (result == body->end() || result->is_null()) return 0;
    try {
        readResult(*result);
    } catch (const Json::type_error&) {
        // A token, name or expiry of another type: the service's own caller reports it.
    }
    return 0;
}
