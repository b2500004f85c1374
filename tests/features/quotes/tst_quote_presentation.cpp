// What the quote screens make of the records: amounts, titles, dates, the dashboard's counters,
// each option's table cells and slip button, the list's filter, and the slip page's address.

#include "core/json/json_reader.h"
#include "features/quotes/presentation/quote_detail_screen_state.h"
#include "features/quotes/presentation/slip_viewer_screen_state.h"
#include "features/quotes/providers/all_quotes_view.h"
#include "features/quotes/providers/quote_list_model.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace tarnwell;
using namespace tarnwell::testing;
using quotes::Json;
using quotes::Quote;
using quotes::QuoteOption;

namespace {
// Builds an option from a JSON literal, so a test row can state just the fields it cares about.
// The second argument stays empty, and pricingRows() expects the underwriter name "Unknown" for
// options built this way.
QuoteOption option(const QString& json)
{
    return QuoteOption::fromJson(Json::parse(json.toStdString()), {});
}

// Sets only the four fields named here; the rest of the record, its created date included, keeps
// its default. The status comes first because it is the one argument without a default, which lets
// the counter tests write quote(2).
Quote quote(std::int64_t status, const QString& insured = {}, const QString& id = QStringLiteral("Q-1"),
            const QString& product = QStringLiteral("cy"))
{
    Quote q;
    q.id = id;
    q.insured = insured;
    q.status = status;
    q.productCode = product;
    return q;
}
// "cy/a:2 pi/b:4": quote a of product cy with status 2, then quote b of product pi with status 4.
std::shared_ptr<const std::vector<Quote>> quoteList(const QString& layout)
{
    auto list = std::make_shared<std::vector<Quote>>();
    // SkipEmptyParts makes an empty layout an empty list; without it, "" would yield one empty
    // item and so one bogus quote.
    for (const QString& item : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto slash = item.indexOf(QLatin1Char('/'));
        const auto colon = item.indexOf(QLatin1Char(':'));
        // For "cy/a:2" the slash is at 2 and the colon at 4, so mid(3, 1) gives "a".
        const QString id = item.mid(slash + 1, colon - slash - 1);
        // The insured name is derived from the id, so a quote that appears in two layouts with the
        // same product and id can differ in its status alone. The changed-row counts rely on that.
        list->push_back(quote(item.mid(colon + 1).toLongLong(), QStringLiteral("Insured ") + id, id, item.left(slash)));
    }
    return list;
}

// Product and id together identify a row, since one id may occur under two products. The key is
// read through the model's roles, so it shows what a view would see at that row.
QString rowKey(const QAbstractItemModel& model, int row)
{
    const QModelIndex index = model.index(row, 0);
    return index.data(quotes::QuoteListModel::ProductCodeRole).toString() + QLatin1Char('/')
           + index.data(quotes::QuoteListModel::IdRole).toString();
}

// Rows the model announced through one of its row signals, over all emissions.
int announcedRows(const QSignalSpy& spy)
{
    // Sums rows rather than emissions, so a test does not depend on how the model groups them:
    // rows 1 and 3 removed separately count 2, as does one removal of rows 1 to 2. Both ends of a
    // range are inclusive, hence the + 1.
    int rows = 0;
    for (const auto& args : spy) {
        // The type of the second argument tells the signals apart. dataChanged carries two model
        // indexes first, while the inserted, removed and moved signals carry a parent index and
        // then integer first and last rows.
        if (args.at(1).metaType() == QMetaType::fromType<QModelIndex>())
            rows += args.at(1).toModelIndex().row() - args.at(0).toModelIndex().row() + 1; // dataChanged
        else
            rows += args.at(2).toInt() - args.at(1).toInt() + 1; // parent, first, last
    }
    return rows;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data slot once per row of
// that table. Q_OBJECT in a .cpp file needs the .moc include at the end, or the class's
// meta-object code is never compiled in.
class QuotePresentationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test.
    void initTestCase() { LogCapture::install(); }

    void formatCurrency_data()
    {
        QTest::addColumn<QString>("json"); // "none" for no value
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << "none"
                              << "N/A";
        QTest::newRow("null") << "null"
                              << "N/A";
        // Thousands separators and the M suffix depend on size: 500 stays plain, 1000 gains a
        // comma, and from a million on the amount is given in millions.
        QTest::newRow("below a thousand") << "500"
                                          << "$500";
        QTest::newRow("zero") << "0"
                              << "$0";
        // A negative amount is below a thousand, so it gets no separator, and the sign follows the
        // dollar sign.
        QTest::newRow("negative") << "-2500"
                                  << "$-2500";
        QTest::newRow("exactly a thousand") << "1000"
                                            << "$1,000";
        QTest::newRow("thousands") << "250000"
                                   << "$250,000";
        // The unit is chosen from the exact amount before any rounding, so one dollar short of a
        // million does not become $1M.
        QTest::newRow("just below a million") << "999999"
                                              << "$999,999";
        QTest::newRow("whole millions") << "2000000"
                                        << "$2M";
        QTest::newRow("half millions") << "2500000"
                                       << "$2.5M";
        // 1.25 is a tie and goes up to 1.3; rounding half to even would give 1.2.
        QTest::newRow("rounded to one decimal") << "1250000"
                                                << "$1.3M";
        // 1.96 rounds to 2.0 and keeps its decimal, whereas 2000000 above is shown as $2M. The
        // decimal is dropped for an amount that is itself a whole number of millions, not for one
        // that merely rounds to it.
        QTest::newRow("rounds up to a whole") << "1960000"
                                              << "$2.0M";
        QTest::newRow("digits as text") << R"("750000")"
                                        << "$750,000";
        // A value that is there but is no integer gives $0; N/A is kept for a missing or null one.
        // The two rows below hold the same line for a fraction and a boolean.
        QTest::newRow("text that is no integer") << R"("about a million")"
                                                 << "$0";
        QTest::newRow("fraction counts as zero") << "750000.5"
                                                 << "$0";
        QTest::newRow("boolean counts as zero") << "true"
                                                << "$0";
    }
    void formatCurrency()
    {
        QFETCH(QString, json);
        QFETCH(QString, shown);
        // "none" is not valid JSON, so it must be caught before the parse. It stands for both
        // forms of absence, a null pointer and an empty optional, which have to read the same.
        if (json == QLatin1String("none")) {
            QCOMPARE(quotes::_formatCurrency(nullptr), shown);
            QCOMPARE(quotes::_formatCurrency(std::optional<std::int64_t>()), shown);
            return;
        }
        const Json value = Json::parse(json.toStdString());
        QCOMPARE(quotes::_formatCurrency(&value), shown);
    }

    // The insured name wins when there is one. Otherwise the title uses the first eight characters
    // of the id, or the whole id when it is shorter, as with Q-7.
    void cardTitles_data()
    {
        QTest::addColumn<QString>("insured");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::newRow("insured name") << "Harbour Freight"
                                      << "Q-000001"
                                      << "Harbour Freight";
        QTest::newRow("36-character id") << ""
                                         << "3f2b9c1e-0d4a-4c3b-9e8f-1a2b3c4d5e6f"
                                         << "Quote #3f2b9c1e";
        QTest::newRow("3-character id") << ""
                                        << "Q-7"
                                        << "Quote #Q-7";
    }
    void cardTitles()
    {
        QFETCH(QString, insured);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QCOMPARE(quotes::quoteTitle(insured, id), title);
    }

    void createdDates_data()
    {
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<QString>("text");
        QTest::newRow("day without a leading zero") << QDateTime(QDate(2026, 3, 5), QTime(9, 30)) << "Mar 5, 2026";
        QTest::newRow("late in the day stays that day")
            << QDateTime(QDate(2026, 12, 31), QTime(23, 59)) << "Dec 31, 2026";
    }
    void createdDates()
    {
        QFETCH(QDateTime, created);
        QFETCH(QString, text);
        // A default-constructed QLocale copies the current default, so this has to come before
        // setDefault().
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // the month stays English
        QCOMPARE(quotes::createdText(created), text);
        QLocale::setDefault(previous);
    }

    // The expected day is always the one written in the text, whatever offset follows it.
    void createdDatesAsWritten_data()
    {
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("text");
        QTest::newRow("late UTC evening stays that day") << "2026-12-03T23:30:00Z"
                                                         << "Dec 3, 2026";
        QTest::newRow("offset kept") << "2026-12-31T23:30:00-05:00"
                                     << "Dec 31, 2026";
        QTest::newRow("no offset") << "2026-07-04T00:15:00"
                                   << "Jul 4, 2026";
    }
    void createdDatesAsWritten()
    {
        QFETCH(QString, created);
        QFETCH(QString, text);
        // Far from UTC, so a conversion to local time would change the day.
        const QByteArray previous = qgetenv("TZ");
        // Auckland is 13 hours ahead of UTC in December, so 2026-12-03T23:30Z would be 12:30 on
        // Dec 4 there, and the -05:00 row would land on Jan 1, 2027.
        qputenv("TZ", "Pacific/Auckland");
        const Json record{{"id", "Q-1"}, {"created", created.toStdString()}};
        // The text is kept in a variable so that the zone can be put back before the comparison,
        // because a failing QCOMPARE returns from the function at once. qgetenv() gives a null
        // array for an unset variable, which is why restoring may mean unsetting.
        const QString shown = quotes::createdText(Quote::fromListJson(record, QStringLiteral("cyber")).created);
        if (previous.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        QCOMPARE(shown, text);
    }

    void dashboardCounters()
    {
        // Four quotes, yet the three counters add up to three: a status may belong to no counter.
        const std::vector<Quote> list{quote(2), quote(4), quote(4), quote(8)};
        const auto counts = quotes::countQuotes(list);
        QCOMPARE(counts.quoted, 1);
        QCOMPARE(counts.pendingReview, 2);
        QCOMPARE(counts.bound, 0);
        // Only a count of one takes the singular; zero is plural.
        QCOMPARE(quotes::quoteCountText(counts.quoted), QStringLiteral("1 quote"));
        QCOMPARE(quotes::quoteCountText(counts.pendingReview), QStringLiteral("2 quotes"));
        QCOMPARE(quotes::quoteCountText(counts.bound), QStringLiteral("0 quotes"));

        // One quote for each status from 1 to 9 plus the stray code 42. The counters below total 5
        // of the 10, so the remaining statuses must not leak into any of them.
        const std::vector<Quote> everyStatus{quote(1), quote(2), quote(3), quote(4), quote(5),
                                             quote(6), quote(7), quote(8), quote(9), quote(42)};
        const auto all = quotes::countQuotes(everyStatus);
        QCOMPARE(all.quoted, 1);
        QCOMPARE(all.pendingReview, 3); // 3, 4 and 6
        QCOMPARE(all.bound, 1);
    }

    void pricingRows_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("slipButton");
        QTest::addColumn<QStringList>("cells"); // per option: "-" when empty, else limit|premium|deductible
        // The digit at the end of a key is the option's number. Options 2 and 3 have no keys here
        // and come out as "-", but their cells still exist.
        QTest::newRow("priced option") << R"({"limit1":1000000,"premium1":4250,"deductible1":5000,"status":2})"
                                       << "SEE QUOTE SLIP" << QStringList{"$1M|$4,250|$5,000", "-", "-"};
        // Status 3 offers its button without any premium, whereas the status 2 rows show one only
        // with a premium above zero. A limit alone is enough for the cell to be present.
        QTest::newRow("VRI without premiums") << R"({"limit1":1000000,"status":3})"
                                              << "SEE VRI" << QStringList{"$1M|n/a|", "-", "-"};
        // A premium of 0 is treated like a missing one: the cell shows n/a and the button text is
        // empty.
        QTest::newRow("zero premium has no slip") << R"({"limit1":500000,"premium1":0,"status":2})"
                                                  << "" << QStringList{"$500,000|n/a|", "-", "-"};
        // A deductible of 0 is shown as an empty text, not as $0. Status 4 gives no button even
        // though the option has a premium.
        QTest::newRow("second option only") << R"({"limit2":2000000,"premium2":900,"deductible2":0,"status":4})"
                                            << "" << QStringList{"-", "$2M|$900|", "-"};
        // hide_deductible blanks the deductible of each option but leaves limits, premiums and the
        // button alone.
        QTest::newRow("hidden deductibles")
            << R"({"limit1":1000000,"premium1":100,"deductible1":5000,"limit2":2000000,"premium2":200,
                  "deductible2":10000,"hide_deductible":true,"status":2})"
            << "SEE QUOTE SLIP" << QStringList{"$1M|$100|", "$2M|$200|", "-"};
        QTest::newRow("declined option keeps its limits") << R"({"limit1":1000000,"limit3":5000000,"status":5})"
                                                          << "" << QStringList{"$1M|n/a|", "-", "$5M|n/a|"};
    }
    void pricingRows()
    {
        QFETCH(QString, json);
        QFETCH(QString, slipButton);
        QFETCH(QStringList, cells);
        const QVariantMap row = quotes::pricingRow(option(json));
        QCOMPARE(row.value("slipButton").toString(), slipButton);
        QCOMPARE(row.value("underwriterName").toString(), QStringLiteral("Unknown"));
        const QVariantList shown = row.value("cells").toList();
        // Checked before the loop because shown[n] is indexed without a bounds check; a failure
        // here returns first.
        QCOMPARE(shown.size(), 3);
        for (int n = 0; n < 3; ++n) {
            const QVariantMap cell = shown[n].toMap();
            // Folds a cell into one string, so a failure shows all three texts together. An absent
            // cell becomes "-" whatever its other values hold.
            const QString text = cell.value("present").toBool()
                                     ? cell.value("limit").toString() + "|" + cell.value("premium").toString() + "|"
                                           + cell.value("deductible").toString()
                                     : QStringLiteral("-");
            QCOMPARE(text, cells[n]);
        }
    }

    void listFilter()
    {
        std::vector<Quote> list{quote(2, "Harbour Freight", "Q-000001", "cy"), quote(7, "", "Q-000002", "pi"),
                                quote(2, "Northgate Dental", "Q-000003", "pi")};
        quotes::QuoteListModel model;
        model.setQuotes(std::make_shared<const std::vector<Quote>>(list));
        QCOMPARE(model.rowCount(), 3);

        // Reads through quoteAt(), so the ids are those of the filtered rows in their shown order.
        const auto ids = [&] {
            QStringList out;
            for (int i = 0; i < model.rowCount(); ++i)
                out << model.quoteAt(i)->id;
            return out;
        };
        // A filter holds a status, a product code and a search text, and a quote must satisfy all
        // that are set. -1 stands for any status, and an empty text leaves that part open.
        model.setFilter({2, {}, {}});
        QCOMPARE(ids(), (QStringList{"Q-000001", "Q-000003"}));
        model.setFilter({2, QStringLiteral("pi"), {}});
        QCOMPARE(ids(), (QStringList{"Q-000003"}));
        // The search text is trimmed and compared without regard to case, so "  harbour " finds
        // Harbour Freight.
        model.setFilter({-1, {}, QStringLiteral("  harbour ")});
        QCOMPARE(ids(), (QStringList{"Q-000001"}));
        // This quote has no insured name, so the search has to reach it by its number.
        model.setFilter({-1, {}, QStringLiteral("000002")});
        QCOMPARE(ids(), (QStringList{"Q-000002"}));
        // Row 0 is the first row that passes the filter, although this quote is second in the full
        // list.
        QCOMPARE(model.data(model.index(0), quotes::QuoteListModel::TitleRole).toString(),
                 QStringLiteral("Quote #Q-000002"));
        // A default filter must let everything through again, in the original order.
        model.setFilter({});
        QCOMPARE(ids(), (QStringList{"Q-000001", "Q-000002", "Q-000003"}));
    }

    void refreshAppliesDifferences_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // -1 shows every status. The four numbers after it count rows, not signals.
        QTest::addColumn<int>("statusFilter");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");
        QTest::newRow("a status change updates its row only") << "cy/a:2 cy/b:2 cy/c:4"
                                                              << "cy/a:2 cy/b:6 cy/c:4" << -1 << 0 << 0 << 0 << 1;
        QTest::newRow("an unchanged list announces nothing") << "cy/a:2 cy/b:2"
                                                             << "cy/a:2 cy/b:2" << -1 << 0 << 0 << 0 << 0;
        QTest::newRow("a new quote on top is inserted") << "cy/a:2 cy/b:2"
                                                        << "pi/n:1 cy/a:2 cy/b:2" << -1 << 1 << 0 << 0 << 0;
        QTest::newRow("a quote gone from the middle is removed") << "cy/a:2 cy/b:2 cy/c:4"
                                                                 << "cy/a:2 cy/c:4" << -1 << 0 << 1 << 0 << 0;
        // n and e are inserted, b is removed and a goes from 2 to 3; c and d shift position only
        // because of their neighbours, which must not count as moves.
        QTest::newRow("inserted, removed and changed at once")
            << "cy/a:2 cy/b:2 cy/c:4 cy/d:5"
            << "cy/n:1 cy/a:3 cy/c:4 cy/e:1 cy/d:5" << -1 << 2 << 1 << 0 << 1;
        // Moving c above a and b must be announced as one moved row, not as a and b moving down,
        // nor as a removal and an insertion.
        QTest::newRow("a quote that moves up is moved") << "cy/a:2 cy/b:2 cy/c:4"
                                                        << "cy/c:4 cy/a:2 cy/b:2" << -1 << 0 << 0 << 1 << 0;
        // Matching by id alone would confuse these two rows; only the pi one changes.
        QTest::newRow("one id in two products stays two rows") << "cy/a:2 pi/a:3"
                                                               << "cy/a:2 pi/a:6" << -1 << 0 << 0 << 0 << 1;
        QTest::newRow("the first load inserts every row") << ""
                                                          << "cy/a:2 cy/b:2" << -1 << 2 << 0 << 0 << 0;
        // With status 2 shown, the rows go from a, b, c to a, c, d. So b counts as removed and d
        // as inserted, and neither as changed, though both only changed status.
        QTest::newRow("under a filter, a quote leaving it is removed")
            << "cy/a:2 cy/b:2 cy/c:2 cy/d:4"
            << "cy/a:2 cy/b:6 cy/c:2 cy/d:2" << 2 << 1 << 1 << 0 << 0;
    }
    // A background refresh must leave the view where it is: no reset, and every card still
    // shown keeps its row identity (the delegate under the pointer stays).
    void refreshAppliesDifferences()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, statusFilter);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        QFETCH(int, changed);
        quotes::QuoteListModel model;
        // Listens to the model from here on and reports inconsistent row signals or indexes as
        // test failures, so it has to exist before the model is filled.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Set before the first load, so both the load and the refresh run under the filter.
        model.setFilter({statusFilter, {}, {}});
        model.setQuotes(quoteList(before));
        // Persistent indexes follow their rows through inserts, removals and moves. The key of
        // each is stored next to it, because the row number may change and a removed row can no
        // longer be asked.
        QList<QPersistentModelIndex> held;
        QStringList heldKeys;
        for (int row = 0; row < model.rowCount(); ++row) {
            held << QPersistentModelIndex(model.index(row));
            heldKeys << rowKey(model, row);
        }

        // The spies start after the first load, so they record the refresh alone.
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy insertedRows(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removedRows(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy movedRows(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changedRows(&model, &QAbstractItemModel::dataChanged);
        const auto next = quoteList(after);
        model.setQuotes(next);

        QCOMPARE(resets.count(), 0);
        QCOMPARE(announcedRows(insertedRows), inserted);
        QCOMPARE(announcedRows(removedRows), removed);
        QCOMPARE(announcedRows(movedRows), moved);
        QCOMPARE(announcedRows(changedRows), changed);
        // The expected rows are worked out from the new list itself, with the same status rule,
        // rather than from anything the model reports.
        QStringList expected, shown;
        for (const Quote& q : *next) {
            if (statusFilter >= 0 && q.status != statusFilter) continue;
            expected << q.productCode + QLatin1Char('/') + q.id;
            shown << quotes::QuoteStatus::label(quotes::QuoteStatus::fromCode(q.status));
        }
        QStringList keys, labels;
        for (int row = 0; row < model.rowCount(); ++row) {
            keys << rowKey(model, row);
            labels << model.index(row).data(quotes::QuoteListModel::StatusLabelRole).toString();
        }
        QCOMPARE(keys, expected);
        QCOMPARE(labels, shown);
        // A held index must survive exactly when its quote is still shown. It must also still lead
        // to that quote: when c moves to the top, its index goes from row 2 to row 0 and has to
        // read cy/c there.
        for (int i = 0; i < held.size(); ++i) {
            QCOMPARE(held[i].isValid(), expected.contains(heldKeys[i]));
            if (held[i].isValid()) QCOMPARE(rowKey(model, held[i].row()), heldKeys[i]);
        }
    }

    void filterChangesKeepTheRowsTheyShare()
    {
        quotes::QuoteListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setQuotes(quoteList(QStringLiteral("cy/a:2 cy/b:4 cy/c:2 cy/d:4")));
        // Follows quote c across both filter changes below; its row number shows whether the
        // neighbours were really taken out and put back around it.
        const QPersistentModelIndex c(model.index(2));
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy removedRows(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertedRows(&model, &QAbstractItemModel::rowsInserted);
        // Takes out b and d, which are not adjacent. Only b lies above c, so c moves from row 2 to
        // row 1, and clearing the filter brings it back to 2.
        model.setFilter({2, {}, {}});
        QCOMPARE(announcedRows(removedRows), 2);
        QCOMPARE(c.row(), 1);
        model.setFilter({});
        QCOMPARE(announcedRows(insertedRows), 2);
        QCOMPARE(c.row(), 2);
        QCOMPARE(resets.count(), 0);
    }

    void slipHost_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("host");
        // The path of the base URL is dropped and the scheme kept.
        QTest::newRow("no port, a path") << "https://uw.example.com/api/v1"
                                         << "https://uw.example.com";
        QTest::newRow("explicit 8443") << "https://uw.example.com:8443/api/v1"
                                       << "https://uw.example.com:8443";
        QTest::newRow("explicit 443") << "https://uw.example.com:443/api/v1"
                                      << "https://uw.example.com";
        QTest::newRow("explicit 80") << "http://uw.example.com:80/api"
                                     << "http://uw.example.com";
        // 80 and 443 are left out by number, without checking that the port is the default of the
        // scheme; other ports, such as 8443, stay.
        QTest::newRow("80 over https is still dropped") << "https://uw.example.com:80/api"
                                                        << "https://uw.example.com";
    }
    void slipHost()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, host);
        QCOMPARE(quotes::slipHostUrl(QUrl(baseUrl)), host);
    }

    void slipAddressOrderAndEncoding()
    {
        // The id and the token are picked for their awkward characters. A slash in the id must
        // become %2F to stay within one path segment, and a plus in the token must become %2B,
        // since many query decoders read a bare plus as a space.
        const QUrl address = quotes::slipAddress(QStringLiteral("https://uw.example.com"), QStringLiteral("Q 1/2"), 0,
                                                 QStringLiteral("es"), QStringLiteral("a.b+c=="));
        // FullyEncoded is needed here because the default form of toString() would turn %20 back
        // into a space. The whole string is compared, which also pins the order u, sliplang, jwt.
        QCOMPARE(address.toString(QUrl::FullyEncoded),
                 QStringLiteral("https://uw.example.com/product/slip/Q%201%2F2?u=0&sliplang=es&jwt=a.b%2Bc%3D%3D"));
        // Decoding must give back the token unchanged.
        QCOMPARE(QUrlQuery(address).queryItemValue("jwt", QUrl::FullyDecoded), QStringLiteral("a.b+c=="));
        // The text meant for logs loses both the token's key and its value but keeps the other
        // parameters.
        const QString logged = quotes::withoutToken(address);
        QVERIFY(!logged.contains("jwt"));
        QVERIFY(!logged.contains("a.b"));
        QVERIFY(logged.contains("sliplang=es"));
    }

    void slipLanguages_data()
    {
        QTest::addColumn<QString>("result"); // "absent" for no result key
        QTest::addColumn<QStringList>("languages");
        // No result and a null result both offer English and Spanish, while a value that is not a
        // list, as in the last row, falls back to English alone.
        QTest::newRow("absent") << "absent" << QStringList{"en", "es"};
        QTest::newRow("null") << "null" << QStringList{"en", "es"};
        QTest::newRow("a list") << R"(["es","fr"])" << QStringList{"es", "fr"};
        QTest::newRow("English only") << R"(["en"])" << QStringList{"en"};
        // Entries that are not text are converted, not skipped, and the order of the list is kept.
        QTest::newRow("numbers as text") << R"([1, "en"])" << QStringList{"1", "en"};
        QTest::newRow("something else") << R"("en,es")" << QStringList{"en"};
    }
    void slipLanguages()
    {
        QFETCH(QString, result);
        QFETCH(QStringList, languages);
        // "absent" is not JSON and maps to a null pointer, which is a different input from the
        // parsed null of the next row.
        if (result == QLatin1String("absent")) {
            QCOMPARE(quotes::slipLanguagesFrom(nullptr), languages);
            return;
        }
        const Json value = Json::parse(result.toStdString());
        QCOMPARE(quotes::slipLanguagesFrom(&value), languages);
    }
};

// Nothing here opens a window, so a QCoreApplication is enough.
TARNWELL_TEST_MAIN(QuotePresentationTest, QCoreApplication)
#include "tst_quote_presentation.moc"
