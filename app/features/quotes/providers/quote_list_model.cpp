/*
 * Keeps pointers to the quotes that pass the filter and, when the list or filter changes, tells
 * the view which rows left, arrived, moved or changed. setQuotes and setFilter both build the
 * wanted rows with filteredRows and pass them to applyRows, which matches old rows to new, plans
 * the operations and then replays them on m_rows. The rows point into m_quotes, so a replaced list
 * has to stay alive until applyRows returns.
 */
#include "features/quotes/providers/quote_list_model.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace tarnwell::quotes {

// An id of "1234567890ab" gives "Quote #12345678"; an id shorter than eight characters is used
// whole.
QString quoteTitle(const QString& insured, const QString& id)
{
    if (!insured.isEmpty()) return insured;
    return QCoreApplication::translate("QuoteListModel", "Quote #%1").arg(id.left(8));
}

// The locale is fixed so that month names do not follow the system language, as in "Mar 5, 2024".
QString createdText(const QDateTime& created)
{
    static const QLocale us(QLocale::English, QLocale::UnitedStates);
    return us.toString(created.date(), QStringLiteral("MMM d, yyyy"));
}

// All set criteria must hold, while the search may match either the insured name or the id. Status
// 0 is a real filter value, since just negative ones mean no status filter.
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

namespace {

// One row's identity across lists: product, id, and which repeat of that pair it is.
struct RowKey {
    // Pointers avoid copying strings for each lookup, but the quotes they point into must outlive
    // the map.
    const QString* product;
    const QString* id;
    int repeat;
};
struct RowKeyHash {
    // The factor 31 keeps the two hashes apart: without it, a product equal to its id would cancel
    // to zero under the XOR.
    size_t operator()(const RowKey& k) const noexcept { return qHash(*k.product) ^ (qHash(*k.id) * 31u) ^ k.repeat; }
};
struct RowKeyEqual {
    bool operator()(const RowKey& a, const RowKey& b) const
    {
        return a.repeat == b.repeat && *a.id == *b.id && *a.product == *b.product;
    }
};

// Product and id are left out because matched rows already agree on them. A further field shown by
// data() must be compared here too, or its change goes unannounced.
bool sameCard(const Quote& a, const Quote& b)
{
    return a.status == b.status && a.insured == b.insured && a.industry == b.industry && a.country == b.country
           && a.created == b.created;
}

// Past this many separate runs of inserted, removed or moved rows the new rows share little with
// the old ones (a new filter, say): one reset costs the view less than that many updates.
constexpr std::size_t kMaxRuns = 128;

struct RowOp {
    // Ranges are inclusive. Each operation's row numbers assume that the ones before it have been
    // applied, so their order must not change.
    enum Kind { Remove, Insert, Move } kind;
    int first;
    int last; // Move: the destination row
};

} // namespace

void QuoteListModel::setQuotes(std::shared_ptr<const std::vector<Quote>> quotes)
{
    if (quotes == m_quotes) return; // a list is never changed in place
    // The current rows point into the old list until they are matched: it stays alive till then.
    const auto old = std::exchange(m_quotes, std::move(quotes));
    applyRows(filteredRows(), false);
}

void QuoteListModel::setFilter(const QuoteFilter& filter)
{
    m_filter = filter;
    applyRows(filteredRows(), true);
}

std::vector<const Quote*> QuoteListModel::filteredRows() const
{
    std::vector<const Quote*> rows;
    if (!m_quotes) return rows;
    rows.reserve(m_quotes->size());
    for (const Quote& quote : *m_quotes)
        if (m_filter.accepts(quote)) rows.push_back(&quote);
    return rows;
}

