// Reading questionnaire definitions and reference records: defaults for what is missing, type
// errors that say where they are, localized texts, integer limits and the two country shapes.

#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"

#include "form_fixtures.h"

#include <QFile>
#include <QTest>

using namespace tarnwell::forms;
using namespace tarnwell::forms::testing;

namespace {

// Makes absence visible in a comparison: nullopt becomes "<absent>", so a missing text and a
// present but empty one give different strings.
QString optionalText(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("<absent>");
}

// levels records nested under key, each the only element of its parent's list, around leaf.
Json nestedRecords(const char* key, Json leaf, int levels)
{
    // The tree grows from the inside out in a loop, so even 100,000 levels need no recursion here.
    // With key "children" and 2 levels, leaf L becomes {"children": [L]} and then {"children":
    // [{"children": [L]}]}; with 0 levels the leaf comes back unchanged.
    Json record = std::move(leaf);
    for (int i = 0; i < levels; ++i) {
        Json parent = Json::object();
        parent[key] = Json::array();
        // record is moved from here and gets a new value on the next line, before anything reads
        // it again.
        parent[key].push_back(std::move(record));
        record = std::move(parent);
    }
    return record;
}

// Wraps leaf in plain one-element lists: "yes" with 2 levels becomes [["yes"]]. Unlike
// nestedRecords there are no objects or keys in between, so the depth lies inside a single JSON
// value.
Json nestedLists(Json leaf, int levels)
{
    for (int i = 0; i < levels; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(leaf));
        leaf = std::move(outer);
    }
    return leaf;
}

} // namespace

