// Visibility and mandatory rules against the answers, and the numbered lines of a section.

#include "features/forms/data/models/form_definition.h"
#include "features/forms/logic/visibility_evaluator.h"

#include "form_fixtures.h"

#include <QFile>
#include <QTest>

using namespace tarnwell::forms;
using namespace tarnwell::forms::testing;

namespace {

VisibilityEvaluator evaluatorIn(const QString& currencyCode)
{
    return VisibilityEvaluator({Currency::fromJson(parse(R"({"code": "EUR", "name": "Euro", "rate": 1.1})")),
                                Currency::fromJson(parse(R"({"code": "GBP", "name": "Pound", "rate": 1.25})"))},
                               currencyCode);
}

// "id:number:mandatory" per line, "-" for no number.
QStringList lines(const std::vector<DisplayQuestion>& list)
{
    QStringList out;
    // The three-argument arg() fills the places in one pass, so a percent sign inside an id would
    // not be taken for another place.
    for (const auto& line : list)
        out << QStringLiteral("%1:%2:%3")
                   .arg(QString::fromStdString(line.question->id), line.number.value_or(QStringLiteral("-")),
                        line.isMandatory ? QStringLiteral("m") : QStringLiteral("o"));
    return out;
}

} // namespace

// QTest pairs each test with the function of the same name ending in _data and runs it once per
// row. Rows carry questions and answers as JSON text, so the stored type (true or "true", 1 or
// 1.0) is part of what is tested.
class VisibilityEvaluatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is one condition without its "question" key, which conditions() adds. The expected
    // verdict must hold for the condition both as a visibility rule and as a mandatory rule.
    void conditions_data()
    {
        QTest::addColumn<QByteArray>("condition");
        QTest::addColumn<QByteArray>("answer"); // the value under "a"; empty for no answer at all
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("holds");

        // equals
        QTest::newRow("equals: the text listed")
            << QByteArray(R"({"values": ["yes"]})") << QByteArray(R"("yes")") << "USD" << true;
        QTest::newRow("equals: any listed value") << QByteArray(R"({"values": ["retail", "hospitality"]})")
                                                  << QByteArray(R"("hospitality")") << "USD" << true;
        QTest::newRow("equals: case-sensitive")
            << QByteArray(R"({"values": ["yes"]})") << QByteArray(R"("Yes")") << "USD" << false;
        QTest::newRow("equals: calc written out")
            << QByteArray(R"({"calc": "equals", "values": ["no"]})") << QByteArray(R"("no")") << "USD" << true;
        // An equality condition reads the list under "values"; the single "value" belongs to the
        // numeric kinds. With no list there is nothing to match, even though the texts are the
        // same.
        QTest::newRow("equals: without values never holds")
            << QByteArray(R"({"value": "yes"})") << QByteArray(R"("yes")") << "USD" << false;
        QTest::newRow("equals: boolean true answers yes")
            << QByteArray(R"({"values": ["yes"]})") << QByteArray("true") << "USD" << true;
        // A stored boolean matches more than one spelling: true is found by "yes" here above and
        // by "true" in this row.
        QTest::newRow("equals: boolean true answers \"true\"")
            << QByteArray(R"({"values": ["true"]})") << QByteArray("true") << "USD" << true;
        QTest::newRow("equals: boolean false answers no")
            << QByteArray(R"({"values": ["no"]})") << QByteArray("false") << "USD" << true;
        // The list may hold a real boolean too, so false is matched by "no" and by false.
        QTest::newRow("equals: boolean false answers the boolean false")
            << QByteArray(R"({"values": [false]})") << QByteArray("false") << "USD" << true;
        QTest::newRow("equals: boolean false is not yes")
            << QByteArray(R"({"values": ["yes", true]})") << QByteArray("false") << "USD" << false;
        // The yes/no reading belongs to real booleans. The text "true" is compared as plain text,
        // so it does not match "yes", nor does the text "yes" match the boolean true in the next
        // row.
        QTest::newRow("equals: the text \"true\" is not yes")
            << QByteArray(R"({"values": ["yes"]})") << QByteArray(R"("true")") << "USD" << false;
        QTest::newRow("equals: the text yes is not the boolean true")
            << QByteArray(R"({"values": [true]})") << QByteArray(R"("yes")") << "USD" << false;
        QTest::newRow("equals: an integer answers an integer")
            << QByteArray(R"({"values": [3]})") << QByteArray("3") << "USD" << true;
        QTest::newRow("equals: an integer answers its digits")
            << QByteArray(R"({"values": ["3"]})") << QByteArray("3") << "USD" << true;
        // JSON 1.0 parses as a floating-point number and keeps its fraction when compared, so it
        // matches neither the integer 1 nor the text "1".
        QTest::newRow("equals: 1.0 is not the integer 1")
            << QByteArray(R"({"values": [1, "1"]})") << QByteArray("1.0") << "USD" << false;
        QTest::newRow("equals: 1.0 answers 1.0")
            << QByteArray(R"({"values": [1.0]})") << QByteArray("1.0") << "USD" << true;
        QTest::newRow("equals: a stored 1000000.0 answers its text")
            << QByteArray(R"({"values": ["1000000.0"]})") << QByteArray("1000000.0") << "USD" << true;
        // The number is written out in plain decimals before comparing; dump() would give 1e-06,
        // which does not equal "0.000001".
        QTest::newRow("equals: a stored millionth answers its plain text")
            << QByteArray(R"({"values": ["0.000001"]})") << QByteArray("1e-6") << "USD" << true;
        // The answer is not split at "||", so one chosen entry out of two does not match by
        // itself.
        QTest::newRow("equals: a multi-select answer is compared whole")
            << QByteArray(R"({"values": ["ransomware"]})") << QByteArray(R"("ransomware||phishing")") << "USD" << false;
        // The list holds null, "null" and the empty text, the values a missing answer could be
        // mistaken for, and still nothing matches. The row after this does the same for a stored
        // null.
        QTest::newRow("equals: no answer never holds")
            << QByteArray(R"({"values": [null, "null", ""]})") << QByteArray() << "USD" << false;
        QTest::newRow("equals: a stored null is no answer")
            << QByteArray(R"({"values": [null, "null"]})") << QByteArray("null") << "USD" << false;

        // gt is at-or-above, lt strictly below
        QTest::newRow("gt: at the threshold")
            << QByteArray(R"({"calc": "gt", "value": 1000000})") << QByteArray("1000000") << "USD" << true;
        QTest::newRow("gt: thousands commas")
            << QByteArray(R"({"calc": "gt", "value": 1000000})") << QByteArray(R"("1,000,000")") << "USD" << true;
        // Commas are dropped and the fraction is kept: 999999.99 is below 1000000. Rounding to
        // whole numbers would make this hold.
        QTest::newRow("gt: just below") << QByteArray(R"({"calc": "gt", "value": 1000000})")
                                        << QByteArray(R"("999,999.99")") << "USD" << false;
        QTest::newRow("gt: a threshold written as text")
            << QByteArray(R"({"calc": "gt", "value": "1,000"})") << QByteArray("1500") << "USD" << true;
        // The threshold is negative on purpose. If a missing answer were read as 0, then 0 >= -5
        // would hold, so absence has to be settled before any number is read.
        QTest::newRow("gt: no answer") << QByteArray(R"({"calc": "gt", "value": -5})") << QByteArray() << "USD"
                                       << false;
        QTest::newRow("lt: at the threshold")
            << QByteArray(R"({"calc": "lt", "value": 1000000})") << QByteArray(R"("1,000,000")") << "USD" << false;
        QTest::newRow("lt: just below") << QByteArray(R"({"calc": "lt", "value": 1000000})")
                                        << QByteArray(R"("999,999.99")") << "USD" << true;
        // An answer that is present but not a number reads as 0, and 0 < 1 holds. That differs
        // from a missing answer, which fails whatever the threshold is.
        QTest::newRow("lt: letters count as zero")
            << QByteArray(R"({"calc": "lt", "value": 1})") << QByteArray(R"("lots")") << "USD" << true;
        QTest::newRow("lt: white space around the number")
            << QByteArray(R"({"calc": "lt", "value": 13})") << QByteArray(R"(" 12 ")") << "USD" << true;
        QTest::newRow("lt: no answer is not below anything")
            << QByteArray(R"({"calc": "lt", "value": 1000000})") << QByteArray() << "USD" << false;
        // A missing "value" is taken as 0, so -1 is below it.
        QTest::newRow("lt: no threshold is zero")
            << QByteArray(R"({"calc": "lt"})") << QByteArray("-1") << "USD" << true;

        // in US dollars: the answer is converted, the threshold is not
        QTest::newRow("gtusd: euros over the threshold once converted")
            << QByteArray(R"({"calc": "gtusd", "value": 1000000})") << QByteArray(R"("950,000")") << "EUR" << true;
        // 950,000 at 1.1 is 1,045,000, which is not below 1,000,000. Converting the threshold as
        // well would turn this verdict round.
        QTest::newRow("ltusd: the same euros are not below it")
            << QByteArray(R"({"calc": "ltusd", "value": 1000000})") << QByteArray(R"("950,000")") << "EUR" << false;
        QTest::newRow("gtusd: in dollars the amount stays below")
            << QByteArray(R"({"calc": "gtusd", "value": 1000000})") << QByteArray("950000") << "USD" << false;
        QTest::newRow("gtusd: an unknown currency is compared unconverted")
            << QByteArray(R"({"calc": "gtusd", "value": 1000000})") << QByteArray("950000") << "XYZ" << false;
        QTest::newRow("ltusd: an unknown currency is compared unconverted")
            << QByteArray(R"({"calc": "ltusd", "value": 1000000})") << QByteArray("950000") << "XYZ" << true;
        // 1000 at 1.25 is 1250, exactly the threshold, and lt is strict. The rate 1.25 has an
        // exact binary form, so no rounding disturbs the equality.
        QTest::newRow("ltusd: pounds at the threshold once converted")
            << QByteArray(R"({"calc": "ltusd", "value": 1250})") << QByteArray("1000") << "GBP" << false;
        QTest::newRow("ltusd: no answer")
            << QByteArray(R"({"calc": "ltusd", "value": 1})") << QByteArray() << "EUR" << false;

        // The answer 5 is in "values", so treating an unknown kind as an equality test would make
        // this hold.
        QTest::newRow("an unknown kind never holds")
            << QByteArray(R"({"calc": "between", "values": ["5"]})") << QByteArray("5") << "USD" << false;
    }
    void conditions()
    {
        QFETCH(QByteArray, condition);
        QFETCH(QByteArray, answer);
        QFETCH(QString, currency);
        QFETCH(bool, holds);
        Json c = parse(condition);
        c["question"] = "a";
        Json answers = Json::object();
        // An unrelated answer keeps the map from being empty, so the rows without an answer test a
        // missing key and not an empty map.
        answers["other"] = "x";
        // An empty cell leaves the key out altogether. The cell "null" is parsed and stored, which
        // keeps the two cases apart.
        if (!answer.isEmpty()) answers["a"] = parse(answer);
        const auto question = FormQuestion::fromJson(Json{{"id", "q"}, {"visible", {{"if", Json::array({c})}}}});
        const auto evaluator = evaluatorIn(currency);
        QCOMPARE(evaluator.isQuestionVisible(question, answers), holds);
        // The same rule as a mandatory rule gives the same verdict.
        const auto mandatoryIf = FormQuestion::fromJson(Json{{"id", "q"}, {"mandatory", {{"if", Json::array({c})}}}});
        // This question has no visibility rule and is therefore shown, so the verdict comes from
        // the mandatory condition alone; a hidden question would give false whatever its condition
        // says.
        QCOMPARE(evaluator.isQuestionMandatory(mandatoryIf, answers), holds);
    }

    void visibility_data()
    {
        QTest::addColumn<QByteArray>("question");
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("mandatory");

        const QByteArray none = "{}";
        QTest::newRow("no rules: shown and mandatory") << QByteArray(R"({"id": "q"})") << none << true << true;
        // An empty list means no conditions were set, not that none of them holds.
        QTest::newRow("an empty condition list shows the question")
            << QByteArray(R"({"id": "q", "visible": {"if": []}})") << none << true << true;
        const QByteArray eitherRule =
            R"({"id": "q", "visible": {"if": [{"question": "a", "values": ["x"]}, {"question": "b", "values": ["y"]}]}})";
        QTest::newRow("the second of two conditions suffices")
            << eitherRule << QByteArray(R"({"a": "z", "b": "y"})") << true << true;
        // The question has no mandatory rule, which would normally make it mandatory. Being hidden
        // comes first, so both columns are false.
        QTest::newRow("neither of two conditions: hidden, so not mandatory")
            << eitherRule << QByteArray(R"({"a": "z"})") << false << false;
        // The answer satisfies the condition, so false can only come from "no", which wins over
        // the list beside it.
        QTest::newRow("no overrides holding conditions")
            << QByteArray(R"({"id": "q", "mandatory": {"no": true, "if": [{"question": "a", "values": ["x"]}]}})")
            << QByteArray(R"({"a": "x"})") << true << false;
        QTest::newRow("an empty mandatory condition list is mandatory")
            << QByteArray(R"({"id": "q", "mandatory": {"if": []}})") << none << true << true;
        QTest::newRow("a mandatory rule without conditions is mandatory")
            << QByteArray(R"({"id": "q", "mandatory": {"no": false}})") << none << true << true;
        // 9 >= 10 fails, so the mark goes, while the question stays visible: a mandatory rule does
        // not affect visibility.
        QTest::newRow("mandatory only while its condition holds")
            << QByteArray(R"({"id": "q", "mandatory": {"if": [{"question": "a", "calc": "gt", "value": 10}]}})")
            << QByteArray(R"({"a": 9})") << true << false;
    }
    void visibility()
    {
        QFETCH(QByteArray, question);
        QFETCH(QByteArray, answers);
        QFETCH(bool, visible);
        QFETCH(bool, mandatory);
        const auto q = FormQuestion::fromJson(parse(question));
        // A default evaluator has no currency list, which is enough because these rows hold no
        // dollar conditions.
        const VisibilityEvaluator evaluator;
        QCOMPARE(evaluator.isQuestionVisible(q, parse(answers)), visible);
        QCOMPARE(evaluator.isQuestionMandatory(q, parse(answers)), mandatory);
    }

    // Expected lines read id:number:mark. Numbers count shown questions and letters count shown
    // children, so the expected text changes whenever something earlier is revealed.
    void numbering_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("hidden questions and children take no number; headings none and no children")
            << QByteArray("{}") << QStringList{"a:1:m", "c:-:m", "d:2:m", "d2:2a:o", "e:3:o"};
        // Showing b moves d from 2 to 3 and e from 3 to 4; showing d1 moves d2 from letter a to
        // letter b.
        QTest::newRow("a revealed question and child shift the numbers after them")
            << QByteArray(R"({"a": "show b", "d": "yes"})")
            << QStringList{"a:1:m", "b:2:m", "c:-:m", "d:3:m", "d1:3a:m", "d2:3b:o", "e:4:o"};
        // The question e is mandatory for the answer "no" to d, and optional in the other rows,
        // where d is "yes", true or unanswered.
        QTest::newRow("the mandatory mark follows the answers")
            << QByteArray(R"({"d": "no"})") << QStringList{"a:1:m", "c:-:m", "d:2:m", "d2:2a:o", "e:3:m"};
        QTest::newRow("a boolean answer reveals a child listed for yes")
            << QByteArray(R"({"d": true})") << QStringList{"a:1:m", "c:-:m", "d:2:m", "d1:2a:m", "d2:2b:o", "e:3:o"};
    }
    void numbering()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QStringList, lines);
        const auto section = FormSection::fromJson(fixture("numbering_section.json"));
        // The fetched variable lines hides the helper of the same name, so the helper is called
        // with the leading ::.
        QCOMPARE(::lines(buildSectionQuestions(section, parse(answers), VisibilityEvaluator())), lines);
    }

    void theTwentySeventhChildGetsTheLetterAfterZ()
    {
        Json children = Json::array();
        // Every tenth child, c9, c19 and c29, depends on an answer that is never given and stays
        // hidden. 27 of the 30 remain, one more than the alphabet has letters.
        for (int i = 0; i < 30; ++i) {
            Json child{{"id", "c" + std::to_string(i)}};
            if (i % 10 == 9) child["visible"] = {{"if", {{{"question", "never"}, {"values", {"x"}}}}}};
            children.push_back(child);
        }
        const auto section = FormSection::fromJson(Json{{"questions", {{{"id", "p"}, {"children", children}}}}});
        const auto list = buildSectionQuestions(section, Json::object(), VisibilityEvaluator());
        QCOMPARE(list.size(), std::size_t(1 + 27)); // three children hidden
        QCOMPARE(list[1].number, std::optional<QString>("1a"));
        // The parent is at index 0 and c0 to c8 fill 1 to 9, so index 10 is the tenth shown child,
        // and its letter is j.
        QCOMPARE(list[10].question->id, std::string("c10")); // c9 hidden, took no letter
        QCOMPARE(list[10].number, std::optional<QString>("1j"));
        QCOMPARE(list[26].number, std::optional<QString>("1z"));
        QCOMPARE(list[27].question->id, std::string("c28"));
        // Letters run on by character code from a: the 27th child is 26 places further, which is
        // the brace that follows z in ASCII.
        QCOMPARE(list[27].number, std::optional<QString>("1{"));
    }

    void aLargeAnswersMapReadsTheSameAsASmallOne()
    {
        // Many answers switch the lookup to an index; the rules must not notice.
        const auto section = FormSection::fromJson(fixture("numbering_section.json"));
        // These are the answers of the second numbering row, so the expected lines are the same
        // and the two lists must be changed together.
        Json answers = parse(R"({"a": "show b", "d": "yes"})");
        for (int i = 0; i < 200; ++i)
            answers["filler" + std::to_string(i)] = i;
        // The extra parentheses round the expected list keep the macro from splitting it at its
        // commas.
        QCOMPARE(lines(buildSectionQuestions(section, answers, VisibilityEvaluator())),
                 (QStringList{"a:1:m", "b:2:m", "c:-:m", "d:3:m", "d1:3a:m", "d2:3b:o", "e:4:o"}));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(VisibilityEvaluatorTest)
#include "tst_visibility_evaluator.moc"
