// The answers map: how one change is applied, the one text form that rules and controls share,
// and which stored values count as an answer for each field type.

#include "core/json/json_text.h"
#include "features/forms/data/answers.h"

#include <QTest>

using namespace tarnwell::forms;

namespace {
// Json::parse throws on malformed text, so a mistyped row stops its test instead of passing as
// some other value.
Json parse(const QByteArray& text)
{
    return Json::parse(text.toStdString());
}
} // namespace

// Qt Test runs each private slot. A slot whose name ends in _data runs first and fills the table
// for the slot of the same name, which runs once per row. QFETCH finds a column by its name, so
// the variable names must match those given to addColumn.
class AnswersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aChangeReplacesInPlaceAndNullRemoves()
    {
        // Starting from a and b, the four changes add c, turn a from the text "1" into the number
        // 10, drop b, and ask to remove a key that was never there. The dump proves all four at
        // once: a stored null for b or missing would show up in it.
        Answers answers = parse(R"({"a": "1", "b": "2"})");
        applyAnswerChange(answers, "c", "3");
        applyAnswerChange(answers, "a", 10);
        applyAnswerChange(answers, "b", nullptr);
        applyAnswerChange(answers, "missing", nullptr);
        QCOMPARE(QString::fromStdString(answers.dump()), QStringLiteral(R"({"a":10,"c":"3"})"));
        // Reading a removed key gives null and does not throw, so callers need no check for
        // presence.
        QVERIFY(answerValue(answers, "b").is_null());
        QVERIFY(answerValue(answers, "c") == "3");
    }

    void aLookupOverManyAnswersFindsEveryKey()
    {
        // The keys run from q0 to q99, so q99 is the last one stored and q100 is just past the
        // end.
        Answers answers = Json::object();
        for (int i = 0; i < 100; ++i)
            answers["q" + std::to_string(i)] = i;
        answers["q50"] = nullptr; // stored null reads as no answer
        // Both lookups are made after the last change to the map, so nothing here says what a
        // lookup sees of later changes.
        const AnswerLookup indexed(answers);
        const AnswerLookup scanned(answers, AnswerLookup::Mode::Scan);
        // The two modes may differ in speed but not in result: the same three questions must get
        // the same replies from both.
        for (const auto* lookup : {&indexed, &scanned}) {
            QVERIFY((*lookup)("q99") == 99);
            QVERIFY((*lookup)("q50").is_null());
            QVERIFY((*lookup)("q100").is_null());
        }
    }

    void textForms_data()
    {
        // Values are given as JSON text so that the parser picks the number type: 1000000 becomes
        // an unsigned integer, -5 a signed one and 1.0 a floating-point number.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        // The inner quotes are JSON syntax and are not part of the text form; the spaces inside
        // them are, and must survive.
        QTest::newRow("a text as it is") << QByteArray(R"(" Yes ")") << " Yes ";
        QTest::newRow("booleans") << QByteArray("false") << "false";
        QTest::newRow("an integer in digits") << QByteArray("1000000") << "1000000";
        QTest::newRow("a negative integer") << QByteArray("-5") << "-5";
        QTest::newRow("a whole floating-point number keeps its point") << QByteArray("1.0") << "1.0";
        QTest::newRow("a large whole floating-point number") << QByteArray("2500000.0") << "2500000.0";
        QTest::newRow("a fraction") << QByteArray("0.1") << "0.1";
    }
    void textForms()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        QCOMPARE(tarnwell::json::textForm(parse(value)), text);
    }

    // The shortcut must agree with comparing the full text forms.
    void sameTextForm_data()
    {
        // Each row holds a two-element array, so one parse gives both values to compare.
        QTest::addColumn<QByteArray>("pair");
        QTest::addColumn<bool>("same");
        QTest::newRow("an integer and its digits") << QByteArray(R"([1, "1"])") << true;
        // The text forms are "1" and "1.0", so the pair differs, although == on the two Json
        // values would call them equal.
        QTest::newRow("an integer and a whole floating-point number") << QByteArray("[1, 1.0]") << false;
        QTest::newRow("a floating-point number and its text") << QByteArray(R"([1.0, "1.0"])") << true;
        QTest::newRow("a boolean and its text") << QByteArray(R"([true, "true"])") << true;
        QTest::newRow("texts differing in case") << QByteArray(R"(["Yes", "yes"])") << false;
        QTest::newRow("a negative and a positive integer") << QByteArray("[-1, 1]") << false;
        QTest::newRow("two equal negative integers") << QByteArray("[-7, -7]") << true;
    }
    void sameTextForm()
    {
        QFETCH(QByteArray, pair);
        QFETCH(bool, same);
        const Json p = parse(pair);
        // Both orders are tried because a shortcut that looks at the type of one side first could
        // give a different result when the sides are swapped.
        QCOMPARE(tarnwell::json::sameTextForm(p[0], p[1]), same);
        QCOMPARE(tarnwell::json::sameTextForm(p[1], p[0]), same);
        // A value built in code holds a signed integer where the parser holds an unsigned one.
        if (p[0].is_number_unsigned())
            QCOMPARE(tarnwell::json::sameTextForm(Json(p[0].get<std::int64_t>()), p[1]), same);
    }

    // The rows show that the type decides the rule. Text-like types need something other than
    // white space, number, money and slider take even an emptied field, yesno takes only values it
    // recognises, and an address needs certain parts filled.
    void countsAsAnswered_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("answered");

        QTest::newRow("nothing stored is never an answer") << "number" << QByteArray("null") << false;
        QTest::newRow("text") << "text" << QByteArray(R"("Acme Ltd")") << true;
        QTest::newRow("text of spaces") << "text" << QByteArray(R"("   ")") << false;
        // The raw string leaves the escapes for the JSON parser, which turns them into a no-break
        // space and an em space. Trimming only ASCII spaces would wrongly count this as an answer.
        QTest::newRow("text of non-breaking spaces") << "text" << QByteArray(R"("\u00a0\u2003")") << false;
        QTest::newRow("text cleared") << "text" << QByteArray(R"("")") << false;
        QTest::newRow("text stored as a number") << "text" << QByteArray("42") << true;
        QTest::newRow("textarea of line breaks") << "textarea" << QByteArray(R"("\n\t\r\n")") << false;
        QTest::newRow("company padded with spaces") << "company" << QByteArray(R"("  Acme ")") << true;
        QTest::newRow("claim of spaces") << "claim" << QByteArray(R"(" ")") << false;
        // An empty text counts for a number while null, in the first row, does not: clearing the
        // field and never touching it are different states.
        QTest::newRow("number cleared still counts") << "number" << QByteArray(R"("")") << true;
        QTest::newRow("money cleared still counts") << "money" << QByteArray(R"("")") << true;
        QTest::newRow("slider at zero") << "slider" << QByteArray("0") << true;
        QTest::newRow("yesno Yes with a capital") << "yesno" << QByteArray(R"("Yes")") << true;
        QTest::newRow("yesno maybe") << "yesno" << QByteArray(R"("maybe")") << false;
        QTest::newRow("yesno boolean false") << "yesno" << QByteArray("false") << true;
        // Only the number is refused here: the boolean false two rows up is a valid reply, so a
        // general test for truth would fail one row or the other.
        QTest::newRow("yesno as a number") << "yesno" << QByteArray("1") << false;
        QTest::newRow("yesno cleared") << "yesno" << QByteArray(R"("")") << false;
        QTest::newRow("confirm NOTCONFIRMED") << "confirm" << QByteArray(R"("NOTCONFIRMED")") << true;
        QTest::newRow("confirm yes") << "confirm" << QByteArray(R"("yes")") << true;
        // Three spaces count here but not for text, while an empty text counts for neither: this
        // type checks for emptiness without trimming.
        QTest::newRow("yesnona of spaces is not trimmed") << "yesnona" << QByteArray(R"("   ")") << true;
        QTest::newRow("yesnonotknown cleared") << "yesnonotknown" << QByteArray(R"("")") << false;
        QTest::newRow("options cleared") << "options" << QByteArray(R"("")") << false;
        QTest::newRow("multi-select keys") << "options" << QByteArray(R"("a||b")") << true;
        QTest::newRow("industry code as a number") << "industry" << QByteArray("5411") << true;
        QTest::newRow("country code") << "country" << QByteArray(R"("FR")") << true;
        QTest::newRow("date cleared") << "date" << QByteArray(R"("")") << false;
        QTest::newRow("address with street only") << "address" << QByteArray(R"({"street": "1 Main St"})") << false;
        // Street and city are enough; the rows around this one show that each must be present, not
        // null and not blank.
        QTest::newRow("address with street and city, no country")
            << "address" << QByteArray(R"({"street": "1 Main St", "city": "Leeds"})") << true;
        QTest::newRow("address with a blank street")
            << "address" << QByteArray(R"({"street": "  ", "city": "Leeds"})") << false;
        QTest::newRow("address with a null city")
            << "address" << QByteArray(R"({"street": "1 Main", "city": null})") << false;
        QTest::newRow("address given as one text") << "address" << QByteArray(R"("1 Main St, Leeds")") << false;
        QTest::newRow("an unknown type is judged as text") << "signature" << QByteArray(R"("  ")") << false;
        QTest::newRow("an unknown type with text") << "signature" << QByteArray(R"("J. Smith")") << true;
    }
    void countsAsAnswered()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, value);
        QFETCH(bool, answered);
        QCOMPARE(hasValue(parse(value), type), answered);
    }
};

QTEST_GUILESS_MAIN(AnswersTest)
#include "tst_answers.moc"
