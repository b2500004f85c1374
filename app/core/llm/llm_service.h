#pragma once
// Sends one chunk of recognised speech, with the fields that may be filled, to the service's
// extractor and hands back the actions it proposes for those fields. No state besides the API
// client: no retry, no cache, no queue; calls may overlap.

#include "core/llm/llm_action.h"
#include "core/llm/llm_field.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace tarnwell::api {
class ApiClient;
}
namespace tarnwell::di {
class Container;
}

namespace tarnwell::llm {

class LlmService : public QObject {
    Q_OBJECT
public:
    explicit LlmService(api::ApiClient* apiClient, QObject* parent = nullptr);

    // The valid actions for offered fields, in the answer's order, from at most the first
    // LlmAnswer::kMaxActions elements of the answer. An empty field list sends nothing. Fails with
    // a std::runtime_error whose message is the service's "error" text of a refused call (secrets
    // hidden, control characters escaped), "Server request failed", or "Failed to process voice
    // input" for an answer that cannot be read: malformed, too deep or too large, or of the wrong
    // shape.
    QCoro::Task<std::vector<LlmAction>> sendToLLM(QString transcript, std::vector<LlmFieldSpec> offeredFields,
                                                  std::optional<QStringList> industryOptions = std::nullopt);

private:
    api::ApiClient* _apiClient;
};

LlmService* llmServiceProvider(di::Container& container);

} // namespace tarnwell::llm
