#pragma once
// The service's quote endpoints: a product's quote list, one quote's detail and stored answers,
// and proceed-to-bind. It caches nothing: the container's entries do.

#include "features/forms/data/answers.h"
#include "features/quotes/data/models/quote.h"

#include <QHashFunctions>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <tuple>
#include <vector>

namespace tarnwell::api {
class ApiClient;
}

namespace tarnwell::quotes {

// The key of one quote's cached detail. Screens build a fresh key on every use, so keys meet by
// value.
struct QuoteParams {
    QString product;
    QString id;

    friend bool operator==(const QuoteParams& a, const QuoteParams& b)
    {
        return a.product == b.product && a.id == b.id;
    }
    friend bool operator<(const QuoteParams& a, const QuoteParams& b)
    {
        return std::tie(a.product, a.id) < std::tie(b.product, b.id);
    }
};

inline size_t qHash(const QuoteParams& key, size_t seed = 0) noexcept
{
    return qHash(key.product, seed) ^ qHash(key.id, seed);
}

class QuoteRepository : public QObject {
    Q_OBJECT
public:
    explicit QuoteRepository(api::ApiClient* apiClient, QObject* parent = nullptr);

    QCoro::Task<std::vector<Quote>> getQuotes(QString productCode);
    // Fails with "Quote not found" when the service has no such quote.
    QCoro::Task<Quote> getQuoteDetail(QString productCode, QString quoteId);
    // The stored answers for editing; empty when the quote has none.
    QCoro::Task<forms::Answers> getQuoteAnswers(QString productCode, QString quoteId);
    // The result object of the answer; empty when the service sent none.
    QCoro::Task<Json> proceedToBind(QString quoteId);

private:
    QCoro::Task<Json> getEnvelope(QString path);

    api::ApiClient* _apiClient;
};

} // namespace tarnwell::quotes

template<> struct std::hash<tarnwell::quotes::QuoteParams> {
    size_t operator()(const tarnwell::quotes::QuoteParams& key) const noexcept { return tarnwell::quotes::qHash(key); }
};
