#pragma once
// The form engine's access to the service: definitions (kept for the run), the currency and
// country lists (kept once loaded), the products the broker may quote, demo answer sets, and the
// submission of a quote.

#include "features/forms/data/answers.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwell::api {
class ApiClient;
}

namespace tarnwell::forms {

class FormRepository : public QObject {
    Q_OBJECT
public:
    explicit FormRepository(api::ApiClient* apiClient, QObject* parent = nullptr);

    // The same shared definition for every call after the first successful one.
    QCoro::Task<std::shared_ptr<const FormDefinition>> getFormDefinition(QString product);
    QCoro::Task<std::vector<Currency>> getCurrencies();
    QCoro::Task<std::vector<Country>> getCountries();
    QCoro::Task<std::vector<ProductInfo>> getAvailableProducts();
    // Never fails: any failure gives an empty list and one log line.
    QCoro::Task<std::vector<Answers>> getDemoData(QString product);
    static std::optional<Answers> getRandomDemoData(const std::vector<Answers>& sets);
    // The result object of the answer; empty when the service sent none.
    QCoro::Task<Json> submitQuote(QString product, Answers answers, std::optional<QString> quoteId,
                                  std::vector<std::int64_t> completedForms);

    // The body submitQuote posts, members in the service's order. Throws std::invalid_argument when
    // answers is not an object.
    static Json submitBody(const Answers& answers, const std::optional<QString>& quoteId,
                           const std::vector<std::int64_t>& completedForms);

private:
    QCoro::Task<Json> getEnvelope(QString path);

    api::ApiClient* _apiClient;
    std::map<QString, std::shared_ptr<const FormDefinition>> _definitions;
    std::optional<std::vector<Currency>> _currencies;
    std::optional<std::vector<Country>> _countries;
};

} // namespace tarnwell::forms
