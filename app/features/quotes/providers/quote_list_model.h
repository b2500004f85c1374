#pragma once
// The quote cards of the list screen, over the cached list, narrowed by status, product and a
// search text. Rows keep the provider's order (newest first). A new list or filter is applied as
// the rows it inserts, removes, moves and changes, so the view keeps its place and its delegates.

#include "features/quotes/data/models/quote.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

namespace tarnwell::quotes {

// "Quote #" and the first eight characters of the id, for quotes with no insured name.
QString quoteTitle(const QString& insured, const QString& id);
// "MMM d, yyyy" in US English, from the date as the record holds it.
QString createdText(const QDateTime& created);

struct QuoteFilter {
    std::int64_t status = -1; // -1: every status
    QString product;          // empty: every product
    QString search;           // matched against insured name and id, ignoring case

    bool accepts(const Quote& quote) const;
    bool isEmpty() const { return status < 0 && product.isEmpty() && search.trimmed().isEmpty(); }
};

class QuoteListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ProductCodeRole,
        TitleRole,
        StatusLabelRole,
        StatusRole, // a QuoteStatus value
        IndustryRole,
        CountryRole,
        CreatedRole,
    };

    explicit QuoteListModel(QObject* parent = nullptr);

    // The list is shared with the container's entry until it is replaced. A quote is the same
    // row across lists when its product and id are.
    void setQuotes(std::shared_ptr<const std::vector<Quote>> quotes);
    void setFilter(const QuoteFilter& filter);
    const QuoteFilter& filter() const { return m_filter; }
    const Quote* quoteAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // Moves the rows to next, which points into m_quotes; rows of the previous list (still alive)
    // are matched to it by identity.
    void applyRows(std::vector<const Quote*> next, bool sameList);
    std::vector<const Quote*> filteredRows() const;

    std::shared_ptr<const std::vector<Quote>> m_quotes;
    QuoteFilter m_filter;
    std::vector<const Quote*> m_rows;
};

} // namespace tarnwell::quotes
