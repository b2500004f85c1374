#pragma once
// What the dashboard and the quote list show of the container's quote list: loading, the error,
// the status counters and the filtered cards. It holds no quotes of its own beyond the cached list.

#include "features/common/screen_state.h"
#include "features/quotes/data/models/quote.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <set>
#include <vector>

namespace tarnwell::quotes {
class QuoteListModel;

struct QuoteCounts {
    int quoted = 0;
    int pendingReview = 0;
    int bound = 0;
};
QuoteCounts countQuotes(const std::vector<Quote>& quotes);
// "1 quote", otherwise "n quotes" (zero included).
QString quoteCountText(int count);
} // namespace tarnwell::quotes

namespace tarnwell::features {

class AllQuotesView : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int quotedCount READ quotedCount NOTIFY changed)
    Q_PROPERTY(int pendingReviewCount READ pendingReviewCount NOTIFY changed)
    Q_PROPERTY(int boundCount READ boundCount NOTIFY changed)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    Q_PROPERTY(QObject* quotes READ quotes CONSTANT)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY filterChanged)
    Q_PROPERTY(int statusFilter READ statusFilter WRITE setStatusFilter NOTIFY filterChanged)
    Q_PROPERTY(QString productFilter READ productFilter WRITE setProductFilter NOTIFY filterChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
    Q_PROPERTY(bool filtered READ filtered NOTIFY filterChanged)
    Q_PROPERTY(QVariantList statusChoices READ statusChoices NOTIFY changed)
    Q_PROPERTY(QVariantList productChoices READ productChoices NOTIFY changed)
public:
    explicit AllQuotesView(QObject* parent = nullptr);
    ~AllQuotesView() override;

    bool loading() const;
    bool refreshing() const;
    bool hasValue() const;
    QString errorText() const;
    int quotedCount() const { return m_counts.quoted; }
    int pendingReviewCount() const { return m_counts.pendingReview; }
    int boundCount() const { return m_counts.bound; }
    int totalCount() const { return m_total; }
    QObject* quotes() const;
    int shownCount() const;
    int statusFilter() const;
    void setStatusFilter(int status);
    QString productFilter() const;
    void setProductFilter(const QString& product);
    QString searchText() const;
    void setSearchText(const QString& text);
    bool filtered() const;
    // Each {value, label}; the statuses and products present in the list, "All" first.
    QVariantList statusChoices() const;
    QVariantList productChoices() const;

    // Pull-to-refresh, F5 and Retry: a new load while the current list or error stays on show.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openQuote(int row);
    Q_INVOKABLE void go(const QString& location);
    Q_INVOKABLE void clearFilter();
    Q_INVOKABLE QString countText(int count) const { return quotes::quoteCountText(count); }

Q_SIGNALS:
    void changed();
    void filterChanged();

protected:
    void initState() override;

private:
    void update();
    void rebuildFromList(const std::vector<quotes::Quote>* all);

    quotes::QuoteListModel* m_model;
    quotes::QuoteCounts m_counts;
    int m_total = 0;
    QVariantList m_statusChoices;
    QVariantList m_productChoices;
    std::set<QString> m_productCodes;
    quint64 m_generation = 0;
};

} // namespace tarnwell::features
