// The questionnaire's display rows: cards, numbering, marks, control inputs, what each control's
// report changes in the answers, the limit slots, and that a change is applied as the rows it
// touches rather than a new list.

#include "features/forms/presentation/dynamic_form_widget.h"
#include "features/forms/presentation/field_widgets.h"
#include "form_fixtures.h"
#include "log_capture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::forms;
using tarnwell::forms::testing::parse;
using tarnwell::testing::LogCapture;

namespace {

// Turns a JSON text into the shared, immutable form that setDefinition() takes. The text is parsed
// first, so a raw string can serve as the whole fixture of a test.
std::shared_ptr<const FormDefinition> definition(const QByteArray& json)
{
    return std::make_shared<const FormDefinition>(FormDefinition::fromJson(parse(json)));
}

// The form most tests share, with ids and order that the expected rows rely on. "share" appears
// only when trade is "yes", and the "Hidden" section only when name is "show". "sub" draws its
// options from the answer to "sector", for which only key "a" has a set. "reach" has one min on
// the question and another in its def, while "plain" gives no bounds at all. A question added here
// shifts the numbers expected by cardsNumberingAndIndentation().
const QByteArray kForm = R"({
  "product": {"code": "cy", "title": "Cyber"},
  "required": {"section": {"title": "Business", "subtitle": "About the insured", "questions": [
    {"id": "name", "def": {"type": "text", "title": "Revenue in %currencycode%"}},
    {"id": "note", "def": {"type": "text", "noQuestion": true, "title": "Note"}},
    {"id": "trade", "def": {"type": "yesno", "title": "Trades online"},
     "children": [{"id": "share", "def": {"type": "number", "title": "Online share"},
                   "visible": {"if": [{"question": "trade", "values": ["yes"]}]}}]},
    {"id": "country", "def": {"type": "country", "title": "Country"}},
    {"id": "country2", "def": {"type": "countrywithoutcurrency", "title": "Other country"}},
    {"id": "sector", "def": {"type": "options", "title": "Sector", "options": [{"key": "a", "title": "A"}, {"key": "b", "title": "B"}]}},
    {"id": "sub", "def": {"type": "optionsfilter", "title": "Sub-sector", "other": {"filter": "sector",
      "optionset": [{"key": "a", "options": [{"key": "a1", "title": "A one"}, {"key": "a2", "title": "A two"}]}]}}},
    {"id": "reach", "def": {"type": "slider", "title": "Reach", "min": 5}, "min": 0},
    {"id": "plain", "def": {"type": "slider", "title": "Plain"}}
  ]}},
  "underwriter_forms": [{"underwriter_id": 1, "underwriter_name": "U", "sections": [
    {"title": "Hidden", "questions": [{"id": "h", "def": {"type": "text"}, "visible": {"if": [{"question": "name", "values": ["show"]}]}}]},
    {"title": "Claims", "questions": [{"id": "claims", "def": {"type": "claim", "title": "Claims"}}]}
  ]}],
  "limits": [250000, 1000000, 2500000, 5000000],
  "underwriterIDs": [1]
})";

// One country with a currency and one without, so that a reported code can be tested both with and
// without the extra localcurrency change.
std::vector<Country> countries()
{
    Country fr{QStringLiteral("France"), QStringLiteral("EUR"), QStringLiteral("FR")};
    Country aq{QStringLiteral("Antarctica"), std::nullopt, QStringLiteral("AQ")};
    return {fr, aq};
}

// Flattens the model into one short string per row, so a whole form can be compared at once. A
// question becomes its number and id, as in "2a. share", or the bare id when it has no number. A
// section opens with "[" and its title and closes with "]", and other rows show their kind, such
// as "documents".
QStringList layout(const QAbstractItemModel& model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i, 0);
        const QString kind = index.data(FormDisplayModel::KindRole).toString();
        if (kind == u"question") {
            const QString number = index.data(FormDisplayModel::NumberRole).toString();
            // The ". " belongs to the number, so an unnumbered question must not get it: "note"
            // stays "note" and does not become ". note".
            rows.append((number.isEmpty() ? QString() : number + QStringLiteral(". "))
                        + index.data(FormDisplayModel::QuestionIdRole).toString());
        } else if (kind == u"sectionHeader") {
            rows.append(QStringLiteral("[") + index.data(FormDisplayModel::TitleRole).toString());
        } else if (kind == u"sectionEnd") {
            rows.append(QStringLiteral("]"));
        } else {
            rows.append(kind);
        }
    }
    return rows;
}