void QuoteListModel::applyRows(std::vector<const Quote*> next, bool sameList)
{
    const int n = int(next.size());
    // Where each current row goes in next, or -1 when it leaves.
    std::vector<int> target(m_rows.size(), -1);
    std::vector<char> kept(n, 0);
    if (sameList) {
        // Both row sets point into one vector, so the offset from base identifies a quote. With
        // five quotes and next showing quotes 1 and 4, position is {-1, 0, -1, -1, 1}: a current
        // row on quote 4 gets target 1, one on quote 2 gets -1.
        const Quote* base = m_quotes ? m_quotes->data() : nullptr;
        std::vector<int> position(m_quotes ? m_quotes->size() : 0, -1);
        for (int j = 0; j < n; ++j)
            position[next[j] - base] = j;
        for (std::size_t r = 0; r < m_rows.size(); ++r)
            if ((target[r] = position[m_rows[r] - base]) >= 0) kept[target[r]] = 1;
    } else {
        std::unordered_map<RowKey, int, RowKeyHash, RowKeyEqual> index;
        index.reserve(next.size());
        for (int j = 0; j < n; ++j) {
            RowKey key{&next[j]->productCode, &next[j]->id, 0};
            // A second quote with the same product and id fails to insert at repeat 0 and takes
            // repeat 1.
            while (!index.emplace(key, j).second)
                ++key.repeat;
        }
        for (std::size_t r = 0; r < m_rows.size(); ++r) {
            for (RowKey key{&m_rows[r]->productCode, &m_rows[r]->id, 0};; ++key.repeat) {
                const auto it = index.find(key);
                if (it == index.end()) break;
                // A new row already claimed by an earlier old row is passed over for the next
                // repeat, so no two old rows share a target.
                if (kept[it->second]) continue;
                kept[it->second] = 1;
                target[r] = it->second;
                break;
            }
        }
    }

    // Plan the runs first: removals from the end (earlier rows keep their numbers), then inserts
    // and moves from the top, so that row i holds next[i] once step i is done.
    std::vector<RowOp> ops;
    // Targets {0, -1, -1, 1} give one removal of rows 1 to 2. Planning stops once the limit is
    // passed, as a reset will follow anyway.
    for (int r = int(target.size()) - 1; r >= 0 && ops.size() <= kMaxRuns;) {
        if (target[r] >= 0) {
            --r;
            continue;
        }
        const int last = r;
        while (r >= 0 && target[r] < 0)
            --r;
        ops.push_back({RowOp::Remove, r + 1, last});
    }
    // Simulates the rows as the operations would leave them, each held as its index in next.
    std::vector<int> current;
    current.reserve(n);
    for (int t : target)
        if (t >= 0) current.push_back(t);
    // Rows before i are settled, so a kept row is found at or after i and moves upward. With
    // current {2, 0} and row 1 new, step 0 moves row 1 to 0, giving {0, 2}, and step 1 inserts row
    // 1, giving {0, 1, 2}.
    for (int i = 0; i < n && ops.size() <= kMaxRuns;) {
        if (i < int(current.size()) && current[i] == i) {
            ++i;
        } else if (kept[i]) {
            const int from = int(std::find(current.begin() + i, current.end(), i) - current.begin());
            current.erase(current.begin() + from);
            current.insert(current.begin() + i, i);
            ops.push_back({RowOp::Move, from, i});
            ++i;
        } else {
            int j = i;
            while (j < n && !kept[j])
                ++j;
            std::vector<int> added(j - i);
            std::iota(added.begin(), added.end(), i);
            current.insert(current.begin() + i, added.begin(), added.end());
            ops.push_back({RowOp::Insert, i, j - 1});
            i = j;
        }
    }

    // m_rows is still untouched here, so the plan can be dropped. A reset makes the view read
    // everything again, so no dataChanged is needed.
    if (ops.size() > kMaxRuns) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        return;
    }
    for (const RowOp& op : ops) {
        switch (op.kind) {
        case RowOp::Remove:
            beginRemoveRows({}, op.first, op.last);
            m_rows.erase(m_rows.begin() + op.first, m_rows.begin() + op.last + 1);
            endRemoveRows();
            break;
        case RowOp::Insert:
            beginInsertRows({}, op.first, op.last);
            // The same numbers index next, because an inserted run lands directly at its final
            // rows.
            m_rows.insert(m_rows.begin() + op.first, next.begin() + op.first, next.begin() + op.last + 1);
            endInsertRows();
            break;
        case RowOp::Move: {
            // Qt takes the destination as the row to insert before. For an upward move that equals
            // the final row; a downward one would need one more.
            beginMoveRows({}, op.first, op.first, {}, op.last);
            const Quote* moved = m_rows[op.first];
            m_rows.erase(m_rows.begin() + op.first);
            m_rows.insert(m_rows.begin() + op.last, moved);
            endMoveRows();
            break;
        }
        }
    }
    // Every row is now where next has it; those whose card reads differently say so.
    std::vector<char> changed(n, 0);
    // Inserted rows already hold next's pointer, as do all rows after a filter change, so just
    // rows matched across two lists are compared.
    for (int i = 0; i < n; ++i)
        changed[i] = m_rows[i] != next[i] && !sameCard(*m_rows[i], *next[i]);
    // Needed even when no card changed: kept rows may still point into the old list, which
    // setQuotes is about to release.
    m_rows = std::move(next);
    for (int i = 0; i < n;) {
        if (!changed[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && changed[j])
            ++j;
        Q_EMIT dataChanged(index(i), index(j - 1));
        i = j;
    }
}

// The pointer is good until the list is replaced.
const Quote* QuoteListModel::quoteAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size())) return nullptr;
    return m_rows[row];
}

int QuoteListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QuoteListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, for which quoteAt returns null.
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
    // This is the mapped status, whereas the filter compares the raw code.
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
