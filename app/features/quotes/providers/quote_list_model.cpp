#include "features/quotes/providers/quote_list_model.h"

#include <QCoreApplication>
#include <QLocale>

namespace tarnwell::quotes {

QString quoteTitle(const QString& insured, const QString& id)
{
    if (!insured.isEmpty()) return insured;
    return QCoreApplication::translate("QuoteListModel", "Quote #%1").arg(id.left(8));
}

QString createdText(const QDateTime& created)
{
    static const QLocale us(QLocale::English, QLocale::UnitedStates);
    return us.toString(created.date(), QStringLiteral("MMM d, yyyy"));
}

bool QuoteFilter::accepts(const Quote& quote) const
{
    if (status >= 0 && quote.status != status) return false;
    if (!product.isEmpty() && quote.productCode != product) return false;
    const QString needle = search.trimmed();
    if (needle.isEmpty()) return true;
    return quote.insured.contains(needle, Qt::CaseInsensitive) || quote.id.contains(needle, Qt::CaseInsensitive);
}

QuoteListModel::QuoteListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void QuoteListModel::setQuotes(std::shared_ptr<const std::vector<Quote>> quotes)
{
    m_quotes = std::move(quotes);
    rebuild();
}

void QuoteListModel::setFilter(const QuoteFilter& filter)
{
    m_filter = filter;
    rebuild();
}

void QuoteListModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    if (m_quotes) {
        m_rows.reserve(m_quotes->size());
        for (int i = 0; i < int(m_quotes->size()); ++i)
            if (m_filter.accepts((*m_quotes)[i])) m_rows.push_back(i);
    }
    endResetModel();
}

const Quote* QuoteListModel::quoteAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size())) return nullptr;
    return &(*m_quotes)[m_rows[row]];
}

int QuoteListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QuoteListModel::data(const QModelIndex& index, int role) const
{
    const Quote* quote = quoteAt(index.row());
    if (!quote) return {};
    switch (role) {
    case IdRole:
        return quote->id;
    case ProductCodeRole:
        return quote->productCode;
    case TitleRole:
        return quoteTitle(quote->insured, quote->id);
    case StatusLabelRole:
        return QuoteStatus::label(QuoteStatus::fromCode(quote->status));
    case StatusRole:
        return int(QuoteStatus::fromCode(quote->status));
    case IndustryRole:
        return quote->industry;
    case CountryRole:
        return quote->country;
    case CreatedRole:
        return createdText(quote->created);
    default:
        return {};
    }
}

QHash<int, QByteArray> QuoteListModel::roleNames() const
{
    return {{IdRole, "quoteId"},      {ProductCodeRole, "productCode"},
            {TitleRole, "title"},     {StatusLabelRole, "statusLabel"},
            {StatusRole, "status"},   {IndustryRole, "industry"},
            {CountryRole, "country"}, {CreatedRole, "createdText"}};
}

} // namespace tarnwell::quotes