// Reads one role of a question found by id, so tests do not depend on row positions. A question
// that has no row gives an invalid QVariant, which converts to false, 0 or an empty string. A
// check against one of those values therefore does not prove that the row exists.
QVariant role(const FormDisplayModel& model, const QString& id, int role)
{
    const int row = model.rowOfQuestion(id);
    return row < 0 ? QVariant() : model.index(row, 0).data(role);
}

} // namespace

// Tests that need a model build their own, give it a definition and then call update() with
// answers and a display state, in that order. Results are read back through roles, or from the
// functions that turn a control's report into key and value pairs. A slot ending in _data supplies
// the rows for the slot of the same name, which Qt Test runs once per row.
class DynamicFormWidgetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the capture is in place by the time
    // buildLogLines() reads from it.
    void initTestCase() { LogCapture::install(); }

    // Checks the row order of a whole form, first with no answers and then with answers that
    // reveal a child question and a further section.
    void cardsNumberingAndIndentation()
    {
        FormDisplayModel model;
        // The tester listens to the model's signals and checks its consistency on each change. It
        // has to exist before the rows are filled in, and the QtTest mode turns a broken model
        // rule into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDefinition(definition(kForm));
        // With no answers, "share" has no row because its condition on trade is not met. Numbering
        // starts again at 1 in the "Claims" section, and the document and limit cards follow the
        // sections.
        model.update(Answers::object(), {});
        // The hidden section has no card; the unnumbered note takes no number.
        QCOMPARE(layout(model), QStringList({"[Business", "1. name", "note", "2. trade", "3. country", "4. country2",
                                             "5. sector", "6. sub", "7. reach", "8. plain", "]", "[Claims", "1. claims",
                                             "]", "documents", "limits"}));
        // "note" is marked noQuestion in the form, which takes away both its number and its
        // indentation. "name" has neither exception and is indented.
        QCOMPARE(role(model, "note", FormDisplayModel::IndentedRole).toBool(), false);
        QCOMPARE(role(model, "name", FormDisplayModel::IndentedRole).toBool(), true);
        QCOMPARE(model.index(0, 0).data(FormDisplayModel::SubtitleRole).toString(),
                 QStringLiteral("About the insured"));
        // The question type "claim" is not a control name of its own here: the model maps it to a
        // multi-line text control.
        QCOMPARE(role(model, "claims", FormDisplayModel::ControlRole).toString(), QStringLiteral("textarea"));

        model.update(parse(R"({"trade": "yes", "name": "show"})"), {});
        // Rows 0 to 2 are the header, "1. name" and "note", so the slice starts at trade. A child
        // takes its parent's number and a letter, which leaves the numbers of the questions after
        // it unchanged.
        QCOMPARE(layout(model).mid(3, 2), QStringList({"2. trade", "2a. share"}));
        QVERIFY(layout(model).contains("[Hidden"));
    }

    // Even an empty form keeps the document card. The limit card depends on the form having
    // limits, not on it having sections.
    void emptyDefinitionShowsOnlyTheDocumentCard_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no sections, no limits") << QByteArray("{}") << QStringList{"documents"};
        QTest::newRow("no sections, limits")
            << QByteArray(R"({"limits": [1000]})") << QStringList{"documents", "limits"};
    }
    void emptyDefinitionShowsOnlyTheDocumentCard()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, rows);
        FormDisplayModel model;
        model.setDefinition(definition(json));
        model.update(Answers::object(), {});
        QCOMPARE(layout(model), rows);
    }

    // Error marks and highlights come from the display state, not from the answers. The same
    // answers are passed twice, so the second update has only showErrors to react to.
    void titlesAndMarks()
    {
        FormDisplayModel model;
        model.setDefinition(definition(kForm));
        FormDisplayState state;
        state.currencyCode = QStringLiteral("EUR");
        // Both ids are in error, but only sector is highlighted as well. That lets the checks
        // below tell the two marks apart.
        state.errorFields = {QStringLiteral("name"), QStringLiteral("sector")};
        state.highlightedFields = {QStringLiteral("sector")};
        model.update(Answers::object(), state);
        QCOMPARE(role(model, "name", FormDisplayModel::TitleRole).toString(), QStringLiteral("Revenue in USD"));
        // Marks show only once a submit has failed.
        QCOMPARE(role(model, "name", FormDisplayModel::ErrorRole).toBool(), false);
        // A highlight does not wait for showErrors: it is already visible in the state where the
        // error marks are still held back.
        QCOMPARE(role(model, "sector", FormDisplayModel::HighlightedRole).toBool(), true);
        state.showErrors = true;
        // A changed state has to reach the rows even though no answer changed, so the comparison
        // of old and new rows must take the marks into account.
        model.update(Answers::object(), state);
        QCOMPARE(role(model, "name", FormDisplayModel::ErrorRole).toBool(), true);
        QCOMPARE(role(model, "sector", FormDisplayModel::ErrorRole).toBool(), true);
        // The two marks do not exclude each other, and sector carries both at once.
        QCOMPARE(role(model, "sector", FormDisplayModel::HighlightedRole).toBool(), true);
        QCOMPARE(role(model, "trade", FormDisplayModel::ErrorRole).toBool(), false);
        // name and sector are the two rows in error. The size also shows that no further row, such
        // as trade, is counted.
        QCOMPARE(model.errorRows().size(), 2);
    }

    // Checks what a control is handed for its value and its settings, for stored answers of
    // different JSON types.
    void controlInputs()
    {
        FormDisplayModel model;
        model.setDefinition(definition(kForm));
        model.update(parse(R"({"name": 1000000.0, "trade": false, "reach": 250000.0, "plain": 7})"), {});
        // A floating-point answer reaches the control as text with its decimal part, so 1000000.0
        // becomes "1000000.0" and not "1000000" or "1e+06".
        QCOMPARE(role(model, "name", FormDisplayModel::ValueRole), QVariant(QStringLiteral("1000000.0")));
        // A boolean passes through as a boolean. The yes/no control itself has to read false as
        // "no".
        QCOMPARE(role(model, "trade", FormDisplayModel::ValueRole), QVariant(false));
        // The slider gets the same kind of text for a floating-point answer, while the integer 7
        // below stays a number. sliderConfig() depends on that difference, as it does not accept a
        // text with a decimal point as a position.
        QCOMPARE(role(model, "reach", FormDisplayModel::ValueRole), QVariant(QStringLiteral("250000.0")));
        QCOMPARE(role(model, "plain", FormDisplayModel::ValueRole).toLongLong(), 7);
        // A question without an answer hands its control an empty text rather than an invalid
        // value.
        QCOMPARE(role(model, "sector", FormDisplayModel::ValueRole), QVariant(QString()));

        // Bounds: a question min of 0 falls back to the def's; nothing given means 0..100 by 1.
        const QVariantMap reach = role(model, "reach", FormDisplayModel::PropsRole).toMap();
        // Only the min is given in the def of "reach", so its max comes from the default of 100.
        QCOMPARE(reach.value("min").toLongLong(), 5);
        QCOMPARE(reach.value("max").toLongLong(), 100);
        const QVariantMap plain = role(model, "plain", FormDisplayModel::PropsRole).toMap();
        QCOMPARE(plain.value("min").toLongLong(), 0);
        QCOMPARE(plain.value("max").toLongLong(), 100);
        QCOMPARE(plain.value("increment").toLongLong(), 1);
        // A plain options question is not searchable, unlike the optionsfilter question tested
        // next.
        QCOMPARE(role(model, "sector", FormDisplayModel::PropsRole).toMap().value("searchable").toBool(), false);
    }

    // The choices of "sub" come from the set whose key equals the answer to "sector". Until that
    // is answered there is no matching set and the list is empty.
    void optionsFilterFollowsItsParent()
    {
        FormDisplayModel model;
        model.setDefinition(definition(kForm));
        model.update(Answers::object(), {});
        QVariantMap props = role(model, "sub", FormDisplayModel::PropsRole).toMap();
        QCOMPARE(props.value("options").toList().size(), 0);
        QCOMPARE(props.value("searchable").toBool(), true);
        // Created after the first update, so the spy counts only what choosing a sector changes.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.update(parse(R"({"sector": "a"})"), {});
        props = role(model, "sub", FormDisplayModel::PropsRole).toMap();
        QCOMPARE(props.value("options").toList().size(), 2);
        QCOMPARE(props.value("options").toList().at(1).toMap().value("title").toString(), QStringLiteral("A two"));
        // The child's own answer did not change, only the options it offers. If rows were compared
        // by their answers alone, "sub" would keep showing an empty list.
        QCOMPARE(changed.size(), 2); // the parent's row and its filtered child
    }

    // Each row names a question, what its control reports, and the expected changes as a JSON list
    // of key and value pairs. A null value stands for removing that answer.
    void reportsBecomeAnswerChanges_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QVariant>("reported");
        QTest::addColumn<QByteArray>("changes");
        QTest::newRow("country with a currency adds localcurrency")
            << "country" << QVariant("FR") << QByteArray(R"([["country","FR"],["localcurrency","EUR"]])");
        QTest::newRow("country without one adds nothing")
            << "country" << QVariant("AQ") << QByteArray(R"([["country","AQ"]])");
        QTest::newRow("countrywithoutcurrency never adds it")
            << "country2" << QVariant("FR") << QByteArray(R"([["country2","FR"]])");
        // A control reports a cleared choice as an invalid QVariant, which has to turn into JSON
        // null rather than an empty text.
        QTest::newRow("a deselected option removes the answer")
            << "sector" << QVariant() << QByteArray(R"([["sector",null]])");
        // A text question keeps the type it was given: "12" must not turn into the number 12, as
        // the quotes in the expected list show.
        QTest::newRow("digits typed stay text") << "name" << QVariant("12") << QByteArray(R"([["name","12"]])");
        // A slider can report a fraction while it is being moved. The position is rounded and not
        // cut off, so 41.6 gives 42 and not 41.
        QTest::newRow("a slider position is an integer")
            << "plain" << QVariant(41.6) << QByteArray(R"([["plain",42]])");
        QTest::newRow("yes/no") << "trade" << QVariant("yes") << QByteArray(R"([["trade","yes"]])");
    }
    void reportsBecomeAnswerChanges()
    {
        QFETCH(QString, question);
        QFETCH(QVariant, reported);
        QFETCH(QByteArray, changes);
        FormDisplayModel model;
        model.setDefinition(definition(kForm));
        // Only the definition is needed to look up a question, so there is no update() here. The
        // result of question() is dereferenced directly, so each id in the data must exist in
        // kForm.
        const auto got = answerChangesFor(*model.question(question), reported, countries());
        Json list = Json::array();
        for (const auto& [key, value] : got)
            list.push_back(Json::array({key, value}));
        // Both sides go through the same parser and writer, so spacing in the expected text does
        // not matter, but the order of the changes does.
        QCOMPARE(QString::fromStdString(list.dump()), QString::fromStdString(parse(changes).dump()));
    }

    // Industry and company lookups report a map that spreads over several answers. The first half
    // checks that split, the second half what the control gets back from the stored answers.
    void lookupReports()
    {
        const auto form = definition(R"({"required": {"section": {"questions": [
            {"id": "ind", "def": {"type": "industry"}}, {"id": "co", "def": {"type": "company"}}]}}})");
        FormDisplayModel model;
        model.setDefinition(form);
        // Writes the changes as a JSON list, which makes the key, the value, its type and the
        // order visible in a single comparison.
        auto dump = [](const std::vector<AnswerChange>& changes) {
            Json list = Json::array();
            for (const auto& [key, value] : changes)
                list.push_back(Json::array({key, value}));
            return QString::fromStdString(list.dump());
        };
        // The code is stored under the question's id as a number, and the name goes under the id
        // with "_name" added.
        QCOMPARE(
            dump(answerChangesFor(*model.question("ind"), QVariantMap{{"code", 541511}, {"name", "Software"}}, {})),
            QStringLiteral(R"([["ind",541511],["ind_name","Software"]])"));
        // The company's name becomes the answer, and the sanctions entry keeps its own key. The
        // empty "data" map adds no change.
        QCOMPARE(dump(answerChangesFor(
                     *model.question("co"),
                     QVariantMap{{"name", "Acme"}, {"sanctions-declined", "1"}, {"data", QVariantMap{}}}, {})),
                 QStringLiteral(R"([["co","Acme"],["sanctions-declined","1"]])"));
        // Without a sanctions entry in the report, only the name is stored, with no null written
        // for the missing key.
        QCOMPARE(dump(answerChangesFor(*model.question("co"), QVariantMap{{"name", "Ac"}}, {})),
                 QStringLiteral(R"([["co","Ac"]])"));
        // A name that was typed and not picked arrives as plain text instead of a map, and gives
        // the same single change.
        QCOMPARE(dump(answerChangesFor(*model.question("co"), QStringLiteral("Typed Name"), {})),
                 QStringLiteral(R"([["co","Typed Name"]])"));

        // What the lookups receive back: a stored code with its name entry, or an object.
        model.update(parse(R"({"ind": 541511, "ind_name": "Software", "co": {"name": "Acme"}})"), {});
        QCOMPARE(role(model, "ind", FormDisplayModel::ValueRole).toMap().value("name").toString(),
                 QStringLiteral("Software"));
        // Compared as text, so this check holds whether the map carries the code as a number or as
        // a string.
        QCOMPARE(role(model, "ind", FormDisplayModel::ValueRole).toMap().value("code").toString(),
                 QStringLiteral("541511"));
        QCOMPARE(role(model, "co", FormDisplayModel::ValueRole).toString(), QStringLiteral("Acme"));
        // With no "ind_name" entry the code stands in for the name, so the field shows "541511"
        // instead of nothing.
        model.update(parse(R"({"ind": "541511"})"), {});
        QCOMPARE(role(model, "ind", FormDisplayModel::ValueRole).toMap().value("name").toString(),
                 QStringLiteral("541511"));
    }

    // Chosen limits live in the answers limit1, limit2 and limit3. Each row gives the current
    // slots, the limit being clicked, whether it is being selected, and the changes that should
    // follow.
    void limitSlots_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QByteArray>("changes");
        QTest::newRow("first free slot") << QByteArray(R"({"limit1": 250000})") << qint64(1000000) << true
                                         << QByteArray(R"([["limit2",1000000]])");
        // All three slots are taken, so selecting another limit gives an empty list of changes. No
        // existing choice is replaced.
        QTest::newRow("a fourth of four has no slot")
            << QByteArray(R"({"limit1": 250000, "limit2": 1000000, "limit3": 2500000})") << qint64(5000000) << true
            << QByteArray("[]");
        // The slot is found by its amount, 1000000. limit3 is not moved down, so a gap can remain
        // between used slots.
        QTest::newRow("deselecting limit2 removes only limit2")
            << QByteArray(R"({"limit1": 250000, "limit2": 1000000, "limit3": 2500000})") << qint64(1000000) << false
            << QByteArray(R"([["limit2",null]])");
        // The gap left by an earlier deselection is used before any higher slot: limit1 is free,
        // so 250000 goes there although limit2 is already set.
        QTest::newRow("a freed limit1 is filled first")
            << QByteArray(R"({"limit2": 1000000})") << qint64(250000) << true << QByteArray(R"([["limit1",250000]])");
    }
    void limitSlots()
    {
        QFETCH(QByteArray, answers);
        QFETCH(qint64, limit);
        QFETCH(bool, select);
        QFETCH(QByteArray, changes);
        Json list = Json::array();
        for (const auto& [key, value] : limitChanges(parse(answers), limit, select))
            list.push_back(Json::array({key, value}));
        QCOMPARE(QString::fromStdString(list.dump()), QString::fromStdString(parse(changes).dump()));
    }

    // "selected" holds one character per chip in the order of the form's limits: 250000, 1000000,
    // 2500000 and 5000000.
    void limitChips_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("selected");
        // A chip is matched by amount and not by slot number. limit3 holds 5000000, which is the
        // fourth chip, so the result is "1001".
        QTest::newRow("integers select their chips")
            << QByteArray(R"({"limit1": 250000, "limit3": 5000000})") << "1001";
        QTest::newRow("a number held as text selects none") << QByteArray(R"({"limit1": "250000"})") << "0000";
    }
    void limitChips()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QString, selected);
        FormDisplayModel model;
        model.setDefinition(definition(kForm));
        model.update(parse(answers), {});
        // The limit card is the last row of this form, so it can be reached without a question id.
        const QVariantList chips = model.index(model.rowCount() - 1, 0).data(FormDisplayModel::LimitsRole).toList();
        QString got;
        QStringList labels;
        for (const QVariant& chip : chips) {
            got += chip.toMap().value("selected").toBool() ? u'1' : u'0';
            labels.append(chip.toMap().value("label").toString());
        }
        QCOMPARE(got, selected);
        // The labels do not depend on what is selected, so the same list is expected for each data
        // row.
        QCOMPARE(labels, QStringList({"$250K", "$1M", "$2.5M", "$5M"}));
    }

    // A typed price loses its separators and is stored as a number, which is why "1,250,000.50" is
    // written as 1250000.5. Empty text and text that is no number both give null, which clears the
    // price.
    void targetPrice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("separators removed") << "1,250,000.50" << QByteArray("1250000.5");
        QTest::newRow("cleared") << "" << QByteArray("null");
        QTest::newRow("not a number") << "12a" << QByteArray("null");
    }
    void targetPrice()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, value);
        const AnswerChange change = targetPriceChange(text);
        QCOMPARE(change.first, std::string("targetPrice"));
        QCOMPARE(QString::fromStdString(change.second.dump()), QString::fromLatin1(value));
    }

    // The field shows a stored price; a price typed there reads back as the text it already shows.
    void targetPriceShowsTheStoredAmount_data()
    {
        // Pairs stored answers with the text the price field should show. A whole amount such as
        // 1250.0 appears without its decimal part.
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QByteArray("{}") << "";
        QTest::newRow("a fraction") << QByteArray(R"({"targetPrice": 1250000.5})") << "1250000.5";
        QTest::newRow("a whole amount") << QByteArray(R"({"targetPrice": 1250.0})") << "1250";
        QTest::newRow("an integer") << QByteArray(R"({"targetPrice": 900})") << "900";
    }
    void targetPriceShowsTheStoredAmount()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QString, shown);
        FormDisplayModel model;
        model.setDefinition(definition(kForm));
        model.update(parse(answers), {});
        const QModelIndex limits = model.index(model.rowCount() - 1, 0);
        // Guards the assumption that the last row is the limit card before its price is read.
        QCOMPARE(limits.data(FormDisplayModel::KindRole).toString(), QStringLiteral("limits"));
        QCOMPARE(limits.data(FormDisplayModel::TargetPriceRole).toString(), shown);

        // Stored again from the field, and rebuilt, it stays the same text.
        const AnswerChange typed = targetPriceChange(shown);
        // In the "none" row the empty text becomes null, and null becomes the empty text again, so
        // the round trip holds there too.
        QCOMPARE(targetPriceText(typed.second), shown);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.update(parse(answers), {});
        // The same answers, parsed afresh, must compare equal to those already shown, or a rebuild
        // would touch the field while the user types.
        QCOMPARE(changed.size(), 0);
    }

    // Editing one member of an address hands the others back as they were held.
    void addressMembersSurviveAnEdit_data()
    {
        // "reported" differs from "stored" only in the street. The other members cover types that
        // a text field cannot hold: objects, numbers, lists and booleans.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("reported");
        QTest::newRow("an object member") << QByteArray(R"({"street":"1 Main St","zip":{"code":12345}})")
                                          << QByteArray(R"({"street":"2 Main St","zip":{"code":12345}})");
        QTest::newRow("a number stays a number") << QByteArray(R"({"street":"1 Main St","zip":12345,"lat":51.5})")
                                                 << QByteArray(R"({"street":"2 Main St","zip":12345,"lat":51.5})");
        QTest::newRow("a list and a boolean") << QByteArray(R"({"street":"1 Main St","lines":["a",["b"]],"po":true})")
                                              << QByteArray(R"({"street":"2 Main St","lines":["a",["b"]],"po":true})");
    }
    void addressMembersSurviveAnEdit()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, reported);
        const auto form = definition(R"({"required": {"section": {"questions": [
            {"id": "addr", "def": {"type": "address"}}]}}})");
        FormDisplayModel model;
        model.setDefinition(form);
        model.update(Json::object({{"addr", parse(stored)}}), {});
        const QVariant shown = role(model, "addr", FormDisplayModel::ValueRole);
        // Confirms that the model hands over a map whose members can be read, since _update()
        // keeps the other members only if it is given one.
        QCOMPARE(addressText(shown, QStringLiteral("street")), QStringLiteral("1 Main St"));
        // Plays the control's part: _update() replaces the street in the shown map, and the whole
        // map is reported as the new answer.
        const auto changes =
            answerChangesFor(*model.question("addr"), _update(shown, QStringLiteral("street"), "2 Main St"), {});
        QCOMPARE(changes.size(), std::size_t(1));
        // Members in any order: the control hands them over as a map sorted by name.
        const auto sorted = [](const Json& v) {
            // A default nlohmann::json object keeps its keys sorted, so parsing again gives both
            // sides the same member order. Types stay visible in the output: 12345 and "12345"
            // would still differ.
            return QString::fromStdString(nlohmann::json::parse(v.dump()).dump());
        };
        QCOMPARE(sorted(changes[0].second), sorted(parse(reported)));
    }

    // A keystroke changes its own row; showing a question inserts just its row; the list always
    // equals a fresh build.
    void changesApplyAsDifferences()
    {
        FormDisplayModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDefinition(definition(kForm));
        model.update(Answers::object(), {});
        // The spies start after the first update, because filling an empty model inserts rows of
        // its own that must not be counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        model.update(parse(R"({"name": "A"})"), {});
        QCOMPARE(changed.size(), 1);
        // The first argument of dataChanged is the top left index, so this ties the signal to the
        // row of "name".
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), model.rowOfQuestion("name"));
        QCOMPARE(inserted.size() + removed.size(), 0);

        model.update(parse(R"({"name": "show", "trade": "yes"})"), {});
        // Each insertion is one signal. The section brings three rows, namely its header, the
        // question and its end, but they arrive as one range.
        QCOMPARE(inserted.size(), 2); // the child, and the section that now has a question
        QCOMPARE(removed.size(), 0);

        // The steps hide both optional parts, bring them back, clear all answers, and then show
        // only the hidden section while also filling the choices of "sub".
        const Answers steps[] = {parse(R"({"trade": "no"})"), parse(R"({"name": "show", "trade": "yes"})"),
                                 parse(R"({})"), parse(R"({"sector": "a", "name": "show"})")};
        for (const Answers& answers : steps) {
            model.update(answers, {});
            // A model built from nothing for the same answers gives the expected rows. Any row
            // left behind, lost or misplaced by the step-by-step path shows up as a difference in
            // layout.
            FormDisplayModel fresh;
            fresh.setDefinition(definition(kForm));
            fresh.update(answers, {});
            QCOMPARE(layout(model), layout(fresh));
        }
        // The spy has watched each update since the first. A reset would make attached views drop
        // their state, such as the field being edited.
        QCOMPARE(reset.size(), 0);
    }

    void buildLogLines()
    {
        LogCapture::clear();
        FormDisplayModel model;
        model.setDefinition(definition(kForm));
        model.update(parse(R"({"sector": "a"})"), {});
        // The value is logged as JSON, so a text appears in quotes.
        QVERIFY(LogCapture::contains(QStringLiteral("[FORM] Building field: type=options, id=sector, value=\"a\"")));
        QVERIFY(LogCapture::contains(QStringLiteral("[FORM]   options: [a, b]")));
        // Only the set for "a" exists in the form and it has two options, which gives the count in
        // this line.
        QVERIFY(LogCapture::contains(QStringLiteral("[FORM] optionsfilter: parent=sector, parentValue=a, options=2")));
        QVERIFY(LogCapture::contains(QStringLiteral("[FORM]   slider config: min=5, max=100, inc=1")));
        // Unchanged rows are not built again.
        LogCapture::clear();
        // The capture was emptied just before, so an "id=sector" line from the first build cannot
        // be mistaken for one from this update.
        model.update(parse(R"({"sector": "a", "name": "x"})"), {});
        QVERIFY(LogCapture::contains(QStringLiteral("id=name")));
        QVERIFY(!LogCapture::contains(QStringLiteral("id=sector")));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include below is required because
// a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(DynamicFormWidgetTest)
#include "tst_dynamic_form_widget.moc"
