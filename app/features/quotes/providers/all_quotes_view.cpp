/*
 * Turns the container's shared quote list into state a screen can bind to: status totals, filter
 * choices, a model of filtered rows, and loading and error flags. initState subscribes to the
 * quote entry and the product entry, and a change signal from either runs update, which rebuilds
 * the list-derived state when the quote entry's generation has moved. The filter setters skip that
 * path and go straight to the model, which holds the filter itself. The flags and the error text
 * are read from the quote entry at each call, so they need no cached copy.
 */
#include "features/quotes/providers/all_quotes_view.h"

#include "config/routes.h"
#include "core/di/container.h"
#include "features/forms/data/form_providers.h"
#include "features/forms/data/models/reference_records.h"
#include "features/quotes/providers/quote_list_model.h"
#include "features/quotes/providers/quotes_provider.h"

#include <QCoreApplication>

#include <map>
#include <set>

namespace tarnwell::quotes {

// Quotes whose status maps to None are in no counter, so the three need not add up to the total:
// five quotes with two of them None give counters summing to 3 while totalCount stays 5.
QuoteCounts countQuotes(const std::vector<Quote>& quotes)
{
    QuoteCounts counts;
    for (const Quote& quote : quotes) {
        switch (dashboardCounter(QuoteStatus::fromCode(quote.status))) {
        case DashboardCounter::Quoted:
            ++counts.quoted;
            break;
        case DashboardCounter::PendingReview:
            ++counts.pendingReview;
            break;
        case DashboardCounter::Bound:
            ++counts.bound;
            break;
        case DashboardCounter::None:
            break;
        }
    }
    return counts;
}

// A free function has no tr() of its own, so the translation context is named by hand.
QString quoteCountText(int count)
{
    return count == 1 ? QCoreApplication::translate("AllQuotesView", "%1 quote").arg(count)
                      : QCoreApplication::translate("AllQuotesView", "%1 quotes").arg(count);
}

} // namespace tarnwell::quotes

namespace tarnwell::features {

// The model is a child of this object, which deletes it; the raw m_model pointer needs no cleanup.
AllQuotesView::AllQuotesView(QObject* parent)
    : ScreenState(parent)
    , m_model(new quotes::QuoteListModel(this))
{}

AllQuotesView::~AllQuotesView() = default;

// Needs the container to be set, since it is dereferenced directly here.
void AllQuotesView::initState()
{
    auto& entry = quotes::allQuotesProvider(*container());
    connect(entry.notifier(), &di::EntrySignals::changed, this, &AllQuotesView::update);
    // Product titles for the filter arrive with the product list.
    connect(forms::availableProductsProvider(*container()).notifier(), &di::EntrySignals::changed, this,
            &AllQuotesView::update);
    // Both connections are made first so that a change signalled while the load starts is not
    // missed. The direct update() then covers an entry that already holds its list.
    entry.ensureLoaded();
    update();
}

void AllQuotesView::update()
{
    auto* c = container();
    if (!c) return;
    auto& entry = quotes::allQuotesProvider(*c);
    // A load starting or the product titles arriving leave the list as it is: no copy, no model reset.
    if (entry.generation() != m_generation) {
        m_generation = entry.generation();
        rebuildFromList(entry.hasValue() ? &entry.value() : nullptr);
    }

    // Built anew on each update because titles may arrive after the quotes. Until they do, a
    // product's code stands in as its label. If a code occurs twice, emplace keeps the first
    // title.
    std::map<QString, QString> titles;
    auto& productsEntry = forms::availableProductsProvider(*c);
    if (productsEntry.hasValue())
        for (const auto& p : productsEntry.value())
            titles.emplace(p.code, p.title);
    m_productChoices = {
        QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("label"), tr("All products")}}};
    // The codes come from a std::set, so the choices are ordered by code, not by title.
    for (const auto& code : m_productCodes) {
        auto it = titles.find(code);
        m_productChoices.append(QVariantMap{{QStringLiteral("value"), code},
                                            {QStringLiteral("label"), it == titles.end() ? code : it->second}});
    }
    // Both signals are needed: shownCount notifies through filterChanged, yet a new list changes
    // it too.
    Q_EMIT changed();
    Q_EMIT filterChanged();
}

