/*
 * Posts a transcript with the offered fields to the extractor and turns the answer into actions.
 * sendToLLM builds the body, waits for the call and then reads the answer, with separate error
 * handling for the call and for the reading. Each failure is logged with the time elapsed and
 * leaves as a std::runtime_error. The helpers tell a refused call, whose own error text is passed
 * on, from an accepted one whose answer could not be read.
 */
#include "core/llm/llm_service.h"

#include "core/api/api_client.h"
#include "core/di/container.h"
#include "core/json/json_text.h"
#include "core/llm/llm_answer.h"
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

// Both divisions drop the remainder, so 1,999,999 ns counts as 1 ms.
qint64 elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1000 / 1000;
}

// Writes the error as given: callers pass either a fixed message or a text that has been through
// log::safeText.
void logFailure(const QElapsedTimer& timer, const QString& error)
{
    // The error is filled in last, so a "%1" inside it stays plain text instead of being taken for
    // a placeholder.
    log::line(Tag::Llm, QStringLiteral("Error after %1ms: %2").arg(elapsedMs(timer)).arg(error));
}

// The "error" member of a refused call's answer, when the answer is an object that has one. It is
// the service's own text and may echo what it was sent: it leaves here with secrets hidden and on
// one line, as every logged body, since callers log the message they get.
std::optional<QString> serviceError(const api::RequestError& error)
{
    if (!error.response()) return std::nullopt;
    const Json& body = error.response()->data;
    if (!body.is_object()) return std::nullopt;
    const auto it = body.find("error");
    if (it == body.end() || it->is_null()) return std::nullopt;
    // An object or array is redacted while its keys can still be told apart, so {"token":"abc"}
    // becomes {"token":"<hidden>"}; safeText then treats the resulting text like any other.
    return log::safeText(json::textForm(it->is_structured() ? log::redacted(*it) : *it));
}

// The service took the call, but its answer could not be read (not JSON, nested too deep, too
// large): that is an answer that fails to process, not a failed request.
bool answeredButUnreadable(const api::RequestError& error)
{
    if (!error.response()) return false;
    const int status = error.response()->statusCode;
    const auto& accepts = error.requestOptions().validateStatus;
    // The request's own status rule decides when it has one; otherwise 204 counts as accepted and
    // 404 does not.
    return accepts ? accepts(status) : (status >= 200 && status <= 299);
}

Json requestBody(const QString& transcript, const std::vector<LlmFieldSpec>& offeredFields,
                 const std::optional<QStringList>& industryOptions)
{
    Json body = Json::object();
    // Room for every key: growing an ordered object would copy the field list.
    body.get_ref<Json::object_t&>().reserve(3);
    body["transcript"] = transcript.toStdString();
    Json fields = Json::array();
    for (const LlmFieldSpec& offeredField : offeredFields)
        fields.push_back(offeredField.toJson());
    body["fields"] = std::move(fields);
    // An empty list is treated like an absent one: the key is left out.
    if (industryOptions && !industryOptions->isEmpty()) {
        Json names = Json::array();
        for (const QString& name : *industryOptions)
            names.push_back(name.toStdString());
        body["industryOptions"] = std::move(names);
    }
    return body;
}

} // namespace

LlmService::LlmService(api::ApiClient* apiClient, QObject* parent)
    : QObject(parent)
    , _apiClient(apiClient)
{}

// The parameters are taken by value so that they live in the coroutine's frame; references could
// dangle once the caller moves on during the wait.
QCoro::Task<std::vector<LlmAction>> LlmService::sendToLLM(QString transcript, std::vector<LlmFieldSpec> offeredFields,
                                                          std::optional<QStringList> industryOptions)
{
    if (offeredFields.empty()) co_return std::vector<LlmAction>{};
    log::line(Tag::Llm, QStringLiteral("Sending to server API, input length: %1 chars").arg(transcript.length()));

    std::set<std::string> offered;
    // These ids are what the answer's actions are checked against; an action for another field is
    // dropped.
    for (const LlmFieldSpec& offeredField : offeredFields)
        offered.insert(offeredField.id);
    Json body = requestBody(transcript, offeredFields, industryOptions);
    QElapsedTimer timer;
    timer.start();

    // After the wait the code uses only locals and parameters, not members of this service.
    api::ApiClient* client = _apiClient;
    const QString path = QStringLiteral("/voice/extract");
    api::Response response;
    try {
        response = co_await client->post(path, std::move(body));
    } catch (const api::RequestError& e) {
        // The caller gets the fixed message here, while the log line keeps the detail: the error's
        // message, or error() when it has none.
        if (answeredButUnreadable(e)) {
            logFailure(timer, log::safeText(e.message().value_or(e.error())));
            throw std::runtime_error(kFailedToProcess);
        }
        // The fallback applies when there is no response, its body is not an object, or "error" is
        // missing or null. Log and exception carry the same text.
        const QString message = serviceError(e).value_or(QString::fromLatin1(kServerRequestFailed));
        logFailure(timer, message);
        throw std::runtime_error(message.toStdString());
    } catch (const std::exception& e) {
        logFailure(timer, log::safeText(QString::fromUtf8(e.what())));
        throw std::runtime_error(kFailedToProcess);
    }

    try {
        LlmAnswer answer = LlmAnswer::fromJson(response.data, offered);
        log::line(Tag::Llm, QStringLiteral("Response received, client elapsed: %1ms, server elapsed: %2ms, model: %3")
                                .arg(elapsedMs(timer))
                                .arg(answer.elapsedMs ? QString::number(*answer.elapsedMs) : QStringLiteral("null"))
                                .arg(answer.model.value_or(QStringLiteral("null"))));
        if (answer.ignored > 0)
            log::line(Tag::Llm, QStringLiteral("Answer carried %1 actions; only the first %2 were read")
                                    .arg(answer.received)
                                    .arg(LlmAnswer::kMaxActions));
        // Separates an answer that proposed nothing from one whose elements were all dropped. With
        // 5 received and droppedUnknownField=2, the other 3 were misshapen.
        if (answer.actions.empty() && answer.received > 0)
            log::line(Tag::Llm, QStringLiteral("Parsed %1 item(s) but none were valid after filtering. "
                                               "droppedUnknownField=%2")
                                    .arg(answer.received)
                                    .arg(answer.droppedUnknownField));
        // actions is a member of a local, which co_return would copy without the explicit move.
        co_return std::move(answer.actions);
    } catch (const std::exception& e) {
        logFailure(timer, log::safeText(QString::fromUtf8(e.what())));
        throw std::runtime_error(kFailedToProcess);
    }
}

LlmService* llmServiceProvider(di::Container& container)
{
    // The address of this static serves as the key, the same on each call; its value plays no
    // part.
    static const char key = 0;
    return container.single<LlmService>(&key, [&container] { return new LlmService(container.apiClientProvider()); });
}

} // namespace tarnwell::llm