// Qt Test pairs the slots by name: for a slot x it first runs x_data, which fills a table, and
// then calls x once per row. QFETCH finds a column by name and type, so both must match the
// addColumn call exactly. The class has no fields, so the tests share no state and do not depend
// on their order.
class FormDefinitionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyObjectGivesAnEmptyDefinition()
    {
        const auto d = FormDefinition::fromJson(Json::object());
        // QString treats a null and an empty string as equal, so this comparison and the title
        // check below accept either.
        QCOMPARE(d.product.code, QString());
        QCOMPARE(d.product.getTitle(), QString());
        QVERIFY(!d.section);
        QVERIFY(d.underwriterForms.empty());
        QVERIFY(d.limits.empty());
        QVERIFY(d.underwriterIDs.empty());
    }

    // All rows are different ways of saying nothing, and the test body holds one fixed set of
    // expectations for them. A new row must therefore keep the id "q" and give no other member a
    // real value.
    void missingAndNullTakeTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("question");
        QTest::newRow("a question without def is a text question") << QByteArray(R"({"id": "q"})");
        // For special, and for fullWidth in the last row, the test only shows that null is
        // accepted; no assertion below reads them back.
        QTest::newRow("null counts as missing everywhere")
            << QByteArray(R"({"id": "q", "def": null, "visible": null, "mandatory": null, "children": null,
                              "max": null, "special": null})");
        QTest::newRow("an empty def takes every default") << QByteArray(R"({"id": "q", "def": {}})");
        QTest::newRow("null members inside def")
            << QByteArray(R"({"id": "q", "def": {"type": null, "title": null, "options": null, "multi": null,
                                                 "other": null, "fullWidth": null}})");
    }
    void missingAndNullTakeTheDefaults()
    {
        QFETCH(QByteArray, question);
        const auto q = FormQuestion::fromJson(parse(question));
        QCOMPARE(q.id, std::string("q"));
        QCOMPARE(q.def.type, QStringLiteral("text"));
        QCOMPARE(q.def.getTitle(), QString());
        QVERIFY(!q.def.getTooltip());
        QVERIFY(!q.def.options); // absent, not empty
        QVERIFY(!q.def.optionset && !q.def.filter);
        QVERIFY(!q.def.noQuestion && !q.def.multi && !q.def.currency && !q.def.forceOptionButtons);
        QVERIFY(!q.visible && !q.mandatory);
        QVERIFY(q.children.empty());
        QVERIFY(!q.max && !q.min && !q.increment);
    }

    // The presence of the inner object decides, not its content: a missing or null section leaves
    // the optional unset, while an empty {} already creates a section.
    void requiredSectionNeedsBothLevels()
    {
        QVERIFY(!FormDefinition::fromJson(parse(R"({"required": {}})")).section);
        QVERIFY(!FormDefinition::fromJson(parse(R"({"required": {"section": null}})")).section);
        QVERIFY(FormDefinition::fromJson(parse(R"({"required": {"section": {}}})")).section);
    }

    // A path joins member names with dots and gives list positions in brackets, counted from zero,
    // so the second question is questions[1]. The empty path stands for the top-level value
    // itself.
    void typeErrorsNameTheirPath_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");

        // The text is spliced into the list as it is, so a row may pass several elements separated
        // by commas. The row with a question that is not an object uses this to put its faulty
        // value at index 1.
        const auto inQuestion = [](const char* question) {
            return QByteArray(R"({"required": {"section": {"questions": [)") + question + "]}}}";
        };
        QTest::newRow("slider bound with a fraction")
            << inQuestion(R"({"id": "a", "max": 2.5})") << "required.section.questions[0].max";
        // 1e3 is the whole number 1000, but JSON text with an exponent is read as floating point.
        // For slider bounds the kind of number counts, not its value; the limits list is more
        // lenient and truncates.
        QTest::newRow("slider bound written with an exponent")
            << inQuestion(R"({"id": "a", "min": 1e3})") << "required.section.questions[0].min";
        QTest::newRow("def slider step as a numeric text")
            << inQuestion(R"({"id": "a", "def": {"increment": "5"}})") << "required.section.questions[0].def.increment";
        // 18446744073709551615 is 2^64 - 1: an integer that still fits an unsigned 64-bit type but
        // not the signed one that holds the bound. Checking for an integer is not enough; the
        // range must be checked too.
        QTest::newRow("slider bound beyond 64 bits")
            << inQuestion(R"({"id": "a", "max": 18446744073709551615})") << "required.section.questions[0].max";
        QTest::newRow("a question that is not an object")
            << inQuestion(R"({"id": "a"}, "b")") << "required.section.questions[1]";
        QTest::newRow("an id that is a number") << inQuestion(R"({"id": 7})") << "required.section.questions[0].id";
        QTest::newRow("a flag given as text")
            << inQuestion(R"({"def": {"noQuestion": "true"}})") << "required.section.questions[0].def.noQuestion";
        QTest::newRow("an ignored key still has its type")
            << inQuestion(R"({"def": {"fullWidth": 1}})") << "required.section.questions[0].def.fullWidth";
        QTest::newRow("special must be a text")
            << inQuestion(R"({"special": true})") << "required.section.questions[0].special";
        QTest::newRow("an option key that is an object")
            << inQuestion(R"({"def": {"options": [{"key": "a"}, {"key": {"x": 1}}]}})")
            << "required.section.questions[0].def.options[1].key";
        QTest::newRow("a nested option list of texts")
            << inQuestion(R"({"def": {"options": [{"key": "a", "options": ["x"]}]}})")
            << "required.section.questions[0].def.options[0].options[0]";
        QTest::newRow("condition values that are not a list")
            << inQuestion(R"({"visible": {"if": [{"question": "b", "values": "yes"}]}})")
            << "required.section.questions[0].visible.if[0].values";
        // 0 does not pass for false: flags accept only a JSON boolean.
        QTest::newRow("a mandatory flag given as a number")
            << inQuestion(R"({"mandatory": {"no": 0}})") << "required.section.questions[0].mandatory.no";
        QTest::newRow("an option group key that is a list")
            << inQuestion(R"({"def": {"other": {"filter": "sector", "optionset": [{"key": [1]}]}}})")
            << "required.section.questions[0].def.other.optionset[0].key";
        QTest::newRow("a filter that is not a text")
            << inQuestion(R"({"def": {"other": {"filter": 3}}})") << "required.section.questions[0].def.other.filter";
        // The empty objects are padding that parses without error. They push the bad bound to
        // section 1 and child 2, so the expected path shows that each list level reports its own
        // index.
        QTest::newRow("a child's bound deep in an underwriter form") << QByteArray(
            R"({"underwriter_forms": [{"sections": [{}, {"questions": [{"children": [{}, {}, {"min": 0.5}]}]}]}]})")
                                                                     << "underwriter_forms[0].sections[1].questions[0]."
                                                                        "children[2].min";
        QTest::newRow("an underwriter name that is a number")
            << QByteArray(R"({"underwriter_forms": [{"underwriter_name": 12}]})")
            << "underwriter_forms[0].underwriter_name";
        // A single underwriter_id refuses a fraction, whereas the entries of underwriterIDs are
        // truncated; see limitsAreTruncatedToIntegers.
        QTest::newRow("an underwriter id with a fraction")
            << QByteArray(R"({"underwriter_forms": [{"underwriter_id": 1.5}]})")
            << "underwriter_forms[0].underwriter_id";
        QTest::newRow("a limit given as text") << QByteArray(R"({"limits": [1000000, "2000000"]})") << "limits[1]";
        QTest::newRow("limits that are not a list") << QByteArray(R"({"limits": 1000000})") << "limits";
        // -1e19 lies below the smallest signed 64-bit value, about -9.22e18, so truncation cannot
        // help. The valid 3 in front makes the expected index 1.
        QTest::newRow("an underwriter id beyond 64 bits")
            << QByteArray(R"({"underwriterIDs": [3, -1e19]})") << "underwriterIDs[1]";
        QTest::newRow("required that is a list") << QByteArray(R"({"required": []})") << "required";
        QTest::newRow("a product code that is a number") << QByteArray(R"({"product": {"code": 5}})") << "product.code";
        QTest::newRow("a definition that is not an object") << QByteArray("[]") << "";
    }
    void typeErrorsNameTheirPath()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        // QFAIL is reached only when reading succeeded. Only ParseError is caught, so an exception
        // of another type does not count as the expected result.
        try {
            FormDefinition::fromJson(parse(json));
            QFAIL("parsed without a type error");
        } catch (const tarnwell::json::ParseError& e) {
            QCOMPARE(QString::fromStdString(e.path()), path);
            // Every string starts with the empty string, so for an empty path the plain prefix
            // check would prove nothing. The message must then begin with "top level" instead.
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(path.isEmpty() ? QStringLiteral("top level") : path),
                     e.what());
        }
    }

    // Records nest records, one stack frame per level: a definition built in code (the decoder
    // already caps service text) must fail cleanly at the cap, not overflow the stack.
    void deepRecordsAreRefused_data()
    {
        QTest::addColumn<QString>("nesting");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("pathStart"); // empty: parses
        const QString inQuestion = QStringLiteral("required.section.questions[0].");
        // 20 levels lie well below the cap of 64 and 100,000 far above it, so the rows show that
        // both outcomes occur without pinning the exact boundary.
        QTest::newRow("children 20 levels deep") << "children" << 20 << "";
        // Only the start of the path is given, because the reported path may continue for many
        // more levels before the cap is hit.
        QTest::newRow("children 100,000 levels deep") << "children" << 100000 << inQuestion + "children[0].children[0]";
        QTest::newRow("options 20 levels deep") << "options" << 20 << "";
        QTest::newRow("options 100,000 levels deep")
            << "options" << 100000 << inQuestion + "def.options[0].options[0].options[0]";
        // Here the depth comes from lists inside one condition member, not from records within
        // records, so the cap has to cover raw JSON values as well.
        QTest::newRow("condition values 100,000 levels deep")
            << "values" << 100000 << inQuestion + "visible.if[0].values";
        QTest::newRow("a condition threshold 100,000 levels deep")
            << "value" << 100000 << inQuestion + "visible.if[0].value";
    }
    void deepRecordsAreRefused()
    {
        QFETCH(QString, nesting);
        QFETCH(int, levels);
        QFETCH(QString, pathStart);
        // Deep parts are only ever moved into place: copying them would recurse here already.
        Json question = Json::object();
        // Each branch hangs the deep part in a different place: children nest in the question
        // itself, options nest in its def, and any other name is used directly as the key of a
        // condition member. A mistyped nesting name would therefore land in the last branch.
        if (nesting == u"children") {
            // The outermost record becomes the question. It has only a children member; the id
            // sits on the innermost record.
            question = nestedRecords("children", Json{{"id", "leaf"}}, levels);
        } else if (nesting == u"options") {
            question["def"] = nestedRecords("options", Json{{"key", "leaf"}}, levels);
        } else {
            Json condition = {{"question", "a"}};
            condition[nesting.toStdString()] = nestedLists(Json("yes"), levels);
            // Indexing a missing key creates it, so this line also brings visible into being.
            question["visible"]["if"] = Json::array();
            question["visible"]["if"].push_back(std::move(condition));
        }
        // The skeleton starts with an empty questions list so that the deep question can be moved
        // in afterwards.
        Json definition = {{"required", {{"section", {{"questions", Json::array()}}}}}};
        definition["required"]["section"]["questions"].push_back(std::move(question));
        try {
            // The built value goes straight to fromJson, without passing through JSON text, so the
            // cap under test is the one in the record readers.
            const auto d = FormDefinition::fromJson(definition);
            // Success and refusal check pathStart in opposite ways: an empty one allows only this
            // branch, a filled one only the catch below. Neither outcome can pass for the other.
            QVERIFY2(pathStart.isEmpty(), "parsed past the cap");
            QCOMPARE(d.section->questions.size(), std::size_t(1));
        } catch (const tarnwell::json::ParseError& e) {
            QVERIFY2(!pathStart.isEmpty(), e.what());
            QVERIFY2(QString::fromStdString(e.path()).startsWith(pathStart), e.what());
            // The ending ties the error to the depth cap; an ordinary type error at the same path
            // would fail here.
            QVERIFY2(QString::fromUtf8(e.what()).endsWith(QLatin1String(": nested deeper than 64 levels")), e.what());
        }
    }

    void brokenDefinitionFilesNameTheirPath_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("path");
        QTest::newRow("slider bound written as text") << "slider_bound_as_text.json"
                                                      << "required.section.questions[3].max";
        // A limit of 1e30 cannot become a 64-bit integer: a clear error, not undefined behaviour.
        QTest::newRow("limit beyond 64 bits") << "limit_beyond_64_bits.json"
                                              << "limits[1]";
    }
    void brokenDefinitionFilesNameTheirPath()
    {
        QFETCH(QString, file);
        QFETCH(QString, path);
        try {
            // The temporary byte array from toUtf8 lives until the end of the full expression, so
            // the pointer stays valid while fixture runs.
            FormDefinition::fromJson(fixture(file.toUtf8().constData()));
            QFAIL("parsed without a type error");
        } catch (const tarnwell::json::ParseError& e) {
            QCOMPARE(QString::fromStdString(e.path()), path);
        }
    }

    void limitsAreTruncatedToIntegers_data()
    {
        QTest::addColumn<QByteArray>("limits");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("whole and fractional amounts")
            << QByteArray("[1000000, 2500000.7]") << QList<qint64>{1000000, 2500000};
        // Truncation drops the fraction and does not round down: -2.7 becomes -2, where rounding
        // down would give -3.
        QTest::newRow("negative amounts truncate toward zero") << QByteArray("[-2.7, -3]") << QList<qint64>{-2, -3};
        // The first number is the largest signed 64-bit value and must stay an integer all the
        // way: as a double it would round up to 2^63, which no longer fits. 9.2e18 is read as a
        // double, but it is below that bound and exactly representable.
        QTest::newRow("the largest amounts that fit")
            << QByteArray("[9223372036854775807, 9.2e18]") << QList<qint64>{INT64_MAX, 9200000000000000000};
        QTest::newRow("an empty list") << QByteArray("[]") << QList<qint64>{};
    }
    void limitsAreTruncatedToIntegers()
    {
        QFETCH(QByteArray, limits);
        QFETCH(QList<qint64>, expected);
        // The same list is placed under both keys, so limits and underwriterIDs must follow the
        // same truncation rules.
        const auto d =
            FormDefinition::fromJson(parse("{\"limits\": " + limits + ", \"underwriterIDs\": " + limits + "}"));
        // The elements are copied into the column's list type, since QCOMPARE needs the same type
        // on both sides.
        QCOMPARE(QList<qint64>(d.limits.begin(), d.limits.end()), expected);
        QCOMPARE(QList<qint64>(d.underwriterIDs.begin(), d.underwriterIDs.end()), expected);
    }

    // Questions and sections share one expected title, while options have their own column: an
    // option without a usable title shows its key, a question or section shows nothing.
    void localizedTexts_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("questionTitle");
        QTest::addColumn<QString>("optionTitle");
        QTest::newRow("a plain string is English") << QByteArray(R"("Revenue")") << "Revenue"
                                                   << "Revenue";
        QTest::newRow("an object with an English member")
            << QByteArray(R"({"es": "Ingresos", "en": "Revenue"})") << "Revenue"
            << "Revenue";
        QTest::newRow("an object without English") << QByteArray(R"({"es": "Ingresos"})") << ""
                                                   << "opt-key";
        QTest::newRow("a number member is shown as its text form") << QByteArray(R"({"en": 1.0})") << "1.0"
                                                                   << "1.0";
        QTest::newRow("a large number member in plain notation") << QByteArray(R"({"en": 100000.0})") << "100000.0"
                                                                 << "100000.0";
        // A null en member still counts as present. The option title is therefore the empty text
        // and does not fall back to "opt-key", unlike in the row without any English member.
        QTest::newRow("a null English member is an empty text") << QByteArray(R"({"en": null})") << ""
                                                                << "";
        // A bare 42 is treated like a missing title, although a number inside the en member is
        // shown as text.
        QTest::newRow("a number is no text at all") << QByteArray("42") << ""
                                                    << "opt-key";
        QTest::newRow("a list is no text at all") << QByteArray(R"(["Revenue"])") << ""
                                                  << "opt-key";
    }
    void localizedTexts()
    {
        QFETCH(QByteArray, title);
        QFETCH(QString, questionTitle);
        QFETCH(QString, optionTitle);
        // The title column is spliced in as raw JSON, so a row that means a text must include the
        // quotes.
        QCOMPARE(QuestionDef::fromJson(parse(R"({"title": )" + title + "}")).getTitle(), questionTitle);
        QCOMPARE(FormSection::fromJson(parse(R"({"title": )" + title + "}")).getTitle(), questionTitle);
        QCOMPARE(QuestionOption::fromJson(parse(R"({"key": "opt-key", "title": )" + title + "}")).getTitle(),
                 optionTitle);
    }

    void optionalTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        // An empty byte array means that the member is left out altogether; the body then builds
        // "{}". A JSON null has to be written out as the text null.
        QTest::newRow("missing") << QByteArray() << "<absent>";
        QTest::newRow("null") << QByteArray("null") << "<absent>";
        QTest::newRow("without English") << QByteArray(R"({"fr": "Aide"})") << "<absent>";
        QTest::newRow("a plain string") << QByteArray(R"("Help")") << "Help";
        QTest::newRow("an English member") << QByteArray(R"({"en": "Help"})") << "Help";
    }
    void optionalTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        const auto member = [&](const char* key) {
            return text.isEmpty() ? QByteArray("{}") : "{\"" + QByteArray(key) + "\": " + text + "}";
        };
        QCOMPARE(optionalText(QuestionDef::fromJson(parse(member("tooltip"))).getTooltip()), expected);
        QCOMPARE(optionalText(FormSection::fromJson(parse(member("subtitle"))).getSubtitle()), expected);
        const auto option = QuestionOption::fromJson(parse(member("description")));
        // Absence can occur twice here: the description may be missing, or present without
        // English. Both collapse into nullopt and are expected as "<absent>".
        QCOMPARE(optionalText(option.description ? option.description->en() : std::nullopt), expected);
    }

    // A title in French only does not count for Product, which then shows its code. ProductInfo
    // differs: it takes the first language it finds, as productInfoTitles shows.
    void productTitleFallsBackToTheCode()
    {
        QCOMPARE(Product::fromJson(parse(R"({"code": "cyber", "title": {"fr": "Cyber"}})")).getTitle(),
                 QStringLiteral("cyber"));
        QCOMPARE(Product::fromJson(parse(R"({"code": "cyber", "title": "Cyber Liability"})")).getTitle(),
                 QStringLiteral("Cyber Liability"));
    }

    void optionKeysAreTextForms_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("an integer") << QByteArray("3") << "3";
        QTest::newRow("a boolean") << QByteArray("true") << "true";
        // Since 3 gives "3" and 3.0 gives "3.0", the two are different keys when compared as text.
        QTest::newRow("a whole floating-point number keeps its point") << QByteArray("3.0") << "3.0";
        QTest::newRow("a text") << QByteArray(R"("three")") << "three";
        QTest::newRow("missing") << QByteArray("null") << "";
    }
    void optionKeysAreTextForms()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, expected);
        QCOMPARE(QuestionOption::fromJson(parse(R"({"key": )" + key + "}")).key, expected);
        QCOMPARE(OptionsFilterGroup::fromJson(parse(R"({"key": )" + key + "}")).key, expected);
    }

    // The parent answer is compared with the text form of each group key, case included. With no
    // answer or no matching group the list is empty; it does not fall back to showing all options.
    void filteredOptionsFollowTheParentAnswer_data()
    {
        QTest::addColumn<std::optional<QString>>("parent");
        QTest::addColumn<QStringList>("keys");
        // Two groups in the test data have the key "tech". Only the options of the first are
        // expected, so groups with equal keys are not merged.
        QTest::newRow("the group with the exact key")
            << std::optional<QString>("tech") << QStringList{"saas", "hosting"};
        QTest::newRow("keys differing only in case are other groups")
            << std::optional<QString>("Tech") << QStringList{"hardware"};
        QTest::newRow("a numeric group key matches its text") << std::optional<QString>("7") << QStringList{"seven"};
        QTest::newRow("no matching group") << std::optional<QString>("retail") << QStringList{};
        QTest::newRow("no parent answer") << std::optional<QString>() << QStringList{};
    }
    void filteredOptionsFollowTheParentAnswer()
    {
        QFETCH(std::optional<QString>, parent);
        QFETCH(QStringList, keys);
        const auto def = QuestionDef::fromJson(parse(R"({"type": "optionsfilter", "other": {"filter": "sector",
            "optionset": [{"key": "Tech", "options": [{"key": "hardware"}]},
                          {"key": "tech", "options": [{"key": "saas"}, {"key": "hosting"}]},
                          {"key": 7, "options": [{"key": "seven"}]},
                          {"key": "tech", "options": [{"key": "second group with the same key"}]}]}})"));
        // In the JSON the filter sits under other, but it is read into a field of the definition
        // itself.
        QCOMPARE(def.filter, std::optional<std::string>("sector"));
        QStringList got;
        for (const auto& option : def.getFilteredOptions(parent))
            got << option.key;
        // The list comparison also checks the order, so options must come out as the group lists
        // them.
        QCOMPARE(got, keys);
    }

    void countryShapes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("currency");
        QTest::addColumn<QString>("code");
        const std::optional<QString> none;
        QTest::newRow("lower-case keys with a localized name")
            << QByteArray(R"({"name": {"en": "France", "fr": "France"}, "code": "FR", "currency": "EUR"})") << "France"
            << std::optional<QString>("EUR") << "FR";
        QTest::newRow("capitalised keys with a currency object")
            << QByteArray(R"({"Country": "France", "Code": "FR", "Currency": {"String": "EUR"}})") << "France"
            << std::optional<QString>("EUR") << "FR";
        QTest::newRow("a plain-text name")
            << QByteArray(R"({"name": "Japan", "code": "JP"})") << "Japan" << none << "JP";
        QTest::newRow("a name without English falls back to Country")
            << QByteArray(R"({"name": {"de": "Japan"}, "Country": "Japan", "Code": "JP"})") << "Japan" << none << "JP";
        QTest::newRow("an empty name falls back to Country")
            << QByteArray(R"({"name": "", "Country": "Chile", "code": "CL"})") << "Chile" << none << "CL";
        // Where both spellings are present, PE is taken over XX and PEN over USD.
        QTest::newRow("the capitalised keys win")
            << QByteArray(R"({"Country": "Peru", "Code": "PE", "code": "XX", "Currency": "PEN", "currency": "USD"})")
            << "Peru" << std::optional<QString>("PEN") << "PE";
        // A currency object without String, or a currency that is a plain number, just means no
        // currency. Only a String member of the wrong type is an error, as
        // referenceRecordTypeErrors shows.
        QTest::newRow("a currency object without String has no currency")
            << QByteArray(R"({"Country": "Aruba", "Code": "AW", "Currency": {}})") << "Aruba" << none << "AW";
        QTest::newRow("a currency of another type has no currency")
            << QByteArray(R"({"Country": "Aruba", "Code": "AW", "currency": 533})") << "Aruba" << none << "AW";
        QTest::newRow("nothing known") << QByteArray("{}") << "" << none << "";
    }
    void countryShapes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, currency);
        QFETCH(QString, code);
        const auto c = Country::fromJson(parse(json));
        QCOMPARE(c.name, name);
        QCOMPARE(c.currency, currency);
        QCOMPARE(c.code, code);
    }

    void referenceRecordTypeErrors_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::newRow("a currency code that is a number")
            << "currency" << QByteArray(R"({"currency": 978})") << "currency";
        QTest::newRow("a rate given as text")
            << "currency" << QByteArray(R"({"code": "EUR", "rate": "1.1"})") << "rate";
        QTest::newRow("a currency that is not an object") << "currency" << QByteArray(R"("EUR")") << "";
        QTest::newRow("a currency object whose String is a number")
            << "country" << QByteArray(R"({"Currency": {"String": 978}})") << "Currency.String";
        // ProductInfo is stricter than the question texts: a number under en is an error here,
        // while localizedTexts expects it as text.
        QTest::newRow("a product title member that is not a text")
            << "product" << QByteArray(R"({"code": "pi", "title": {"en": 5}})") << "title.en";
        QTest::newRow("a product icon that is not a text") << "product" << QByteArray(R"({"icon": {}})") << "icon";
    }
    void referenceRecordTypeErrors()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        try {
            // The record column selects the reader. A name that matches none of the three parses
            // nothing and runs into QFAIL, so a typing error in a row cannot pass unnoticed.
            if (record == u"currency") Currency::fromJson(parse(json));
            if (record == u"country") Country::fromJson(parse(json));
            if (record == u"product") ProductInfo::fromJson(parse(json));
            QFAIL("parsed without a type error");
        } catch (const tarnwell::json::ParseError& e) {
            QCOMPARE(QString::fromStdString(e.path()), path);
        }
    }

    void currencies_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("rate");
        QTest::newRow("without a rate, one to one") << QByteArray(R"({"code": "USD", "name": "US Dollar"})") << "USD"
                                                    << "US Dollar" << 1.0;
        QTest::newRow("currency and longname come first")
            << QByteArray(R"({"currency": "EUR", "code": "X", "longname": "Euro", "name": "Y", "rate": 1.1})") << "EUR"
            << "Euro" << 1.1;
        // A rate of 0 is kept as 0.0. The default of 1.0 stands in for a missing rate, not for a
        // zero one, and an integer is accepted where a double is stored.
        QTest::newRow("an integer rate") << QByteArray(R"({"code": "JPY", "rate": 0})") << "JPY"
                                         << "" << 0.0;
    }
    void currencies()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(double, rate);
        const auto c = Currency::fromJson(parse(json));
        QCOMPARE(c.code, code);
        QCOMPARE(c.name, name);
        // QCOMPARE allows a tiny relative difference between doubles, which suits 1.1; against 0.0
        // that tolerance shrinks to nothing and only zero passes.
        QCOMPARE(c.rate, rate);
    }

    void productInfoTitles_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a plain text") << QByteArray(R"("Cyber Liability")") << "Cyber Liability";
        QTest::newRow("English first") << QByteArray(R"({"es": "Ciber", "en": "Cyber"})") << "Cyber";
        // es comes before fr both as written and by alphabet, so the row holds for either order of
        // the members.
        QTest::newRow("else the first language") << QByteArray(R"({"es": "Ciber", "fr": "Cyber FR"})") << "Ciber";
        QTest::newRow("an empty object gives the code") << QByteArray("{}") << "cyber";
        QTest::newRow("a number gives the code") << QByteArray("3") << "cyber";
        QTest::newRow("missing gives the code") << QByteArray("null") << "cyber";
    }
    void productInfoTitles()
    {
        QFETCH(QByteArray, title);
        QFETCH(QString, expected);
        QCOMPARE(ProductInfo::fromJson(parse(R"({"code": "cyber", "title": )" + title + "}")).title, expected);
    }

    // One document fills most parts at once, to show that values reach the right record when
    // neighbours are present too.
    void aFullDefinitionKeepsItsShape()
    {
        const auto d = FormDefinition::fromJson(parse(R"({
            "product": {"code": "pi", "title": {"en": "Professional Indemnity"}},
            "required": {"section": {"title": "Firm", "subtitle": {"en": "About you"}, "questions": [
                {"id": "fees", "max": 50, "min": 0, "increment": 5,
                 "def": {"type": "slider", "currency": true, "max": 10, "min": 1, "increment": 1}},
                {"id": "claims", "def": {"type": "yesno"}, "mandatory": {"no": false, "if": []},
                 "children": [{"id": "claims_detail", "visible": {"if": [{"question": "claims", "calc": "equals",
                               "values": ["yes", true, 1]}]}}]}]}},
            "underwriter_forms": [{"underwriter_id": 4, "underwriter_name": "North Re", "sections": [{"title": "Extra"}]}],
            "limits": [500000], "underwriterIDs": [4]})"));
        QCOMPARE(d.product.getTitle(), QStringLiteral("Professional Indemnity"));
        QVERIFY(d.section);
        QCOMPARE(d.section->getSubtitle(), std::optional<QString>("About you"));
        QCOMPARE(d.section->questions.size(), std::size_t(2));
        const auto& slider = d.section->questions[0];
        // The question and its def both carry a max, 50 and 10. They stay separate fields, and
        // neither overwrites the other while reading.
        QCOMPARE(slider.max, std::optional<std::int64_t>(50));
        QCOMPARE(slider.def.max, std::optional<std::int64_t>(10));
        QVERIFY(slider.def.currency);
        const auto& claims = d.section->questions[1];
        // An empty if list under mandatory gives a present but empty list of conditions, which is
        // distinct from having no if at all.
        QVERIFY(claims.mandatory && claims.mandatory->conditions && claims.mandatory->conditions->empty());
        const auto& condition = claims.children.at(0).visible->conditions.at(0);
        QCOMPARE(condition.question, std::string("claims"));
        QCOMPARE(condition.calc, std::optional<QString>("equals"));
        QCOMPARE(condition.values->size(), std::size_t(3));
        QVERIFY(condition.values->at(1).is_boolean()); // expected values keep their JSON type
        QCOMPARE(d.underwriterForms.at(0).sections.at(0).getTitle(), QStringLiteral("Extra"));
        // The braces build a vector with the single element 4; round brackets would build four
        // zeros.
        QCOMPARE(d.underwriterIDs, std::vector<std::int64_t>{4});
    }
};

// Generates a main function without GUI support, so the tests need no display. The moc include
// below is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(FormDefinitionTest)
#include "tst_form_definition.moc"