void AllQuotesView::rebuildFromList(const std::vector<quotes::Quote>* all)
{
    // Without a list (forgotten, or failed) nothing of the old one stays on show.
    m_counts = all ? quotes::countQuotes(*all) : quotes::QuoteCounts{};
    m_total = all ? int(all->size()) : 0;
    // The model gets its own copy of the list. Its rows are pointers into that copy, so they stay
    // valid when the entry replaces its value.
    m_model->setQuotes(all ? std::make_shared<const std::vector<quotes::Quote>>(*all) : nullptr);

    // The set removes repeats and sorts the codes. These are the raw codes, because QuoteFilter
    // compares the raw code; two codes that map to one status give two choices with the same
    // label.
    std::set<std::int64_t> statuses;
    m_productCodes.clear();
    if (all) {
        for (const auto& q : *all) {
            statuses.insert(q.status);
            m_productCodes.insert(q.productCode);
        }
    }
    // The value -1 matches QuoteFilter's default, which lets every status through.
    m_statusChoices = {QVariantMap{{QStringLiteral("value"), -1}, {QStringLiteral("label"), tr("All statuses")}}};
    for (auto s : statuses)
        m_statusChoices.append(
            QVariantMap{{QStringLiteral("value"), qint64(s)},
                        {QStringLiteral("label"), quotes::QuoteStatus::label(quotes::QuoteStatus::fromCode(s))}});
}

// True just for a load with nothing to show yet. Once a list or an error is held, a further load
// is reported by refreshing() instead.
bool AllQuotesView::loading() const
{
    auto* c = container();
    if (!c) return true;
    auto& entry = quotes::allQuotesProvider(*c);
    return !entry.hasValue() && !entry.hasError();
}

bool AllQuotesView::refreshing() const
{
    auto* c = container();
    return c && quotes::allQuotesProvider(*c).isRefreshing();
}

bool AllQuotesView::hasValue() const
{
    auto* c = container();
    return c && quotes::allQuotesProvider(*c).hasValue();
}

// A held list wins over an error, so a failed refresh keeps the quotes on show and gives no text.
QString AllQuotesView::errorText() const
{
    auto* c = container();
    if (!c || quotes::allQuotesProvider(*c).hasValue()) return {};
    return quotes::allQuotesProvider(*c).errorText();
}

QObject* AllQuotesView::quotes() const
{
    return m_model;
}

int AllQuotesView::shownCount() const
{
    return m_model->rowCount();
}

int AllQuotesView::statusFilter() const
{
    return int(m_model->filter().status);
}

// An unchanged value returns early, which saves a row match and stops a two-way binding from
// echoing. The signal comes after setFilter so that listeners read the new shownCount.
void AllQuotesView::setStatusFilter(int status)
{
    auto f = m_model->filter();
    if (f.status == status) return;
    f.status = status;
    m_model->setFilter(f);
    Q_EMIT filterChanged();
}

QString AllQuotesView::productFilter() const
{
    return m_model->filter().product;
}

void AllQuotesView::setProductFilter(const QString& product)
{
    auto f = m_model->filter();
    if (f.product == product) return;
    f.product = product;
    m_model->setFilter(f);
    Q_EMIT filterChanged();
}

QString AllQuotesView::searchText() const
{
    return m_model->filter().search;
}

void AllQuotesView::setSearchText(const QString& text)
{
    auto f = m_model->filter();
    if (f.search == text) return;
    f.search = text;
    m_model->setFilter(f);
    Q_EMIT filterChanged();
}

// A search of spaces alone does not count as a filter, because isEmpty trims it, though searchText
// still returns the spaces.
bool AllQuotesView::filtered() const
{
    return !m_model->filter().isEmpty();
}

QVariantList AllQuotesView::statusChoices() const
{
    return m_statusChoices;
}

QVariantList AllQuotesView::productChoices() const
{
    return m_productChoices;
}

void AllQuotesView::refresh()
{
    if (auto* c = container()) quotes::allQuotesProvider(*c).refresh();
}

// The row counts within the filtered rows, not the whole list. A row out of range is ignored.
void AllQuotesView::openQuote(int row)
{
    const quotes::Quote* quote = m_model->quoteAt(row);
    if (!quote) return;
    go(config::quoteDetailLocation(quote->id, quote->productCode));
}

void AllQuotesView::go(const QString& location)
{
    if (auto* c = container()) c->routerProvider()->go(location);
}

// The empty braces give a default filter: status -1, no product, no search. Unlike the setters,
// this signals even when nothing was set.
void AllQuotesView::clearFilter()
{
    m_model->setFilter({});
    Q_EMIT filterChanged();
}

} // namespace tarnwell::features
