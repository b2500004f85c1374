// Decoding service JSON with its nesting cap, the text form of values (numbers above all), and the
// typed reader's depth guard for values built in code.

#include "core/json/json_decode.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"

#include <QTest>

#include <string>

using tarnwell::json::Json;
namespace json = tarnwell::json;

namespace {

// Far beyond the cap of 64, and deep enough that code using one stack frame per level could run
// out of stack.
constexpr std::size_t deep = 100000;

// The innermost array is empty, so the depth equals the argument: 2 gives "[[]]".
std::string nestedArrays(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

// The innermost value is the number 1, which adds no level: 2 gives {"a":{"a":1}}.
std::string nestedObjects(std::size_t levels)
{
    std::string text;
    for (std::size_t i = 0; i < levels; ++i)
        text += "{\"a\":";
    text += "1";
    text.append(levels, '}');
    return text;
}

// Built by moving each level into the next: nothing here recurses.
Json nestedInCode(std::size_t levels, bool objects)
{
    Json value = 1;
    for (std::size_t i = 0; i < levels; ++i) {
        Json outer = objects ? Json::object() : Json::array();
        if (objects)
            outer["a"] = std::move(value);
        else
            outer.push_back(std::move(value));
        // Moving keeps each step cheap. Copying would walk the whole nest built so far at every
        // level.
        value = std::move(outer);
    }
    return value;
}

// Returns the message of the DecodeError. The marker for success is not empty, so an unexpected
// decode shows up clearly in a failed comparison.
QString decodeFailure(const std::string& text)
{
    try {
        json::decode(text);
        return QStringLiteral("<decoded>");
    } catch (const json::DecodeError& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Three guards on depth are covered: the decoder refuses text while reading it, deeperThan
// measures a finished value, and the reader counts the path above an object. All of them allow 64
// levels and refuse 65.
class JsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodeRefusesDeepNesting_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("failure"); // empty: decodes
        const QString tooDeep = QStringLiteral("nested deeper than 64 levels");
        QTest::newRow("64 arrays is the most allowed") << QByteArray::fromStdString(nestedArrays(64)) << "";
        QTest::newRow("64 objects is the most allowed") << QByteArray::fromStdString(nestedObjects(64)) << "";
        QTest::newRow("65 arrays") << QByteArray::fromStdString(nestedArrays(65)) << tooDeep;
        QTest::newRow("65 objects") << QByteArray::fromStdString(nestedObjects(65)) << tooDeep;
        QTest::newRow("100,000 arrays") << QByteArray::fromStdString(nestedArrays(deep)) << tooDeep;
        QTest::newRow("100,000 objects") << QByteArray::fromStdString(nestedObjects(deep)) << tooDeep;
        // The text is also incomplete, yet the nesting is what gets reported: the cap applies
        // while reading, before the missing brackets are noticed at the end.
        QTest::newRow("100,000 open brackets never closed")
            << QByteArray::fromStdString(std::string(deep, '[')) << tooDeep;
        // Positions count from 0. The text is 11 bytes long, so byte 11 means that the input ended
        // too early.
        QTest::newRow("a cut-off text") << QByteArray(R"({"a": [1, 2)") << "not valid JSON (error at byte 11)";
        // Byte 3 is the closing bracket, where a value should stand, not the comma at byte 2.
        QTest::newRow("a trailing comma") << QByteArray("[1,]") << "not valid JSON (error at byte 3)";
        QTest::newRow("an empty text") << QByteArray() << "not valid JSON (error at byte 0)";
        QTest::newRow("text after the value") << QByteArray("{} {}") << "not valid JSON (error at byte 3)";
    }
    void decodeRefusesDeepNesting()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, failure);
        const std::string input = text.toStdString();
        if (failure.isEmpty()) {
            // Being accepted is not enough: the value also has to equal what the library's parser
            // makes of the same text.
            QVERIFY(json::decode(input) == Json::parse(input));
        } else {
            QCOMPARE(decodeFailure(input), failure);
            std::string error;
            // The variant that does not throw must refuse the same inputs with the same message.
            QVERIFY(!json::tryDecode(input, &error));
            QCOMPARE(QString::fromStdString(error), failure);
        }
    }

