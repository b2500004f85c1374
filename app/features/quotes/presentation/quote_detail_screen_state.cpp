/*
 * Turns one quote, held by a shared provider entry, into the texts, rows and actions that its
 * screen shows. initState connects to the entries of the quote and of the product list; a change
 * of the quote runs update, which rebuilds the info and option rows and emits changed, while
 * status, error and loading are read from the entry at each call. Without a container the getters
 * fall back to empty or loading values. Binding runs as a coroutine that may outlive the screen,
 * so it works on copies and guarded pointers, and it invalidates the quote's entry when it
 * succeeds.
 */
#include "features/quotes/presentation/quote_detail_screen_state.h"

#include "config/routes.h"
#include "core/di/container.h"
#include "core/json/json_text.h"
#include "features/forms/data/form_providers.h"
#include "features/forms/data/models/reference_records.h"
#include "features/quotes/data/quote_repository.h"
#include "features/quotes/providers/quote_list_model.h"
#include "features/quotes/providers/quotes_provider.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

namespace tarnwell::quotes {

// Below a million the amount is written out in full. From there on, whole millions lose the
// decimal and the rest are rounded to one: 2000000 gives "$2M", 1234567 gives "$1.2M" and 1999999
// gives "$2.0M".
QString _formatCurrency(std::optional<std::int64_t> amount)
{
    if (!amount) return QStringLiteral("N/A");
    const std::int64_t n = *amount;
    if (n < 1000) return QStringLiteral("$") + QString::number(n);
    if (n < 1000000) {
        // A fixed US locale keeps the grouping comma whatever language the computer runs in:
        // 250000 gives "$250,000".
        static const QLocale us(QLocale::English, QLocale::UnitedStates);
        return QStringLiteral("$") + us.toString(qlonglong(n));
    }
    if (n % 1000000 == 0) return QStringLiteral("$") + QString::number(n / 1000000) + QStringLiteral("M");
    return QStringLiteral("$") + QString::number(double(n) / 1e6, 'f', 1) + QStringLiteral("M");
}

QString _formatCurrency(const nlohmann::ordered_json* value)
{
    if (!value || value->is_null()) return QStringLiteral("N/A");
    if (value->is_number_integer()) return _formatCurrency(value->get<std::int64_t>());
    bool ok = false;
    // A text such as "250000" is read as a number here. One that does not parse shows as "$0",
    // because "N/A" is kept for a missing or null value.
    const qlonglong n = json::textForm(*value).toLongLong(&ok);
    return _formatCurrency(ok ? std::int64_t(n) : 0);
}

} // namespace tarnwell::quotes

