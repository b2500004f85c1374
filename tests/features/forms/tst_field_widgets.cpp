// What the field controls show and report for the values the renderer hands them: filters, money
// and date texts, slider bounds, multi-select values, option and country matching, addresses and
// yes/no selections.

#include "features/forms/presentation/field_widgets.h"
#include "log_capture.h"

#include <QLoggingCategory>
#include <QTest>

// Lets a test table hold std::optional<QString>, which the multi-select rows use for an answer
// that may be removed. The macro belongs at global scope, outside the namespaces below.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace tarnwell::forms;
using tarnwell::testing::LogCapture;

namespace {
// A JSON null as it reaches a control: a valid QVariant that holds nullptr. It is not the same as
// a default QVariant(), which holds nothing, and the yes/no rows cover both.
const QVariant null = QVariant::fromValue(nullptr);

// Builds choices from keys alone, with a title that follows from the key: "b" gets "Title B". An
// empty key still gives an option, which dropdownLists() uses.
std::vector<ChoiceOption> options(const QStringList& keys)
{
    std::vector<ChoiceOption> out;
    for (const QString& key : keys)
        out.push_back({key, QStringLiteral("Title ") + key.toUpper(), QString()});
    return out;
}

// The order is part of the fixture, since the tests expect positions: France is at 6 and Japan at
// 9. There are twelve entries, two more than an empty search returns, and the last one has no
// currency.
std::vector<CountryChoice> countries()
{
    return {
        {"AR", "Argentina", "ARS"}, {"AU", "Australia", "AUD"},      {"BR", "Brazil", "BRL"},
        {"CA", "Canada", "CAD"},    {"DE", "Germany", "EUR"},        {"ES", "Spain", "EUR"},
        {"FR", "France", "EUR"},    {"GB", "United Kingdom", "GBP"}, {"IT", "Italy", "EUR"},
        {"JP", "Japan", "JPY"},     {"MX", "Mexico", "MXN"},         {"AQ", "Antarctica", ""},
    };
}

// Turns positions from a search back into codes, so that expected results stay readable. The
// positions must come from a search over countries(), as they are used as indexes without a check.
QStringList codes(const std::vector<int>& indices)
{
    const auto all = countries();
    QStringList out;
    for (int i : indices)
        out << all[i].code;
    return out;
}

// Maps a null pointer to "no value" and any other text to a set value, so that a removed answer
// can be written as opt(nullptr) in a table.
std::optional<QString> opt(const char* text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}
} // namespace