    // The decoder builds what the library's own parser builds.
    void decodeKeepsWhatTheParserKeeps()
    {
        const std::string text = R"({"b": 1, "a": 1.0, "c": [true, null, "x\u00e9"], "b": -2,
                                    "big": 18446744073709551615, "e": 1e-7, "o": {"k": {}}})";
        const Json decoded = json::decode(text);
        // Compares the dumps because they show key order and tell 1 from 1.0, which compare as
        // equal numbers.
        QCOMPARE(decoded.dump(), Json::parse(text).dump());
        QVERIFY(decoded["a"].is_number_float());              // 1 and 1.0 stay apart
        QVERIFY(decoded["big"].is_number_unsigned());         // beyond int64
        QCOMPARE(decoded.begin().key(), std::string("b"));    // a repeated key keeps its first place
        QCOMPARE(decoded["b"].get<int>(), -2);                // and its last value
        QVERIFY(json::decode("  \"text\" ") == Json("text")); // any value at the top
    }

    // Service answers can carry tokens, and error messages may end up in logs, so a message gives
    // the position and none of the input. This text fails because its closing brace is missing.
    void decodeErrorsQuoteNoText()
    {
        const QString error = decodeFailure(R"({"jwt": "eyJhbGciOi.secret-part")");
        QVERIFY2(!error.contains(QLatin1String("secret")) && !error.contains(QLatin1String("eyJ")), qPrintable(error));
    }

    void depthOfValuesBuiltInCode()
    {
        // A plain value has depth 0; only arrays and objects add a level. The limit itself is
        // still allowed, as the next two lines show with 64 and 65.
        QVERIFY(!json::deeperThan(Json(5), 0));
        QVERIFY(!json::deeperThan(nestedInCode(64, false), 64));
        QVERIFY(json::deeperThan(nestedInCode(65, true), 64));
        QVERIFY(json::deeperThan(nestedInCode(deep, false), 64));
        // Siblings do not add up: only the deepest branch counts.
        const Json wide = Json::parse("[[[1]], [[2]], {\"a\": [3]}]");
        // The value holds seven containers, but no branch is more than three deep.
        QVERIFY(!json::deeperThan(wide, 3));
        QVERIFY(json::deeperThan(wide, 2));
    }

    // Doubles are written with the fewest digits that identify them. From 1e-6 up to just below
    // 1e21 the form is plain, outside that range it has an exponent. A whole number in plain form
    // keeps ".0", which sets it apart from an integer.
    void numberTextForms_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("a million keeps its point") << 1000000.0 << "1000000.0";
        QTest::newRow("a hundred thousand") << 100000.0 << "100000.0";
        QTest::newRow("a negative million") << -1000000.0 << "-1000000.0";
        QTest::newRow("one") << 1.0 << "1.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("a tenth") << 0.1 << "0.1";
        QTest::newRow("a fraction") << 1234.5678 << "1234.5678";
        QTest::newRow("a whole number with a fraction beyond a million") << 2500000.5 << "2500000.5";
        QTest::newRow("one millionth is the smallest plain form") << 1e-6 << "0.000001";
        QTest::newRow("a small fraction with digits") << 0.000123 << "0.000123";
        QTest::newRow("a negative millionth with digits") << -1.5e-6 << "-0.0000015";
        QTest::newRow("a ten-millionth goes to exponent form") << 1e-7 << "1e-7";
        QTest::newRow("a small number with digits") << -1.25e-10 << "-1.25e-10";
        QTest::newRow("just below 1e21 stays plain") << 1e20 << "100000000000000000000.0";
        // Sixteen nines are enough to identify this double, so the remaining places before the
        // point are filled with zeros instead of its exact digits.
        QTest::newRow("the largest double below 1e21") << 999999999999999868928.0 << "999999999999999900000.0";
        QTest::newRow("1e21 goes to exponent form") << 1e21 << "1e+21";
        QTest::newRow("a large number with digits") << 1.5e300 << "1.5e+300";
        QTest::newRow("the largest double") << 1.7976931348623157e308 << "1.7976931348623157e+308";
        QTest::newRow("the smallest double") << 5e-324 << "5e-324";
        // The sum is not the double nearest to 0.3, so "0.3" would read back as another number and
        // 17 digits are needed.
        QTest::newRow("shortest digits of a sum") << 0.1 + 0.2 << "0.30000000000000004";
    }
    void numberTextForms()
    {
        QFETCH(double, number);
        QFETCH(QString, text);
        QCOMPARE(json::textForm(Json(number)), text);
        // The same number inside an array must take the same form, so containers cannot fall back
        // on another number format.
        QCOMPARE(json::textForm(Json::array({number})), QLatin1Char('[') + text + QLatin1Char(']'));
        // Shortest, yet exact: the text reads back as the same double.
        bool ok = false;
        QCOMPARE(text.toDouble(&ok), number);
        QVERIFY(ok);
    }

    void textFormComparesStoredNumbersWithTheirText()
    {
        QVERIFY(json::sameTextForm(Json(1000000.0), Json("1000000.0")));
        QVERIFY(json::sameTextForm(Json("0.000001"), Json(1e-6)));
        // The numbers are equal, but their texts are "1000000.0" and "1000000", and the text
        // decides.
        QVERIFY(!json::sameTextForm(Json(1000000.0), Json(1000000)));
    }

    void compoundTextFormsAreCompactJson_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        // The keys keep the order in which they were written: sorting would put "x" before "zip".
        QTest::newRow("an object in key order") << QByteArray(R"({"street": "1 Main", "zip": 12, "x": null})")
                                                << R"({"street":"1 Main","zip":12,"x":null})";
        QTest::newRow("escapes in keys and texts")
            << QByteArray("{\"a\\\"b\": \"line\\nbreak\\t\\u0001\"}") << "{\"a\\\"b\":\"line\\nbreak\\t\\u0001\"}";
        QTest::newRow("empty containers") << QByteArray(R"([{}, [], [[]]])") << "[{},[],[[]]]";
        // The doubles follow the rules of numberTextForms, while the integers get no ".0", even
        // the one beyond int64.
        QTest::newRow("numbers inside take the same form")
            << QByteArray("[1000000.0, 1e-6, 1e21, 2, -3, 18446744073709551615]")
            << "[1000000.0,0.000001,1e+21,2,-3,18446744073709551615]";
        QTest::newRow("text beyond ASCII stays as it is") << QByteArray(R"(["Zürich"])") << "[\"Zürich\"]";
    }
    void compoundTextFormsAreCompactJson()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        QCOMPARE(json::textForm(Json::parse(value.toStdString())), text);
    }

    void textFormAtAnyDepth()
    {
        const QString arrays = json::textForm(nestedInCode(deep, false));
        // 100,000 opening brackets, the digit 1 and 100,000 closing ones make 200,001 characters.
        QCOMPARE(arrays.size(), qsizetype(2 * deep + 1));
        QVERIFY(arrays.startsWith(QLatin1String("[[[")) && arrays.endsWith(QLatin1String("]]]")));
        // The last opening bracket stands at index deep - 1, so these three characters are the
        // innermost array.
        QCOMPARE(arrays.mid(deep - 1, 3), QStringLiteral("[1]"));

        const QString objects = json::textForm(nestedInCode(deep, true));
        // Each level opens with the five characters {"a": and closes with one brace, around a
        // single 1: 600,001 in all.
        QCOMPARE(objects.size(), qsizetype(5 * deep + 1 + deep));
        QVERIFY(objects.startsWith(QLatin1String("{\"a\":{\"a\":")) && objects.endsWith(QLatin1String("}}}")));
        // The last level opens at 5 * deep - 5. Eight characters from there cover its five opening
        // ones, the 1 and two closing braces.
        QCOMPARE(objects.mid(5 * deep - 5, 8), QStringLiteral("{\"a\":1}}"));
    }

    // Record parsers recurse once per level of records; the reader stops them at the cap.
    void readerRefusesObjectsPastTheCap_data()
    {
        QTest::addColumn<int>("levels"); // path steps above the object
        QTest::addColumn<bool>("accepted");
        // The object takes a level of its own: 63 steps above it make it level 64, the last one
        // allowed.
        QTest::newRow("an object at level 64") << 63 << true;
        QTest::newRow("an object at level 65") << 64 << false;
    }
    void readerRefusesObjectsPastTheCap()
    {
        QFETCH(int, levels);
        QFETCH(bool, accepted);
        // A chain of path nodes on this stack, as nested record parsers build it.
        std::vector<json::JsonPath> chain;
        // Room for the root and every step means that push_back never reallocates. The nodes keep
        // their addresses, which matters if a path refers to its parent.
        chain.reserve(std::size_t(levels) + 1);
        chain.emplace_back();
        for (int i = 0; i < levels; ++i)
            chain.push_back(chain.back().element(0));
        QCOMPARE(chain.back().depth(), std::size_t(levels));
        const Json object = Json::object();
        try {
            // The check sits in the constructor, so an object that is too deep is refused before
            // any member is read. Without an exception, the next line fails the row that expects
            // one.
            json::JsonObject read(object, chain.back());
            QVERIFY(accepted);
        } catch (const json::ParseError& e) {
            QVERIFY2(!accepted, e.what());
            QVERIFY(QString::fromUtf8(e.what()).endsWith(QLatin1String(": nested deeper than 64 levels")));
            QCOMPARE(e.path().substr(0, 6), std::string("[0][0]"));
        }
    }

    void keptValuesAreCheckedWhole()
    {
        const json::JsonPath root;
        const json::JsonPath at = root.member("value");
        // The path counts too: "value" lies one step below the root, so 63 levels inside it reach
        // 64 and pass, while 64 make 65 and throw.
        json::expectWithinDepth(nestedInCode(63, false), at);
        QVERIFY_THROWS_EXCEPTION(json::ParseError, json::expectWithinDepth(nestedInCode(64, false), at));
        QVERIFY_THROWS_EXCEPTION(json::ParseError, json::expectWithinDepth(nestedInCode(deep, true), at));
    }
};

QTEST_GUILESS_MAIN(JsonTest)
#include "tst_json.moc"
