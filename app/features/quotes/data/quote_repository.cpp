/*
 * Builds quote records and raw JSON from the service's answers. Each public call percent-encodes
 * its ids into a path, awaits the client, requires the body to be an object and only then takes
 * its "result". A missing or null result means something different per call: an empty list, an
 * empty object, or for the detail an exception. Other wrong shapes throw a ParseError carrying the
 * JSON path, except a non-object detail result, which throws a runtime_error. Exceptions reach
 * whoever awaits the task.
 */
#include "features/quotes/data/quote_repository.h"

#include "core/api/api_client.h"
#include "core/json/json_decode.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"

#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace tarnwell::quotes {

using json::JsonObject;
using json::JsonPath;
using json::ParseError;
using log::Tag;

namespace {

// Ids are opaque text: a "/", "?" or "#" in one must not reach another endpoint.
QString segment(const QString& value)
{
    // "a/b" becomes "a%2Fb" and so stays one path segment; the "/" between segments is added by
    // the callers after encoding.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString kindOf(const Json* value)
{
    return QString::fromLatin1(value ? value->type_name() : "null");
}

// The envelope's result; nullptr when it is missing or null.
const Json* resultOf(const Json& body)
{
    // The pointer refers into body, so body must stay alive and unchanged while it is used.
    auto it = body.find("result");
    return it == body.end() || it->is_null() ? nullptr : &*it;
}

// A nullptr passes, because callers treat a missing result as valid and handle it themselves.
void requireObjectOrNull(const Json* value, const std::string& path)
{
    if (value && !value->is_object())
        throw ParseError(path, std::string("must be an object or null, but is ") + value->type_name());
}

QString keyList(const Json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Has to run before resultOf: find() on a non-object yields end(), so an array body would
// otherwise read as "no result" and getQuotes would return an empty list instead of failing.
void requireObjectBody(const Json& body)
{
    if (!body.is_object())
        throw ParseError("", "the answer must be a JSON object, but is " + std::string(body.type_name()));
}

// Stored answers for editing. Text holding an object is decoded as the detail does; anything else
// fails, since editing from an empty map would overwrite the stored answers on the next submit.
forms::Answers storedAnswers(const Json* answers)
{
    if (!answers) return Json::object();
    if (answers->is_object()) return *answers;
    if (answers->is_string()) {
        std::string error;
        auto decoded = json::tryDecode(answers->get_ref<const std::string&>(), &error);
        if (!decoded) throw ParseError("result.answers", "the text does not hold a JSON object: " + error);
        // Text can be valid JSON without being an object, such as "[1]"; that falls through to the
        // throw below.
        if (decoded->is_object()) return std::move(*decoded);
        throw ParseError("result.answers", "the text does not hold a JSON object");
    }
    throw ParseError("result.answers",
                     std::string("must be an object, a text holding one, or null, but is ") + answers->type_name());
}

} // namespace

QuoteRepository::QuoteRepository(api::ApiClient* apiClient, QObject* parent)
    : QObject(parent)
    , _apiClient(apiClient)
{}

// Returns a copy of the body, which the caller must keep in a local while using pointers from
// resultOf.
QCoro::Task<Json> QuoteRepository::getEnvelope(QString path)
{
    const api::Response response = co_await _apiClient->get(path);
    requireObjectBody(response.data);
    co_return response.data;
}

QCoro::Task<std::vector<Quote>> QuoteRepository::getQuotes(QString productCode)
{
    log::line(Tag::Quotes, QStringLiteral("Fetching quotes for product: ") + productCode);
    const QString path = QStringLiteral("/quotes/") + segment(productCode);
    const api::Response response = co_await _apiClient->get(path);
    log::line(Tag::Quotes, QStringLiteral("Raw response: ") + log::redactedText(response.data));
    requireObjectBody(response.data);
    const Json* result = resultOf(response.data);
    if (!result) {
        log::line(Tag::Quotes, QStringLiteral("No result in response"));
        co_return std::vector<Quote>{};
    }
    if (!result->is_array())
        throw ParseError("result", std::string("must be an array or null, but is ") + result->type_name());
    log::line(Tag::Quotes, QStringLiteral("Got %1 quotes").arg(result->size()));
    if (!result->empty())
        log::line(Tag::Quotes, QStringLiteral("First quote raw: ") + log::redactedText(result->front()));

    // Each element carries its own path, with indexes starting at 0, so a ParseError can name the
    // record that failed. One bad record fails the whole list; no partial list is returned.
    const JsonPath root;
    const JsonPath at = root.member("result");
    std::vector<Quote> quotes;
    quotes.reserve(result->size());
    std::size_t i = 0;
    for (const Json& element : *result)
        quotes.push_back(Quote::fromListJson(JsonObject(element, at.element(i++)), productCode));
    co_return quotes;
}

QCoro::Task<Quote> QuoteRepository::getQuoteDetail(QString productCode, QString quoteId)
{
    log::line(Tag::Quotes, QStringLiteral("Fetching quote detail: ") + productCode + QLatin1Char('/') + quoteId);
    const QString path = QStringLiteral("/quote/") + segment(productCode) + QLatin1Char('/') + segment(quoteId);
    const api::Response response = co_await _apiClient->get(path);
    const Json& body = response.data;
    // Type and content are logged before any check, so an answer that is then refused still shows
    // in the log.
    log::line(Tag::Quotes, QStringLiteral("Response type: ") + kindOf(&body));
    log::line(Tag::Quotes, QStringLiteral("Response data: ") + log::redactedText(body));
    requireObjectBody(body);
    const Json* result = resultOf(body);
    log::line(Tag::Quotes, QStringLiteral("data[result] type: ") + kindOf(result));
    // Unlike the list, a detail has no empty form to return, so an absent result is an error here.
    if (!result) {
        log::line(Tag::Quotes, QStringLiteral("Quote not found - result is null"));
        throw std::runtime_error("Quote not found");
    }
    if (!result->is_object()) {
        log::line(Tag::Quotes, QStringLiteral("Unexpected result type: ") + kindOf(result));
        log::line(Tag::Quotes, QStringLiteral("Result value: ") + log::redactedText(*result));
        throw std::runtime_error("Unexpected response format");
    }
    log::line(Tag::Quotes, QStringLiteral("Quote detail keys: ") + keyList(*result));
    const JsonPath root;
    co_return Quote::fromDetailJson(JsonObject(*result, root.member("result")), productCode);
}

QCoro::Task<forms::Answers> QuoteRepository::getQuoteAnswers(QString productCode, QString quoteId)
{
    log::line(Tag::Quotes, QStringLiteral("Fetching quote answers: ") + productCode + QLatin1Char('/') + quoteId);
    const QString path = QStringLiteral("/quote/") + segment(productCode) + QLatin1Char('/') + segment(quoteId);
    const Json body = co_await getEnvelope(path);
    const Json* result = resultOf(body);
    requireObjectOrNull(result, "result");
    if (!result) co_return Json::object();
    auto answers = result->find("answers");
    // A missing "answers" and a null one both become nullptr, which storedAnswers turns into an
    // empty object.
    co_return storedAnswers(answers == result->end() || answers->is_null() ? nullptr : &*answers);
}

QCoro::Task<Json> QuoteRepository::proceedToBind(QString quoteId)
{
    log::line(Tag::Quotes, QStringLiteral("Proceeding to bind: ") + quoteId);
    const QString path = QStringLiteral("/quote/proceed/") + segment(quoteId);
    const api::Response response = co_await _apiClient->post(path, Json::object());
    requireObjectBody(response.data);
    const Json* result = resultOf(response.data);
    requireObjectOrNull(result, "result");
    // The result is copied out because response ends with this coroutine.
    co_return result ? *result : Json::object();
}

} // namespace tarnwell::quotes
