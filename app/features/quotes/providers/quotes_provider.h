#pragma once
// The quotes' entries in the run's container: the repository, the office's whole list and each
// quote's detail.

#include "core/di/async_entry.h"
#include "features/quotes/data/models/quote.h"
#include "features/quotes/data/quote_repository.h"

#include <vector>

namespace tarnwell::di {
class Container;
}

namespace tarnwell::quotes {

QuoteRepository* quoteRepositoryProvider(di::Container& container);
// Every quote of every product the broker may quote, newest first; kept until refreshed.
di::AsyncEntry<std::vector<Quote>>& allQuotesProvider(di::Container& container);
// One quote's detail per key, created on first use and kept for the run.
di::AsyncEntry<Quote>& quoteDetailProvider(di::Container& container, const QuoteParams& params);
// The key's entry when one was ever read, without creating it.
di::AsyncEntry<Quote>* cachedQuoteDetail(di::Container& container, const QuoteParams& params);
// After a successful bind or a change pushed by the service: the quote's detail loads again,
// still showing the old one meanwhile.
void invalidateQuoteDetail(di::Container& container, const QuoteParams& params);
// One quote's stored answers, per key. A successful save or submit of the quote refreshes its
// entry, so the next edit shows what the service holds.
di::AsyncEntry<forms::Answers>& quoteAnswersProvider(di::Container& container, const QuoteParams& params);
// The entry, loading: one that failed loads again rather than keeping the failure for the run,
// since a form opened on a failure would start without the answers it must not lose.
di::AsyncEntry<forms::Answers>& loadQuoteAnswers(di::Container& container, const QuoteParams& params);
void invalidateQuoteAnswers(di::Container& container, const QuoteParams& params);
// The product of a quote of the cached list; empty when the list is not loaded or lacks it.
QString cachedProductOf(di::Container& container, const QString& quoteId);

} // namespace tarnwell::quotes
