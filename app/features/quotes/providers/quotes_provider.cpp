/*
 * Defines the container entries that load and hold quotes: the full list, one quote's detail and
 * one quote's answers. The list is a single entry built by asking the repository product by
 * product, while details and answers are families with an entry per QuoteParams. Loaders hold the
 * repository through a QPointer and throw if it has gone before they use it. The helpers at the
 * end look up, retry or renew those entries.
 */
#include "features/quotes/providers/quotes_provider.h"

#include "core/di/container.h"
#include "features/forms/data/form_providers.h"

#include <QPointer>

namespace tarnwell::quotes {

namespace {
// The address is the key, not the value, so each family needs a variable of its own. The answers
// key is shared by the functions that read and invalidate that family.
char quoteDetailKey = 0;
char quoteAnswersKey = 0;

di::EntryFamily<QuoteParams, Quote>& details(di::Container& container)
{
    return container.family<QuoteParams, Quote>(&quoteDetailKey);
}
} // namespace

QuoteRepository* quoteRepositoryProvider(di::Container& container)
{
    static const char key = 0;
    return container.single<QuoteRepository>(
        &key, [&container] { return new QuoteRepository(container.apiClientProvider()); });
}

di::AsyncEntry<std::vector<Quote>>& allQuotesProvider(di::Container& container)
{
    static const char key = 0;
    return container.entry<std::vector<Quote>>(&key, [&container] {
        QPointer<di::Container> self(&container);
        return [self]() -> QCoro::Task<std::vector<Quote>> {
            const QPointer<di::Container> owner = self; // the closure may go while this runs
            if (!owner) throw std::runtime_error("The container is gone");
            QPointer<QuoteRepository> repository(quoteRepositoryProvider(*owner));
            // A fresh product list each time, so a refresh also picks up products added since.
            auto& productsEntry = forms::availableProductsProvider(*owner);
            productsEntry.refresh();
            // Copied, so the loop does not depend on the entry's value while it is suspended. A
            // failure thrown here is not caught and ends the whole load, unlike that of one
            // product.
            const std::vector<forms::ProductInfo> products = co_await productsEntry.get();

            std::vector<Quote> all;
            // One product at a time; a product that fails only leaves its quotes out.
            for (const auto& product : products) {
                // Checked again on each turn because the repository may go during an await. It
                // sits outside the try so that this error ends the load and is not swallowed.
                if (!repository) throw std::runtime_error("The quote repository is gone");
                try {
                    std::vector<Quote> quotes = co_await repository->getQuotes(product.code);
                    all.insert(all.end(), std::make_move_iterator(quotes.begin()),
                               std::make_move_iterator(quotes.end()));
                } catch (...) {
                }
            }
            // Quotes were gathered product by product, so they are put in order once all are in.
            co_return newestFirst(std::move(all));
        };
    });
}

di::AsyncEntry<Quote>& quoteDetailProvider(di::Container& container, const QuoteParams& params)
{
    return details(container).get(params, [&container](const QuoteParams& key) {
        QPointer<QuoteRepository> repository(quoteRepositoryProvider(container));
        return [repository, key]() -> QCoro::Task<Quote> {
            if (!repository) throw std::runtime_error("The quote repository is gone");
            // The repository's task owns copies of the key: nothing here is touched after it starts.
            return repository->getQuoteDetail(key.product, key.id);
        };
    });
}

// Looks up without creating an entry; callers must handle null.
di::AsyncEntry<Quote>* cachedQuoteDetail(di::Container& container, const QuoteParams& params)
{
    return details(container).find(params);
}

di::AsyncEntry<forms::Answers>& quoteAnswersProvider(di::Container& container, const QuoteParams& params)
{
    return container.family<QuoteParams, forms::Answers>(&quoteAnswersKey)
        .get(params, [&container](const QuoteParams& key) {
            QPointer<QuoteRepository> repository(quoteRepositoryProvider(container));
            return [repository, key]() -> QCoro::Task<forms::Answers> {
                if (!repository) throw std::runtime_error("The quote repository is gone");
                return repository->getQuoteAnswers(key.product, key.id);
            };
        });
}

// A failed entry is asked again, but not while a load is already running, so a second call during
// a retry does not start another refresh.
di::AsyncEntry<forms::Answers>& loadQuoteAnswers(di::Container& container, const QuoteParams& params)
{
    auto& entry = quoteAnswersProvider(container, params);
    if (entry.hasError() && !entry.isLoading())
        entry.refresh();
    else
        entry.ensureLoaded();
    return entry;
}

// Uses find so that no entry is created for answers that were not asked for.
void invalidateQuoteAnswers(di::Container& container, const QuoteParams& params)
{
    if (auto* entry = container.family<QuoteParams, forms::Answers>(&quoteAnswersKey).find(params)) entry->invalidate();
}

// Despite its name this calls refresh, where the answers counterpart calls invalidate. A detail
// with no entry is left alone.
void invalidateQuoteDetail(di::Container& container, const QuoteParams& params)
{
    if (auto* entry = cachedQuoteDetail(container, params)) entry->refresh();
}

// Searches the list as currently held and starts no load itself. The first match in list order
// wins; an empty result means the product is not known from the list.
QString cachedProductOf(di::Container& container, const QString& quoteId)
{
    const auto& list = allQuotesProvider(container);
    if (!list.hasValue() || quoteId.isEmpty()) return {};
    for (const Quote& quote : list.value())
        if (quote.id == quoteId) return quote.productCode;
    return {};
}

} // namespace tarnwell::quotes
