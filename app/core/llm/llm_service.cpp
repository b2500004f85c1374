#include "core/llm/llm_service.h"

#include "core/api/api_client.h"
#include "core/di/container.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/log/log.h"

#include <QElapsedTimer>

#include <set>
#include <stdexcept>
#include <string>

namespace tarnwell::llm {

using Json = nlohmann::ordered_json;
using log::Tag;

namespace {

const char* const kServerRequestFailed = "Server request failed";
const char* const kFailedToProcess = "Failed to process voice input";

qint64 elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1000 / 1000;
}

void logFailure(const QElapsedTimer& timer, const QString& error)
{
    // The service's own error text may echo what it was sent: it goes through the same redaction
    // as every logged body.
    const Json shown = log::redacted(Json(error.toStdString()));
    log::line(Tag::Llm, QStringLiteral("Error after %1ms: %2")
                            .arg(elapsedMs(timer))
                            .arg(QString::fromStdString(shown.get_ref<const std::string&>())));
}

// The "error" member of a refused call's answer, when the answer is an object that has one.
std::optional<QString> serviceError(const api::RequestError& error)
{
    if (!error.response()) return std::nullopt;
    const Json& body = error.response()->data;
    if (!body.is_object()) return std::nullopt;
    const auto it = body.find("error");
    if (it == body.end() || it->is_null()) return std::nullopt;
    return json::textForm(*it);
}

Json requestBody(const QString& transcript, const std::vector<LlmFieldSpec>& fieldSpecs,
                 const std::optional<QStringList>& industryOptions)
{
    Json body = Json::object();
    body["transcript"] = transcript.toStdString();
    Json fields = Json::array();
    for (const LlmFieldSpec& spec : fieldSpecs)
        fields.push_back(spec.toJson());
    body["fields"] = std::move(fields);
    if (industryOptions && !industryOptions->isEmpty()) {
        Json names = Json::array();
        for (const QString& name : *industryOptions)
            names.push_back(name.toStdString());
        body["industryOptions"] = std::move(names);
    }
    return body;
}

QString orNull(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("null");
}

// Steps after the answer arrived: every fault in here is an unreadable answer.
std::vector<LlmAction> actionsOf(const Json& body, const std::set<std::string>& offered, const QElapsedTimer& timer)
{
    if (body.is_null()) throw std::runtime_error("Empty response from server");
    const json::JsonPath root;
    if (!body.is_object()) json::throwTypeError(root, "object", body);
    const auto resultIt = body.find("result");
    if (resultIt == body.end() || resultIt->is_null()) throw std::runtime_error("Invalid response from server");
    const json::JsonObject result(*resultIt, root.member("result"));
    const std::optional<std::int64_t> serverMs = result.optionalInteger("elapsedMs");
    const std::optional<QString> model = result.optionalText("model");

    log::line(Tag::Llm, QStringLiteral("Response received, client elapsed: %1ms, server elapsed: %2ms, model: %3")
                            .arg(elapsedMs(timer))
                            .arg(serverMs ? QString::number(*serverMs) : QStringLiteral("null"))
                            .arg(orNull(model)));

    const Json* actions = result.find("actions");
    if (!actions || !actions->is_array()) return {};

    std::vector<LlmAction> out;
    int dropped = 0;
    for (const Json& element : *actions) {
        if (!LlmAction::isValidJson(element)) continue;
        LlmAction action = LlmAction::fromJson(element);
        if (!offered.count(action.field)) {
            ++dropped;
            continue;
        }
        out.push_back(std::move(action));
    }
    if (out.empty() && !actions->empty())
        log::line(Tag::Llm, QStringLiteral("Parsed %1 item(s) but none were valid after filtering. "
                                           "droppedUnknownField=%2")
                                .arg(actions->size())
                                .arg(dropped));
    return out;
}

} // namespace

LlmService::LlmService(api::ApiClient* apiClient, QObject* parent)
    : QObject(parent)
    , _apiClient(apiClient)
{}

QCoro::Task<std::vector<LlmAction>> LlmService::sendToLLM(QString transcript, std::vector<LlmFieldSpec> fieldSpecs,
                                                          std::optional<QStringList> industryOptions)
{
    if (fieldSpecs.empty()) co_return std::vector<LlmAction>{};
    log::line(Tag::Llm, QStringLiteral("Sending to server API, input length: %1 chars").arg(transcript.length()));

    std::set<std::string> offered;
    for (const LlmFieldSpec& spec : fieldSpecs)
        offered.insert(spec.id);
    Json body = requestBody(transcript, fieldSpecs, industryOptions);
    QElapsedTimer timer;
    timer.start();

    api::ApiClient* client = _apiClient;
    const QString path = QStringLiteral("/voice/extract");
    api::Response response;
    try {
        response = co_await client->post(path, std::move(body));
    } catch (const api::RequestError& e) {
        const QString message = serviceError(e).value_or(QString::fromLatin1(kServerRequestFailed));
        logFailure(timer, message);
        throw std::runtime_error(message.toStdString());
    } catch (const std::exception& e) {
        logFailure(timer, QString::fromUtf8(e.what()));
        throw std::runtime_error(kFailedToProcess);
    }

    try {
        co_return actionsOf(response.data, offered, timer);
    } catch (const std::exception& e) {
        logFailure(timer, QString::fromUtf8(e.what()));
        throw std::runtime_error(kFailedToProcess);
    }
}

LlmService* llmServiceProvider(di::Container& container)
{
    static const char key = 0;
    return container.single<LlmService>(&key, [&container] { return new LlmService(container.apiClientProvider()); });
}

} // namespace tarnwell::llm