// Most tests here call plain functions with a value and compare what a control would show or
// report. A few use FieldLogic, which takes and returns simple values: where groupAmount() gives
// no result, for example, groupedCursor() gives -1. The tests that read the log clear the capture
// first, as it is shared by the whole run.
class FieldWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Debug output is switched on for the tarnwell categories before the first test, so a
        // default filter cannot hide lines that later tests look for.
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwell.*.debug=true"));
        LogCapture::install();
    }

    // The space after the symbol is part of the result, so the amount can be added directly.
    // Dollar, euro and pound have a sign of their own, and the other codes tested are shown as
    // they were given.
    void currencySymbols_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("dollar") << "USD"
                                << "$ ";
        QTest::newRow("euro") << "EUR"
                              << "€ ";
        QTest::newRow("pound") << "GBP"
                               << "£ ";
        QTest::newRow("any other code shows itself") << "CHF"
                                                     << "CHF ";
        // Only the exact code is recognised, so "usd" falls through to the general case and is
        // shown in lower case.
        QTest::newRow("codes are case-sensitive") << "usd"
                                                  << "usd ";
    }
    void currencySymbols()
    {
        QFETCH(QString, code);
        QFETCH(QString, symbol);
        QCOMPARE(_getCurrencySymbol(code), symbol);
    }

    // Each typed text goes through two filters. The number filter keeps digits only, and the money
    // filter also keeps commas and points.
    void inputFilters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("money");
        QTest::newRow("a letter is dropped") << "12a"
                                             << "12"
                                             << "12";
        QTest::newRow("pasted thousands") << "1,000"
                                          << "1000"
                                          << "1,000";
        // The sign and the exponent mark are removed and the remaining digits close up. "-1e5"
        // therefore becomes 15, not a negative or a large number.
        QTest::newRow("sign and exponent") << "-1e5"
                                           << "15"
                                           << "15";
        // The number filter drops the decimal point as well, so the cents run into the amount and
        // 1,250,000.50 becomes 125000050.
        QTest::newRow("currency sign and spaces") << "$ 1,250,000.50"
                                                  << "125000050"
                                                  << "1,250,000.50";
        // The filter looks at single characters and does not judge the whole text. Refusing a text
        // like "1..2,,3" is left to groupAmount().
        QTest::newRow("several points stay") << "1..2,,3"
                                             << "123"
                                             << "1..2,,3";
        // Only the digits 0 to 9 count. QChar::isDigit() would accept the Arabic-Indic digits too,
        // so it cannot replace the filter's own check.
        QTest::newRow("digits of other scripts") << "١٢3"
                                                 << "3"
                                                 << "3";
    }
    void inputFilters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, number);
        QFETCH(QString, money);
        QCOMPARE(digitsOnly(typed), number);
        QCOMPARE(moneyCharacters(typed), money);
    }

    // When a filter removes characters in front of the cursor, the cursor has to move back by as
    // many places, or typing would go on at the wrong spot.
    void filteredCursorStaysAfterTheKeptCharacters()
    {
        FieldLogic logic;
        // "1,0|00" pasted into a number field: the cursor was after "1,0" and stays after "10".
        QCOMPARE(logic.filteredCursor(QStringLiteral("1,000"), 3, false), 2);
        // The last argument selects the money filter. It keeps the comma, so nothing before the
        // cursor is lost and it stays at 3.
        QCOMPARE(logic.filteredCursor(QStringLiteral("1,000"), 3, true), 3);
        // A cursor beyond the end of the text is brought back to the end, here 2.
        QCOMPARE(logic.filteredCursor(QStringLiteral("12"), 99, false), 2);
    }

    // The money field's text after an edit, with the cursor as "|": grouped, or refused (none).
    void groupedAmounts_data()
    {
        // "edited" is the text straight after the user's change. In "shown", an empty string means
        // the edit is refused, while "|" alone means an accepted empty field.
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("shown");
        QTest::newRow("millions") << "1250000|"
                                  << "1,250,000|";
        QTest::newRow("below a thousand") << "999|"
                                          << "999|";
        // Grouping stops at the decimal point: the four digits after it get no comma.
        QTest::newRow("decimals are not grouped") << "1234.5678|"
                                                  << "1,234.5678|";
        // The commas already in the text are ignored and set afresh, so "12,3456" is read as
        // 123456 and shown as "123,456".
        QTest::newRow("a typed comma in the wrong place is regrouped") << "12,3456|"
                                                                       << "123,456|";
        QTest::newRow("a trailing comma goes") << "1,|"
                                               << "1|";
        // The cursor keeps its place by the digits in front of it, not by its index. Three digits
        // stand before it in "1,29|34", and three stand before it in "12,9|34" too.
        QTest::newRow("a digit typed inside") << "1,29|34"
                                              << "12,9|34";
        // One digit precedes the cursor both before and after. The comma behind it disappears
        // because the remaining digits are 150000, grouped as "150,000".
        QTest::newRow("a digit deleted inside") << "1,|50,000"
                                                << "1|50,000";
        // A point without digits is accepted, since it is the first step in typing an amount such
        // as ".5".
        QTest::newRow("a lone point") << ".|"
                                      << ".|";
        QTest::newRow("a point typed inside") << "1,234.|5"
                                              << "1,234.|5";
        // The dollar sign is dropped before grouping. The cursor moves from 4 to 3 and so still
        // stands after the "0".
        QTest::newRow("other characters are dropped") << "$1,0|00"
                                                      << "1,0|00";
        // A second point makes the text unreadable as one amount. The edit is refused as a whole
        // instead of being repaired by a guess.
        QTest::newRow("two points") << "1..|2"
                                    << "";
        // A doubled comma is refused, unlike a single misplaced one, which is simply regrouped.
        QTest::newRow("two commas in a row") << "1,,|2"
                                             << "";
        // Commas separate thousands, so one after the decimal point cannot belong to an amount.
        QTest::newRow("a comma after the point") << "1.5,|0"
                                                 << "";
        QTest::newRow("a pasted non-amount") << "1..2,,3|"
                                             << "";
        QTest::newRow("empty") << "|"
                               << "|";
    }
    void groupedAmounts()
    {
        QFETCH(QString, edited);
        QFETCH(QString, shown);
        QString text = edited;
        // The bar in the test text marks the cursor. Its index is taken first and the bar is
        // removed next, which leaves the text the field would hold.
        const int cursor = static_cast<int>(text.indexOf(QLatin1Char('|')));
        text.remove(cursor, 1);
        const auto grouped = groupAmount(text, cursor);
        if (shown.isEmpty()) {
            QVERIFY(!grouped);
            // The refusal has to be visible through FieldLogic as well, where -1 takes the place
            // of a missing result.
            QCOMPARE(FieldLogic().groupedCursor(text, cursor), -1);
            return;
        }
        QVERIFY(grouped);
        // The bar is put back at the returned cursor, so one comparison covers both the text and
        // the cursor position.
        QString withCursor = grouped->text;
        withCursor.insert(grouped->cursor, QLatin1Char('|'));
        QCOMPARE(withCursor, shown);
        // Grouping may change only how the amount looks. The value read from the grouped text must
        // equal the value read from the filtered edit.
        QCOMPARE(moneyAmount(grouped->text), moneyAmount(moneyCharacters(text)));
    }

    // The same day, 1 February 2027, is written in several ways. The locale matters for the short
    // forms, and the other forms are read under a locale that does not write dates that way.
    void typedDays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDate>("day");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
        const QLocale de(QLocale::German, QLocale::Germany);
        QTest::newRow("ISO") << "2027-02-01" << uk << QDate(2027, 2, 1);
        QTest::newRow("ISO date-time") << "2027-02-01T10:00:00Z" << uk << QDate(2027, 2, 1);
        // English month names are accepted under a German locale, so a date in the display format
        // can be read back anywhere.
        QTest::newRow("short month name") << "Feb 1, 2027" << de << QDate(2027, 2, 1);
        QTest::newRow("long month name") << "February 1, 2027" << de << QDate(2027, 2, 1);
        QTest::newRow("blanks around") << "  Feb 1,  2027 " << uk << QDate(2027, 2, 1);
        // The month comes first in the US form, and the year 27 is taken as 2027, not 1927.
        QTest::newRow("US short form, two-digit year") << "2/1/27" << us << QDate(2027, 2, 1);
        // The UK form puts the day first: "01/02/2027" is 1 February. Under the US order the same
        // text would be 2 January.
        QTest::newRow("UK short form") << "01/02/2027" << uk << QDate(2027, 2, 1);
        QTest::newRow("German short form") << "01.02.27" << de << QDate(2027, 2, 1);
        // 30 February is refused and not carried over into March.
        QTest::newRow("no such day") << "2027-02-30" << uk << QDate();
        QTest::newRow("words") << "next week" << us << QDate();
        // Eight digits without separators are not taken as a date, although they could be read as
        // year, month and day.
        QTest::newRow("a number") << "20270201" << us << QDate();
        QTest::newRow("empty") << "" << us << QDate();
    }
    void typedDays()
    {
        QFETCH(QString, typed);
        QFETCH(QLocale, locale);
        QFETCH(QDate, day);
        // A null QDate stands in for "no result", so the refused rows can share the same column
        // type as the accepted ones.
        QCOMPARE(parseTypedDay(typed, locale).value_or(QDate()), day);
    }

    // Shows how a stored ISO text appears in the field. A text that cannot be read as a date gives
    // an empty string.
    void displayDates_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a leap day") << "2024-02-29"
                                    << "Feb 29, 2024";
        QTest::newRow("no leading zero on the day") << "2025-03-01"
                                                    << "Mar 1, 2025";
        QTest::newRow("a date-time in UTC") << "2025-03-01T10:15:00Z"
                                            << "Mar 1, 2025";
        // The offset is not applied. In UTC this moment already falls on 1 March, but the field
        // shows 29 February as it was written.
        QTest::newRow("a date-time keeps its written day") << "2024-02-29T23:30:00-05:00"
                                                           << "Feb 29, 2024";
        // Seconds may be missing from the time part, as only the day is used.
        QTest::newRow("a date-time without seconds") << "2024-12-31T08:00"
                                                     << "Dec 31, 2024";
        QTest::newRow("no such day") << "2024-02-30"
                                     << "";
        QTest::newRow("slashes are not ISO 8601") << "2024/02/29"
                                                  << "";
        // The whole text has to be a date. A valid beginning followed by other characters is not
        // enough.
        QTest::newRow("trailing text") << "2024-02-29junk"
                                       << "";
        QTest::newRow("words") << "tomorrow"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
        // Display does not apply the picker's limits. The picker test below starts from 2000 for
        // this same value.
        QTest::newRow("a year outside the picker's range still shows") << "1850-06-15"
                                                                       << "Jun 15, 1850";
    }
    void displayDates()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(formatDisplayDate(value), shown);
    }

    // The day on which the calendar opens must lie within its range, 1 January 2000 to 1 January
    // 2100. Values outside it are moved to the nearer end.
    void pickerInitialDays_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QDate>("initial");
        QTest::newRow("the shown day") << "2025-03-05" << QDate(2025, 3, 5);
        QTest::newRow("before the first pickable day") << "1850-06-15" << QDate(2000, 1, 1);
        QTest::newRow("after the last pickable day") << "2150-06-15" << QDate(2100, 1, 1);
        QTest::newRow("the last pickable day itself") << "2100-01-01" << QDate(2100, 1, 1);
        // A text that is no date opens the picker on the current day.
        QTest::newRow("no date: today") << "soon" << QDate(2026, 12, 16);
    }
    void pickerInitialDays()
    {
        QFETCH(QString, value);
        QFETCH(QDate, initial);
        // The current day is passed in and not read from the clock, so the result is the same
        // whenever the test runs.
        QCOMPARE(pickerInitialDay(value, QDate(2026, 12, 16)), initial);
    }

    void aPickedDayIsReportedWithLeadingZeros()
    {
        // Month and day are padded to two digits, as ISO 8601 requires: 5 March is "03-05" and not
        // "3-5".
        QCOMPARE(formatIsoDay(QDate(2025, 3, 5)), QStringLiteral("2025-03-05"));
        FieldLogic logic;
        QCOMPARE(logic.isoDay(2025, 3, 5), QStringLiteral("2025-03-05"));
        // Both ends of the range are included. The last pickable day is the first day of 2100, so
        // the day after it is already refused.
        QVERIFY(logic.isPickable(2000, 1, 1));
        QVERIFY(logic.isPickable(2100, 1, 1));
        QVERIFY(!logic.isPickable(1999, 12, 31));
        QVERIFY(!logic.isPickable(2100, 1, 2));
    }

    // Amounts below a thousand are shown in full, thousands without a decimal, and millions with
    // at most one.
    void moneyLabels_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("label");
        QTest::newRow("below a thousand") << qint64(750) << "$750";
        QTest::newRow("zero") << qint64(0) << "$0";
        QTest::newRow("just below a thousand") << qint64(999) << "$999";
        // A half is rounded up: 2.5 thousand becomes 3, while 1.499 thousand stays at 1.
        QTest::newRow("a half thousand goes up") << qint64(2500) << "$3K";
        QTest::newRow("below the half goes down") << qint64(1499) << "$1K";
        QTest::newRow("thousands") << qint64(250000) << "$250K";
        QTest::newRow("a whole million has no decimal") << qint64(1000000) << "$1M";
        QTest::newRow("millions with a half") << qint64(2500000) << "$2.5M";
        // The decimal is left out only when the amount is an exact number of millions. 1000001 is
        // not, so it is shown as "$1.0M" although it rounds to one.
        QTest::newRow("not whole: one decimal even when it is 0") << qint64(1000001) << "$1.0M";
        // 1.25 can be held exactly in binary, so a formatter that rounds ties to the even digit
        // would give 1.2. The expected 1.3 requires ties to go up.
        QTest::newRow("a half tenth goes up") << qint64(1250000) << "$1.3M";
        // 1.96 rounds to 2.0. The ".0" stays because the test for a whole million looks at the
        // amount itself and not at the rounded figure.
        QTest::newRow("rounding up to the next million") << qint64(1960000) << "$2.0M";
        // The largest qint64 leaves no room for adding anything before a division, so rounding
        // that way would overflow. The remainder of 775807 rounds to .8.
        QTest::newRow("the largest amount") << std::numeric_limits<qint64>::max() << "$9223372036854.8M";
    }
    void moneyLabels()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, label);
        QCOMPARE(_formatCurrency(amount), label);
    }

    // Each row gives a slider's settings and the upper bound, thumb position, number of steps and
    // label that should result. A value that cannot be read as an integer puts the slider at min.
    void sliders_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<qint64>("increment");
        QTest::addColumn<bool>("isCurrency");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("divisions");
        QTest::addColumn<QString>("label");
        // A range needs a max above its min. Otherwise max becomes min plus 1000000, here 1000100,
        // and steps of 1 give 1000000 divisions.
        QTest::newRow("equal bounds run a million further")
            << QVariant(100) << qint64(100) << qint64(100) << qint64(1) << false << qint64(1000100) << qint64(100)
            << 1000000 << "100";
        // The replacement max is counted from min, not from the max that was given: 50 plus
        // 1000000. With no value, the thumb and the label both show min.
        QTest::newRow("min above max") << null << qint64(50) << qint64(10) << qint64(1) << false << qint64(1000050)
                                       << qint64(50) << 1000000 << "50";
        QTest::newRow("twenty divisions") << QVariant(500000) << qint64(0) << qint64(1000000) << qint64(50000) << true
                                          << qint64(1000000) << qint64(500000) << 20 << "$500K";
        // 10 divided by 3 is 3.33, which rounds to 3 divisions.
        QTest::newRow("a third of a step is dropped")
            << QVariant(3) << qint64(0) << qint64(10) << qint64(3) << false << qint64(10) << qint64(3) << 3 << "3";
        // 10 divided by 4 is 2.5. The half is rounded up to 3 divisions and not cut off to 2.
        QTest::newRow("half a step counts")
            << QVariant(4) << qint64(0) << qint64(10) << qint64(4) << false << qint64(10) << qint64(4) << 3 << "4";
        // Dividing the range by an increment of 0 is not possible, so it is treated as 1 and gives
        // 10 divisions.
        QTest::newRow("an increment of 0 counts as 1")
            << QVariant(5) << qint64(0) << qint64(10) << qint64(0) << false << qint64(10) << qint64(5) << 10 << "5";
        // 10 divided by 30 rounds to 0, and 0 divisions stands for a slider without fixed steps.
        QTest::newRow("a step longer than the range: continuous")
            << QVariant(5) << qint64(0) << qint64(10) << qint64(30) << false << qint64(10) << qint64(5) << 0 << "5";
        // A double is not accepted even when it is whole, so 250000.0 is ignored and both position
        // and label show the min of 1000. The 999 divisions come from (1000000 - 1000) / 1000.
        QTest::newRow("a floating-point value shows min")
            << QVariant(250000.0) << qint64(1000) << qint64(1000000) << qint64(1000) << false << qint64(1000000)
            << qint64(1000) << 999 << "1000";
        QTest::newRow("a text of digits") << QVariant("42") << qint64(0) << qint64(100) << qint64(1) << false
                                          << qint64(100) << qint64(42) << 100 << "42";
        QTest::newRow("a text with a decimal point shows min")
            << QVariant("42.0") << qint64(0) << qint64(100) << qint64(1) << false << qint64(100) << qint64(0) << 100
            << "0";
        // QVariant would convert true to 1. The boolean has to be sorted out by type before any
        // conversion.
        QTest::newRow("a boolean shows min") << QVariant(true) << qint64(0) << qint64(100) << qint64(1) << false
                                             << qint64(100) << qint64(0) << 100 << "0";
        // Only the thumb is held within the bounds. The label keeps the stored value, so the user
        // can see that 5000 does not fit the range.
        QTest::newRow("above max: thumb at max, text of the value")
            << QVariant(5000) << qint64(0) << qint64(1000) << qint64(1) << false << qint64(1000) << qint64(1000) << 1000
            << "5000";
        // A minus sign is accepted in a text, so "-7" is read as a number. The thumb stops at 0
        // and the label still says -7.
        QTest::newRow("below min: thumb at min")
            << QVariant("-7") << qint64(0) << qint64(10) << qint64(1) << false << qint64(10) << qint64(0) << 10 << "-7";
        // With isCurrency set the label uses the short money form. The next row has the same
        // numbers without it and shows plain digits.
        QTest::newRow("a money slider in millions")
            << QVariant(1500000) << qint64(0) << qint64(5000000) << qint64(100000) << true << qint64(5000000)
            << qint64(1500000) << 50 << "$1.5M";
        QTest::newRow("a plain slider shows digits")
            << QVariant(1500000) << qint64(0) << qint64(5000000) << qint64(100000) << false << qint64(5000000)
            << qint64(1500000) << 50 << "1500000";
    }
    void sliders()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QFETCH(qint64, increment);
        QFETCH(bool, isCurrency);
        const SliderConfig config = sliderConfig(value, min, max, increment, isCurrency);
        // min is passed on unchanged, even in the row where it lies above the given max.
        QCOMPARE(config.min, min);
        QTEST(config.max, "to");
        QTEST(config.position, "position");
        QTEST(config.divisions, "divisions");
        QTEST(config.label, "label");
    }

    // The answer is one string with "||" between the keys. "logged" lists the keys held before the
    // toggle, so it still shows a key that is about to be removed.
    void multiSelectToggles_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("result");
        QTest::addColumn<QString>("logged");
        // A new key is added at the end, whatever its place in the option list, so "b" comes after
        // "c".
        QTest::newRow("a new key goes last") << "a||c"
                                             << "b" << opt("a||c||b") << "{a, c}";
        QTest::newRow("removing the first") << "a||c"
                                            << "a" << opt("c") << "{a, c}";
        // Removing the only key gives no value at all instead of an empty string, so the answer
        // itself can be removed.
        QTest::newRow("removing the last key removes the answer") << "a"
                                                                  << "a" << opt(nullptr) << "{a}";
        QTest::newRow("the first key") << ""
                                       << "x" << opt("x") << "{}";
        QTest::newRow("empty pieces are dropped") << "||a||||c||"
                                                  << "b" << opt("a||c||b") << "{a, c}";
        // One toggle removes both copies of "a". A repeated key cannot stay selected after it has
        // been switched off.
        QTest::newRow("a key stored twice counts once") << "a||a||c"
                                                        << "a" << opt("c") << "{a, c}";
    }
    void multiSelectToggles()
    {
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, result);
        QFETCH(QString, logged);
        // Without clearing, a matching line from an earlier row could satisfy the checks below.
        LogCapture::clear();
        QCOMPARE(_toggleOption(value, key), result);
        QVERIFY(LogCapture::contains(
            QStringLiteral("[MULTI_SELECT] Toggling \"%1\", current values: %2").arg(key, logged)));
        // A removed answer is logged as "null", in quotes like a real value.
        QVERIFY(LogCapture::contains(
            QStringLiteral("[MULTI_SELECT] New formatted value: \"%1\"").arg(result.value_or(QStringLiteral("null")))));
    }

    // The placeholder flag is checked apart from the text, because an empty text does not always
    // mean that the placeholder is shown.
    void multiSelectDisplayTexts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("nothing chosen") << ""
                                        << "Select options" << true;
        QTest::newRow("only separators") << "||"
                                         << "Select options" << true;
        QTest::newRow("one key shows its title") << "b"
                                                 << "Title B" << false;
        // A key is stored, so the field is not empty in the sense of the hint, but no option
        // supplies a title for it.
        QTest::newRow("an unknown single key shows nothing, not the placeholder") << "zz"
                                                                                  << "" << false;
        // The count comes from the stored keys and not from the matching options, so the unknown
        // "zz" is included and the result is 3.
        QTest::newRow("several keys are counted") << "a||c||zz"
                                                  << "3 items selected" << false;
    }
    void multiSelectDisplayTexts()
    {
        QFETCH(QString, value);
        const DisplayText shown = _getDisplayText(value, options({"a", "b", "c"}), QStringLiteral("Select options"));
        QTEST(shown.text, "text");
        QTEST(shown.placeholder, "placeholder");
    }

    void selectAllFollowsOptionOrder()
    {
        // Keys are joined in the order of the options, without sorting: c, a, b gives "c||a||b".
        QCOMPARE(_selectAll(options({"c", "a", "b"})), opt("c||a||b"));
        // With nothing to select the result is no value, the same as after the last key is toggled
        // off.
        QCOMPARE(_selectAll({}), std::nullopt);
        QCOMPARE(_parseValues(QStringLiteral("a||b")), QStringList({"a", "b"}));
    }

    // Three inputs decide the kind of control. Forced buttons come first, then searchable, and
    // only then the count, with up to four options shown as buttons.
    void presentations_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("searchable");
        QTest::addColumn<int>("presentation");
        QTest::newRow("four options are buttons") << 4 << false << false << int(OptionsPresentation::Buttons);
        QTest::newRow("five are a drop-down") << 5 << false << false << int(OptionsPresentation::Dropdown);
        QTest::newRow("searchable with two is a type-ahead")
            << 2 << false << true << int(OptionsPresentation::TypeAhead);
        QTest::newRow("forced buttons for twelve") << 12 << true << false << int(OptionsPresentation::Buttons);
        // This row fixes the order of the checks: with both flags set, force has to be looked at
        // before searchable.
        QTest::newRow("forced buttons win over searchable") << 12 << true << true << int(OptionsPresentation::Buttons);
        QTest::newRow("no options are buttons") << 0 << false << false << int(OptionsPresentation::Buttons);
    }
    void presentations()
    {
        QFETCH(int, count);
        QFETCH(bool, force);
        QFETCH(bool, searchable);
        QTEST(int(optionsPresentation(count, force, searchable)), "presentation");
    }

    // An option with an empty key is left out of the list, so seven options give six items and the
    // logged count is 6.
    void dropdownLists_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("currentIndex");
        QTest::addColumn<QString>("logged");
        // The index refers to the list after the empty key is dropped: "c" is third among the
        // options but at position 1 here.
        QTest::newRow("a listed key") << "c" << 1 << "[OPTIONS] Dropdown: value=c, hasValue=true, options=6";
        QTest::newRow("an unlisted key shows the hint")
            << "zz" << -1 << "[OPTIONS] Dropdown: value=zz, hasValue=false, options=6";
        // The empty value must not match the option with the empty key. It means that nothing is
        // chosen, so the hint is shown.
        QTest::newRow("empty, though an option has an empty key")
            << "" << -1 << "[OPTIONS] Dropdown: value=, hasValue=false, options=6";
    }
    void dropdownLists()
    {
        QFETCH(QString, value);
        LogCapture::clear();
        const DropdownChoice choice = dropdownChoice(options({"a", "", "c", "d", "e", "f", "g"}), value);
        QCOMPARE(choice.items.size(), size_t(6));
        QCOMPARE(choice.items[1].key, QStringLiteral("c"));
        QTEST(choice.currentIndex, "currentIndex");
        QFETCH(QString, logged);
        // On failure the captured lines are printed, which shows how the real log line differs
        // from the expected one.
        QVERIFY2(LogCapture::contains(logged), qPrintable(LogCapture::lines().join('\n')));
        // Only the first five of the six keys are logged, followed by dots, so "g" is missing from
        // the line.
        QVERIFY(LogCapture::contains(QStringLiteral("[OPTIONS] Option keys: [a, c, d, e, f]...")));
    }

    void typeAheadMatches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("matches");
        QTest::newRow("empty lists every option") << "" << QList<int>{0, 1, 2};
        // "om" occurs in "Home" and "Commercial" but not in "Office". The result holds positions
        // in the full list, so 1 is skipped.
        QTest::newRow("any case, anywhere in the title") << "oM" << QList<int>{0, 2};
        // "h1" is the key of "Home", but the search looks at titles only and finds nothing.
        QTest::newRow("keys are not searched") << "h1" << QList<int>{};
    }
    void typeAheadMatches()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, matches);
        const std::vector<ChoiceOption> all{{"h1", "Home", ""}, {"o2", "Office", ""}, {"c3", "Commercial", ""}};
        const auto found = matchingOptions(all, typed);
        QCOMPARE(QList<int>(found.begin(), found.end()), matches);
        QCOMPARE(titleForKey(all, QStringLiteral("o2")), QStringLiteral("Office"));
        // An unknown key gives an empty title, so the field stays blank and does not show the raw
        // key.
        QCOMPARE(titleForKey(all, QStringLiteral("zz")), QString());
    }

    void countryMatches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // The list has twelve countries and an empty search stops after ten, which leaves out
        // Mexico and Antarctica.
        QTest::newRow("empty: the first ten")
            << "" << QStringList{"AR", "AU", "BR", "CA", "DE", "ES", "FR", "GB", "IT", "JP"};
        // Matches keep the order of the list. Antarctica is its twelfth entry, so the limit of ten
        // must apply to the matches and not to the entries searched.
        QTest::newRow("two letters in names, any case") << "AN" << QStringList{"CA", "DE", "FR", "JP", "AQ"};
        // No country name in the list contains "gb", so this match can come only from the code,
        // again in any case.
        QTest::newRow("a code") << "gb" << QStringList{"GB"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void countryMatches()
    {
        QFETCH(QString, typed);
        QTEST(codes(matchingCountries(countries(), typed)), "found");
    }

    // Finds the country for a stored answer, which may be a code or a name. Unlike the search
    // above, it needs the exact text in the exact case, and -1 means that none was found.
    void countryLookups_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("index");
        QTest::newRow("by code") << "FR" << 6;
        QTest::newRow("by name") << "Japan" << 9;
        QTest::newRow("case matters") << "fr" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void countryLookups()
    {
        QFETCH(QString, value);
        QTEST(countryIndex(countries(), value), "index");
    }

    // Each row asks for the "zip" member. Single values are shown as text, while null, nested
    // values and a missing member give an empty field.
    void addressTexts_data()
    {
        QTest::addColumn<QVariant>("address");
        QTest::addColumn<QString>("zip");
        QTest::newRow("a text") << QVariant(QVariantMap{{"zip", "10001"}}) << "10001";
        // An integer is shown as its plain digits, with no group separators or exponent, which
        // would spoil a postal code.
        QTest::newRow("an integer shows its digits") << QVariant(QVariantMap{{"zip", 10001}}) << "10001";
        QTest::newRow("a floating-point number") << QVariant(QVariantMap{{"zip", 10001.5}}) << "10001.5";
        QTest::newRow("a boolean") << QVariant(QVariantMap{{"zip", false}}) << "false";
        QTest::newRow("null") << QVariant(QVariantMap{{"zip", null}}) << "";
        QTest::newRow("an object") << QVariant(QVariantMap{{"zip", QVariantMap{{"a", 1}}}}) << "";
        QTest::newRow("a list") << QVariant(QVariantMap{{"zip", QVariantList{1, 2}}}) << "";
        QTest::newRow("absent") << QVariant(QVariantMap{{"street", "Main St"}}) << "";
        QTest::newRow("no address") << null << "";
        // If the answer is a text and not an address, its content is not shown in any member
        // field.
        QTest::newRow("a text instead of an address") << QVariant("12 Main St") << "";
    }
    void addressTexts()
    {
        QFETCH(QVariant, address);
        QTEST(addressText(address, QStringLiteral("zip")), "zip");
    }

    // An edit replaces or adds one member and returns the whole map. An address that is not a map
    // counts as empty, so the result holds only the edited member.
    void addressUpdates_data()
    {
        QTest::addColumn<QVariant>("address");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantMap>("result");
        QTest::newRow("a street, then a city") << QVariant(QVariantMap{{"street", "1 Main St"}}) << "city"
                                               << QVariantMap{{"street", "1 Main St"}, {"city", "new"}};
        QTest::newRow("no address: only the member") << null << "zip" << QVariantMap{{"zip", "new"}};
        QTest::newRow("not an object: only the member") << QVariant("x") << "zip" << QVariantMap{{"zip", "new"}};
        // Members that were not edited keep their type: 10001 stays a number and true stays a
        // boolean.
        QTest::newRow("a number member is kept as it is")
            << QVariant(QVariantMap{{"zip", 10001}, {"extra", true}}) << "city"
            << QVariantMap{{"zip", 10001}, {"extra", true}, {"city", "new"}};
        // The edited member takes the type of the typed text, whatever type it had before.
        QTest::newRow("an edited number member becomes text")
            << QVariant(QVariantMap{{"zip", 10001}}) << "zip" << QVariantMap{{"zip", "new"}};
    }
    void addressUpdates()
    {
        QFETCH(QVariant, address);
        QFETCH(QString, member);
        QFETCH(QVariantMap, result);
        QCOMPARE(_update(address, member, QStringLiteral("new")), result);
    }

    // The same value is given to both kinds of control, since each has its own pair of words. An
    // empty result means that neither choice is marked.
    void yesNoAndConfirmSelections_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("yesNo");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("boolean true") << QVariant(true) << "yes"
                                      << "confirmed";
        QTest::newRow("boolean false") << QVariant(false) << "no"
                                       << "notconfirmed";
        // The text "true" counts like the boolean in both controls.
        QTest::newRow("the text true") << QVariant("true") << "yes"
                                       << "confirmed";
        // Each control knows only its own words: "yes" marks nothing in the confirm control, and
        // "confirmed" marks nothing in the yes/no control.
        QTest::newRow("yes") << QVariant("yes") << "yes"
                             << "";
        QTest::newRow("no") << QVariant("no") << "no"
                            << "";
        QTest::newRow("confirmed") << QVariant("confirmed") << ""
                                   << "confirmed";
        QTest::newRow("notconfirmed") << QVariant("notconfirmed") << ""
                                      << "notconfirmed";
        QTest::newRow("case matters") << QVariant("Yes") << ""
                                      << "";
        // The number 1 is not taken as true, so the type of the value has to be checked before it
        // is converted to a boolean.
        QTest::newRow("a number") << QVariant(1) << ""
                                  << "";
        QTest::newRow("absent") << null << ""
                                << "";
        // An invalid QVariant gives the same result as the JSON null above, so a control need not
        // tell an absent answer from a null one.
        QTest::newRow("undefined") << QVariant() << ""
                                   << "";
    }
    void yesNoAndConfirmSelections()
    {
        QFETCH(QVariant, value);
        QTEST(yesNoSelection(value), "yesNo");
        QTEST(confirmSelection(value), "confirm");
    }
};

// The controls are tested through their plain functions, so no GUI application is started. The
// .moc file below must be included after the class it describes.
QTEST_GUILESS_MAIN(FieldWidgetsTest)
#include "tst_field_widgets.moc"