namespace tarnwell::features {

namespace {

QVariantMap row(const QString& label, const QString& value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

} // namespace
} // namespace tarnwell::features

namespace tarnwell::quotes {

QVariantMap pricingRow(const QuoteOption& o)
{
    const OptionStatus::Value status = OptionStatus::fromCode(o.status);
    const bool vri = status == OptionStatus::Vri;
    QString slip;
    // A VRI option gets its label even without a price; another option needs a first premium above
    // 0, else the text stays empty.
    if ((o.premium1 && *o.premium1 > 0) || vri)
        slip = vri ? QCoreApplication::translate("QuoteDetailScreenState", "SEE VRI")
                   : QCoreApplication::translate("QuoteDetailScreenState", "SEE QUOTE SLIP");

    // The three arrays let the loop pair limit, premium and deductible by position. They point
    // into o, so they must not outlive this call.
    const std::optional<std::int64_t>* limits[] = {&o.limit1, &o.limit2, &o.limit3};
    const std::optional<std::int64_t>* premiums[] = {&o.premium1, &o.premium2, &o.premium3};
    const std::optional<std::int64_t>* deductibles[] = {&o.deductible1, &o.deductible2, &o.deductible3};
    QVariantList cells;
    for (int n = 0; n < 3; ++n) {
        QVariantMap cell;
        // A cell without a limit is still appended, with nothing but present set to false, so the
        // list keeps three entries and the columns stay in line.
        const bool present = limits[n]->has_value();
        cell[QStringLiteral("present")] = present;
        if (present) {
            cell[QStringLiteral("limit")] = quotes::_formatCurrency(*limits[n]);
            // A premium of 0 counts as not priced and shows as "n/a", not as "$0".
            const bool priced = premiums[n]->has_value() && **premiums[n] >= 1;
            cell[QStringLiteral("priced")] = priced;
            cell[QStringLiteral("premium")] = priced ? quotes::_formatCurrency(*premiums[n])
                                                     : QCoreApplication::translate("QuoteDetailScreenState", "n/a");
            // A hidden, missing or zero deductible becomes an empty text.
            const bool showDeductible = !o.hideDeductible && deductibles[n]->has_value() && **deductibles[n] >= 1;
            cell[QStringLiteral("deductible")] = showDeductible ? quotes::_formatCurrency(*deductibles[n]) : QString();
        }
        cells.append(cell);
    }
    return {{QStringLiteral("underwriterName"),
             o.underwriterName.value_or(QCoreApplication::translate("QuoteDetailScreenState", "Unknown"))},
            {QStringLiteral("status"), int(status)},
            {QStringLiteral("statusLabel"), OptionStatus::label(status)},
            {QStringLiteral("slipButton"), slip},
            {QStringLiteral("cells"), cells}};
}

} // namespace tarnwell::quotes

namespace tarnwell::features {

QuoteDetailScreenState::QuoteDetailScreenState(QObject* parent)
    : ScreenState(parent)
{}

QuoteDetailScreenState::~QuoteDetailScreenState() = default;

void QuoteDetailScreenState::setId(const QString& id)
{
    // Setting the same value again stays silent, so a QML binding that is evaluated anew causes no
    // needless signal. initState picks its entry by id and product, so both must be set by then.
    if (m_id == id) return;
    m_id = id;
    Q_EMIT paramsChanged();
}

void QuoteDetailScreenState::setProduct(const QString& product)
{
    if (m_product == product) return;
    m_product = product;
    Q_EMIT paramsChanged();
}

quotes::QuoteParams QuoteDetailScreenState::params() const
{
    return {m_product, m_id};
}

void QuoteDetailScreenState::initState()
{
    auto& entry = quotes::quoteDetailProvider(*container(), params());
    // The connections come before ensureLoaded so that no change made by the load is missed.
    connect(entry.notifier(), &di::EntrySignals::changed, this, &QuoteDetailScreenState::update);
    auto& products = forms::availableProductsProvider(*container());
    connect(products.notifier(), &di::EntrySignals::changed, this, &QuoteDetailScreenState::resolveProductName);
    entry.ensureLoaded();
    products.ensureLoaded();
    // Entries that were loaded earlier may have nothing left to signal, so their values are picked
    // up by hand.
    resolveProductName();
    update();
}

// Runs on every change of the product list until a title is found; the empty name marks it as
// still open. The info rows hold a copy of the name, so a match has to rebuild them through
// update.
void QuoteDetailScreenState::resolveProductName()
{
    auto* c = container();
    if (!c || !m_productName.isEmpty()) return;
    auto& products = forms::availableProductsProvider(*c);
    if (!products.hasValue()) return;
    for (const auto& p : products.value()) {
        if (p.code == m_product) {
            m_productName = p.title;
            update();
            return;
        }
    }
}

// The pointer leads into the provider's entry, which this state does not own. Use it at once and
// do not keep it across a refresh or an invalidation.
const quotes::Quote* QuoteDetailScreenState::quote() const
{
    auto* c = container();
    if (!c) return nullptr;
    auto& entry = quotes::quoteDetailProvider(*c, params());
    return entry.hasValue() ? &entry.value() : nullptr;
}

// Both lists are built anew each time, so they are empty while there is no quote. The signal goes
// out even then, since loading and errorText are announced by it too.
void QuoteDetailScreenState::update()
{
    m_infoRows.clear();
    m_options.clear();
    if (const quotes::Quote* q = quote()) {
        const QString na = tr("N/A");
        m_infoRows = {row(tr("Insured"), q->insured.isEmpty() ? na : q->insured), row(tr("Product"), m_productName),
                      row(tr("Country"), q->country.isEmpty() ? na : q->country),
                      row(tr("Industry"), q->industry.isEmpty() ? na : q->industry),
                      row(tr("Created"), quotes::createdText(q->created))};
        // The limit row is left out, rather than shown as "N/A", when the stored answers have no
        // limit1 or a null one.
        if (q->answers && q->answers->is_object()) {
            auto it = q->answers->find("limit1");
            if (it != q->answers->end() && !it->is_null())
                m_infoRows.append(row(tr("Limit"), quotes::_formatCurrency(&*it)));
        }
        for (const auto& option : q->pricing())
            m_options.append(quotes::pricingRow(option));
    }
    Q_EMIT changed();
}

QString QuoteDetailScreenState::title() const
{
    return tr("Quote #%1").arg(m_id.left(8));
}

bool QuoteDetailScreenState::loading() const
{
    auto* c = container();
    if (!c) return true;
    auto& entry = quotes::quoteDetailProvider(*c, params());
    // A refresh with a quote on show does not count as loading, and a failed first load ends it.
    return !entry.hasValue() && !entry.hasError();
}

bool QuoteDetailScreenState::refreshing() const
{
    auto* c = container();
    return c && quotes::quoteDetailProvider(*c, params()).isRefreshing();
}

bool QuoteDetailScreenState::hasQuote() const
{
    return quote() != nullptr;
}

QString QuoteDetailScreenState::errorText() const
{
    auto* c = container();
    // A failed refresh gives no text here while the earlier quote is still there to show.
    if (!c || hasQuote()) return {};
    return quotes::quoteDetailProvider(*c, params()).errorText();
}

QuoteActionSet::Value QuoteActionSet::forStatus(quotes::QuoteStatus::Value status)
{
    switch (status) {
    case quotes::QuoteStatus::Bound:
        return Bound;
    case quotes::QuoteStatus::ForStamping:
        return Bind;
    case quotes::QuoteStatus::Expired:
        return EditDuplicate;
    // Any status not named above, Unknown included, allows editing.
    default:
        return Edit;
    }
}

int QuoteDetailScreenState::status() const
{
    const quotes::Quote* q = quote();
    return q ? int(quotes::QuoteStatus::fromCode(q->status)) : int(quotes::QuoteStatus::Unknown);
}

QString QuoteDetailScreenState::statusLabel() const
{
    const quotes::Quote* q = quote();
    return q ? quotes::QuoteStatus::label(quotes::QuoteStatus::fromCode(q->status)) : QString();
}

bool QuoteDetailScreenState::showEditAction() const
{
    const int set = actions();
    return set == QuoteActionSet::Edit || set == QuoteActionSet::EditDuplicate;
}

int QuoteDetailScreenState::actions() const
{
    const quotes::Quote* q = quote();
    return q ? QuoteActionSet::forStatus(quotes::QuoteStatus::fromCode(q->status)) : QuoteActionSet::None;
}

void QuoteDetailScreenState::refresh()
{
    if (auto* c = container()) quotes::quoteDetailProvider(*c, params()).refresh();
}

void QuoteDetailScreenState::editQuote()
{
    if (auto* c = container()) c->routerProvider()->go(config::quoteEditLocation(m_id, m_product));
}

void QuoteDetailScreenState::duplicateQuote()
{
    // Opens a new quote and passes this one's id along as the source. The product comes first
    // here, while quoteEditLocation takes the id first.
    if (auto* c = container()) c->routerProvider()->go(config::newQuoteLocation(m_product, m_id));
}

// The option is an index into pricing(), in the same order as the option rows. An index out of
// range or a missing quote gives an empty map, and canOpenSlip relies on that emptiness.
QVariantMap QuoteDetailScreenState::slipArguments(int option) const
{
    const quotes::Quote* q = quote();
    if (!q || option < 0 || option >= int(q->pricing().size())) return {};
    const auto& o = q->pricing()[option];
    return {{QStringLiteral("quoteId"), q->id},
            {QStringLiteral("product"), m_product},
            {QStringLiteral("underwriterId"), qlonglong(o.underwriter.value_or(0))},
            {QStringLiteral("underwriterName"), o.underwriterName.value_or(tr("Unknown"))},
            {QStringLiteral("isVri"), quotes::OptionStatus::fromCode(o.status) == quotes::OptionStatus::Vri}};
}

void QuoteDetailScreenState::proceedToBind()
{
    // The coroutine starts at once and sets m_binding before it first waits, so a second tap finds
    // the flag up and sends nothing.
    if (m_binding || !container()) return;
    runProceedToBind();
}

QCoro::Task<> QuoteDetailScreenState::runProceedToBind()
{
    // The screen or the container may be gone when the call returns, so both are held by guarded
    // pointers, and the id and the key are copied before the wait.
    QPointer<QuoteDetailScreenState> self(this);
    QPointer<di::Container> c(container());
    const QString id = m_id;
    const quotes::QuoteParams key = params();
    m_binding = true;
    Q_EMIT bindingChanged();
    try {
        co_await quotes::quoteRepositoryProvider(*c)->proceedToBind(id);
        if (!self) co_return;
        Q_EMIT message(tr("Quote submitted for binding"), 4000);
        // The loaded quote still shows its status from before the call, so its entry is
        // invalidated.
        if (c) quotes::invalidateQuoteDetail(*c, key);
    } catch (const std::exception& e) {
        if (!self) co_return;
        Q_EMIT message(tr("Failed to proceed: %1").arg(QString::fromUtf8(e.what())), 4000);
    }
    // Reached after success and after failure alike, so the broker can try again.
    m_binding = false;
    Q_EMIT bindingChanged();
}

} // namespace tarnwell::features
