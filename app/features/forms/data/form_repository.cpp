/*
 * Fetches questionnaires, reference lists, products and demo answers from the service and posts
 * quotes to it. The reads go through getEnvelope, which insists on a JSON object; resultOf then
 * checks the type of its "result", and the record parsers turn that into values. Definitions,
 * currencies and countries are remembered in members once parsed, while products and demo sets are
 * fetched on each call. A null result is an error for a definition, but an empty answer elsewhere.
 */
#include "features/forms/data/form_repository.h"

#include "core/api/api_client.h"
#include "core/json/json_decode.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/log/log.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>

#include <random>
#include <stdexcept>

namespace tarnwell::forms {

using json::JsonObject;
using json::JsonPath;
using json::ParseError;
using log::Tag;

namespace {

// Product codes come from the service: a "/", "?" or "#" in one must not reach another endpoint.
QString segment(const QString& value)
{
    // For example "A/B?" becomes "A%2FB%3F" and stays one path segment. Other characters are
    // encoded as UTF-8 bytes first, so the output is plain ASCII and Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString typeName(const Json& value)
{
    return QString::fromLatin1(value.type_name());
}

// The envelope's result, which must be of the wanted JSON type or null.
const Json* resultOf(const Json& body, Json::value_t wanted, const char* wantedName)
{
    // The returned pointer points into body, so callers hold body in a named local for as long as
    // they read the result. A missing "result" and a null one both give nullptr; {"result": []}
    // where an object is wanted throws.
    auto it = body.find("result");
    if (it == body.end() || it->is_null()) return nullptr;
    if (it->type() != wanted)
        throw ParseError("result", std::string("must be ") + wantedName + " or null, but is " + it->type_name());
    return &*it;
}

// For log lines only: a missing member reads as "null" instead of failing the request.
QString text(const Json& body, const char* key)
{
    auto it = body.find(key);
    return it == body.end() ? QStringLiteral("null") : json::textForm(*it);
}

// QCoro moves from any lvalue given to co_return, which would empty the cache: hand it a copy.
template<typename T> T keep(const T& cached)
{
    return cached;
}

// Each element is parsed with its place in the answer, so an error reads "result[3].rate".
template<typename Record> std::vector<Record> parseList(const Json& array)
{
    // One malformed record throws and discards the whole list. Callers assign their cache from the
    // return value, so a failed parse leaves the cache unset and the next call fetches again.
    const JsonPath root;
    const JsonPath result = root.member("result");
    std::vector<Record> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        out.push_back(Record::fromJson(JsonObject(array[i], result.element(i))));
    return out;
}

} // namespace

// The client is borrowed: it is not deleted here and must outlive the requests made through it.
FormRepository::FormRepository(api::ApiClient* apiClient, QObject* parent)
    : QObject(parent)
    , _apiClient(apiClient)
{}

// The path is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the request suspends.
QCoro::Task<Json> FormRepository::getEnvelope(QString path)
{
    const api::Response response = co_await _apiClient->get(path);
    // Without this check an array or a bare string would look like an envelope with no result, and
    // the list calls would report it as an empty list.
    if (!response.data.is_object())
        throw ParseError("", "the answer must be a JSON object, but is " + std::string(response.data.type_name()));
    co_return response.data;
}

QCoro::Task<std::shared_ptr<const FormDefinition>> FormRepository::getFormDefinition(QString product)
{
    if (auto cached = _definitions.find(product); cached != _definitions.end()) {
        log::line(Tag::Forms, QStringLiteral("Returning cached form definition for ") + product);
        // The copy is just another reference to the same definition; the questionnaire itself is
        // not duplicated.
        co_return keep(cached->second);
    }
    log::line(Tag::Forms, QStringLiteral("Fetching form definition for ") + product);
    const QString path = QStringLiteral("/form/def/") + segment(product);
    const Json body = co_await getEnvelope(path);
    log::line(Tag::Forms, QStringLiteral("Raw form def response status: ") + text(body, "status"));
    log::line(Tag::Forms, QStringLiteral("Raw form def message: ") + text(body, "message"));
    const Json* result = resultOf(body, Json::value_t::object, "an object");
    // A form cannot be shown without its definition, so null is thrown here and not cached: the
    // next call asks the service again.
    if (!result) {
        log::line(Tag::Forms, QStringLiteral("No form definition found - result is null"));
        log::line(Tag::Forms, QStringLiteral("Full response: ") + log::redactedText(body));
        throw std::runtime_error(("No form definition found for " + product).toStdString());
    }
    QStringList keys;
    for (auto it = result->begin(); it != result->end(); ++it)
        keys << QString::fromStdString(it.key());
    log::line(Tag::Forms, QStringLiteral("Form def has keys: [%1]").arg(keys.join(QStringLiteral(", "))));
    auto definition = std::make_shared<const FormDefinition>(FormDefinition::fromJson(*result));
    // Stored only after the parse has succeeded, so a malformed answer never enters the cache.
    _definitions[product] = definition;
    log::line(Tag::Forms, QStringLiteral("Loaded form with required section: ")
                              + (definition->section ? QStringLiteral("true") : QStringLiteral("false")));
    log::line(Tag::Forms, QStringLiteral("%1 underwriter forms").arg(definition->underwriterForms.size()));
    log::line(Tag::Forms, QStringLiteral("%1 limit options").arg(definition->limits.size()));
    // No keep is needed: the map holds its own reference, so moving from this local leaves the
    // cached entry whole.
    co_return definition;
}

QCoro::Task<std::vector<Currency>> FormRepository::getCurrencies()
{
    // The optional tells "not loaded" from "loaded and empty": an empty array from the service is
    // cached and not asked for again.
    if (_currencies) co_return keep(*_currencies);
    log::line(Tag::Forms, QStringLiteral("Fetching currencies"));
    const QString path = QStringLiteral("/form/currencies");
    const Json body = co_await getEnvelope(path);
    const Json* result = resultOf(body, Json::value_t::array, "an array");
    // A null result returns before the cache is set, so, unlike an empty array, it is requested
    // again next time.
    if (!result) co_return {};
    _currencies = parseList<Currency>(*result);
    log::line(Tag::Forms, QStringLiteral("Loaded %1 currencies").arg(_currencies->size()));
    co_return keep(*_currencies);
}

QCoro::Task<std::vector<Country>> FormRepository::getCountries()
{
    // Same rules as getCurrencies: the first parsed array is kept, even an empty one, while a null
    // result or an error leaves the next call to fetch.
    if (_countries) co_return keep(*_countries);
    log::line(Tag::Forms, QStringLiteral("Fetching countries"));
    const QString path = QStringLiteral("/form/countries");
    const Json body = co_await getEnvelope(path);
    const Json* result = resultOf(body, Json::value_t::array, "an array");
    if (!result) co_return {};
    _countries = parseList<Country>(*result);
    log::line(Tag::Forms, QStringLiteral("Loaded %1 countries").arg(_countries->size()));
    co_return keep(*_countries);
}

// Nothing is remembered here, so a refresh of the products entry really reaches the service.
QCoro::Task<std::vector<ProductInfo>> FormRepository::getAvailableProducts()
{
    log::line(Tag::Forms, QStringLiteral("Fetching available products"));
    const QString path = QStringLiteral("/products/brokerCanCreate");
    const Json body = co_await getEnvelope(path);
    log::line(Tag::Forms, QStringLiteral("Products response: ") + log::redactedText(body));
    const Json* result = resultOf(body, Json::value_t::array, "an array");
    if (!result) {
        log::line(Tag::Forms, QStringLiteral("No products found"));
        co_return {};
    }
    auto products = parseList<ProductInfo>(*result);
    QStringList codes;
    for (const auto& p : products)
        codes << p.code;
    log::line(Tag::Forms,
              QStringLiteral("Loaded %1 products: [%2]").arg(products.size()).arg(codes.join(QStringLiteral(", "))));
    // Returned without keep, since this vector belongs to the call alone and may be moved from.
    co_return products;
}

QCoro::Task<std::vector<Answers>> FormRepository::getDemoData(QString product)
{
    const QString path = QStringLiteral("/demodata/") + segment(product) + QStringLiteral("/en");
    log::line(Tag::Forms, QStringLiteral("Fetching demo data: ") + path);
    std::vector<Answers> sets;
    // The awaits sit inside the try, so a failed request, a wrong envelope and a wrong result type
    // all end in the catch below and the caller sees an empty list.
    try {
        const Json body = co_await getEnvelope(path);
        const Json* result = resultOf(body, Json::value_t::array, "an array");
        if (!result || result->empty()) {
            log::line(Tag::Forms, QStringLiteral("No demo data available (result is %1)")
                                      .arg(result ? QStringLiteral("empty") : QStringLiteral("null")));
            co_return sets;
        }
        for (const auto& item : *result) {
            // An item may be an object or a string that itself holds JSON. A bad item is logged
            // and skipped without losing the others: the string {"a":1}, the string [1], the
            // object {"b":2} and the number 7 give two sets, from the first and the third.
            if (item.is_string()) {
                std::string error;
                auto decoded = json::tryDecode(item.get_ref<const std::string&>(), &error);
                if (!decoded) {
                    log::line(Tag::Forms,
                              QStringLiteral("Failed to parse demo data item: ") + QString::fromStdString(error));
                } else if (!decoded->is_object()) {
                    log::line(Tag::Forms, QStringLiteral("Failed to parse demo data item: expected an object, got ")
                                              + typeName(*decoded));
                } else {
                    sets.push_back(std::move(*decoded));
                }
            } else if (item.is_object()) {
                sets.push_back(item);
            } else {
                log::line(Tag::Forms, QStringLiteral("Unexpected demo data item type: ") + typeName(item));
            }
        }
        log::line(Tag::Forms, QStringLiteral("Loaded %1 demo data sets").arg(sets.size()));
    } catch (const std::exception& e) {
        log::line(Tag::Forms, QStringLiteral("Demo data fetch failed: ") + QString::fromUtf8(e.what()));
        // Drops sets gathered before the exception, so a failure never yields a partial list.
        sets.clear();
    }
    co_return sets;
}

std::optional<Answers> FormRepository::getRandomDemoData(const std::vector<Answers>& sets)
{
    // Must come before the range is built: with no sets, size() - 1 would wrap around to the
    // largest size_t.
    if (sets.empty()) return std::nullopt;
    // A fresh generator each time, seeded from the system: no two runs need pick alike.
    std::mt19937 generator(QRandomGenerator::system()->generate());
    // Both bounds are included, so three sets give an index from 0 to 2.
    std::uniform_int_distribution<std::size_t> pick(0, sets.size() - 1);
    return sets[pick(generator)];
}

Json FormRepository::submitBody(const Answers& answers, const std::optional<QString>& quoteId,
                                const std::vector<std::int64_t>& completedForms)
{
    // Sending {} in place of answers of another type would wipe the stored quote's answers.
    if (!answers.is_object())
        throw std::invalid_argument(std::string("The answers to submit must be a JSON object, but are ")
                                    + answers.type_name());
    // The JSON type keeps members in insertion order, so the order of these assignments is the
    // order sent.
    Json body = Json::object();
    // Without a quote id the member is left out altogether, not sent as null. An id that is
    // present but empty would still be sent as an empty string.
    if (quoteId) body["id"] = quoteId->toStdString();
    body["answers"] = answers;
    body["completedForms"] = completedForms;
    body["sandboxStage"] = 0;
    return body;
}

QCoro::Task<Json> FormRepository::submitQuote(QString product, Answers answers, std::optional<QString> quoteId,
                                              std::vector<std::int64_t> completedForms)
{
    log::line(Tag::Forms, QStringLiteral("Submitting quote for ") + product);
    const QString path = QStringLiteral("/quote/") + segment(product);
    // Built before the request, so answers of the wrong type throw with nothing sent. The body
    // stays in the coroutine's frame while the post is under way.
    const Json body = submitBody(answers, quoteId, completedForms);
    const api::Response response = co_await _apiClient->post(path, body);
    // The same check as in getEnvelope, repeated because that helper only performs GET requests.
    if (!response.data.is_object())
        throw ParseError("", "the answer must be a JSON object, but is " + std::string(response.data.type_name()));
    const Json* result = resultOf(response.data, Json::value_t::object, "an object");
    // Either branch yields a value of its own, so the caller never holds a pointer into the
    // response, which ends with this coroutine.
    co_return result ? *result : Json::object();
}

} // namespace tarnwell::forms
