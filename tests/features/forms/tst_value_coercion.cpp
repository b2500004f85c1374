// Values proposed by the extractor, coerced to what each field type stores: one table per rule,
// over the sandbox's own country list where countries matter.

#include "core/llm/llm_field.h"
#include "features/forms/data/models/reference_records.h"
#include "features/forms/logic/value_coercion.h"

#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace tarnwell;
using forms::Country;
using llm::LlmFieldSpec;
using Json = nlohmann::ordered_json;

namespace {

// Loads the list behind the "sandbox" rows from a path fixed at compile time, turning each element
// of the JSON array into a Country. Text that is not valid JSON makes the parse throw.
std::vector<Country> sandboxCountries()
{
    QFile file(QStringLiteral(SANDBOX_COUNTRIES_FILE));
    // Stops the whole run. Going on with an empty list would make the "sandbox" rows behave like
    // "none" rows and fail for a misleading reason.
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", SANDBOX_COUNTRIES_FILE);
    std::vector<Country> out;
    for (const Json& element : Json::parse(file.readAll().toStdString()))
        out.push_back(Country::fromJson(element));
    return out;
}

// A list with the shapes the service may send besides well-formed countries.
std::vector<Country> countriesWithBlanks()
{
    // The first entry has a code but no name, the second a name but no code, and the third is well
    // formed. The "blanks" rows use them to check that an empty name or code is not taken for a
    // match.
    return {Country{QString(), std::nullopt, QStringLiteral("ZZ")},
            Country{QStringLiteral("Narnia"), std::nullopt, QString()},
            Country{QStringLiteral("France"), QStringLiteral("EUR"), QStringLiteral("FR")}};
}

// Turns the list name in a row into the list itself. The lists are static, so the returned
// reference stays valid for the rest of the run. A name other than "sandbox" or "blanks" gives the
// empty list, which is what the "none" rows rely on.
const std::vector<Country>& countriesNamed(const QString& name)
{
    static const std::vector<Country> none;
    // Initialised on the first call whatever name is asked for, so the countries file must be
    // readable even when only "none" rows are run. Later calls reuse the loaded list.
    static const std::vector<Country> sandbox = sandboxCountries();
    static const std::vector<Country> blanks = countriesWithBlanks();
    if (name == u"sandbox") return sandbox;
    if (name == u"blanks") return blanks;
    return none;
}

// extra holds the field's options, optionLabels, min, max and increment as JSON; "countryOptions"
// gives a country field the loaded list as its options, as the form does before a call.
LlmFieldSpec specOf(const QString& type, const QByteArray& extra, const std::vector<Country>& countries)
{
    LlmFieldSpec offeredField;
    offeredField.id = "q1";
    offeredField.label = QStringLiteral("Question");
    offeredField.type = type;
    // Empty input is not valid JSON and would make the parse throw, so a row without extras stands
    // for an empty object.
    const Json e = extra.isEmpty() ? Json::object() : Json::parse(extra.toStdString());
    if (e.contains("options")) {
        // Set only when the key is present, which keeps a field without options apart from one
        // with an empty option list. It also has to hold a value before the loop dereferences it.
        offeredField.options = QStringList();
        for (const Json& key : e["options"])
            *offeredField.options << QString::fromStdString(key.get<std::string>());
    }
    if (e.contains("optionLabels")) {
        offeredField.optionLabels = llm::OptionLabels();
        // ordered_json iterates in the order the keys were written, so the labels keep the order
        // of the row's text. That matters where a short text fits more than one label and the
        // earlier option wins.
        for (auto it = e["optionLabels"].begin(); it != e["optionLabels"].end(); ++it)
            offeredField.optionLabels->emplace_back(QString::fromStdString(it.key()),
                                                    QString::fromStdString(it.value().get<std::string>()));
    }
    // The limits stay unset when the row leaves them out, so "no increment" and "an increment of
    // 0" reach the coercion as two different cases.
    if (e.contains("min")) offeredField.min = e["min"].get<std::int64_t>();
    if (e.contains("max")) offeredField.max = e["max"].get<std::int64_t>();
    if (e.contains("increment")) offeredField.increment = e["increment"].get<std::int64_t>();
    // Comes after the plain options and replaces both them and their labels.
    if (e.value("countryOptions", false)) {
        llm::OptionLabels labels;
        // A country without a code could not be stored as an answer, so it is not offered as an
        // option.
        for (const Country& country : countries)
            if (!country.code.isEmpty()) llm::setOptionLabel(labels, country.code, country.name);
        // The option keys are read back from the labels rather than from the countries, so both
        // lists hold the same codes in the same order.
        QStringList codes;
        for (const auto& [code, name] : labels)
            codes << code;
        offeredField.options = codes;
        offeredField.optionLabels = labels;
    }
    return offeredField;
}

// Columns shared by the tables that checkRow() reads. Their names and types must match its QFETCH
// lines, and this must run before the first row() call of a table.
void addColumns()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("offeredField");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("countries");
    QTest::addColumn<QByteArray>("expected");
}

// Adds one row, its cells in the order of addColumns(). The JSON cells stay raw bytes until
// checkRow() parses them, so a pound or euro sign in a value arrives as the UTF-8 that the JSON
// parser expects.
void row(const char* name, const char* type, const char* offeredField, const char* value, const char* countries,
         const char* expected)
{
    QTest::newRow(name) << QString::fromLatin1(type) << QByteArray(offeredField) << QByteArray(value)
                        << QString::fromLatin1(countries) << QByteArray(expected);
}

// Runs the current row through coerceValueForField(). A failed QCOMPARE returns only from this
// function, so the test slots call it as their sole statement.
void checkRow()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, offeredField);
    QFETCH(QByteArray, value);
    QFETCH(QString, countries);
    QFETCH(QByteArray, expected);
    // The same list builds the field's country options and is handed to the coercion, so the two
    // cannot disagree within a row.
    const auto& list = countriesNamed(countries);
    const Json result =
        forms::coerceValueForField(specOf(type, offeredField, list), Json::parse(value.toStdString()), list);
    // Compared as text: key order and 1 against 1.0 both matter to the answers map.
    QCOMPARE(QString::fromStdString(result.dump()), QString::fromStdString(Json::parse(expected.toStdString()).dump()));
}

// The lower-case label "small business" contains a "b" while "large enterprise" does not; the row
// sending "b" depends on that.
const char* const kSmallLarge = R"({"options":["A","B"],"optionLabels":{"A":"Small Business","B":"Large Enterprise"}})";
// The range is twenty steps of 250000, so an amount such as 1.2 million falls between two steps
// and has to snap.
const char* const kBigSlider = R"({"min":0,"max":5000000,"increment":250000})";
// Has no max, so the upper end comes from the fallback of a million above the min, here 1000000.
const char* const kOpenSlider = R"({"min":0,"increment":1})";
// Holds no codes itself. specOf() builds them from the list named in the same row.
const char* const kCountryOptions = R"({"countryOptions":true})";

} // namespace

// Each rule has a _data slot that fills a table and a slot of the same name that Qt Test runs once
// per row. The tables up to storedAsSent go through checkRow() and so through
// coerceValueForField(). The last two, parseIntLoose and countryCodes, call the helpers in
// forms::coercion directly, which shows their results before a field type adds its own steps such
// as clamping or keeping the text as sent.
class ValueCoercionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void yesNoAndConfirm_data()
    {
        addColumns();
        row("the boolean true is yes", "yesno", "", "true", "none", R"("yes")");
        row("TRUE is yes", "yesno", "", R"("TRUE")", "none", R"("yes")");
        row("yes with spaces around it", "yesno", "", R"("  yes ")", "none", R"("yes")");
        // A JSON number is judged by its text: 1 reads "1" and counts as yes, while 1.0 further
        // down reads "1.0" and matches nothing.
        row("the number 1 is yes", "yesno", "", "1", "none", R"("yes")");
        row("false is no", "yesno", "", "false", "none", R"("no")");
        row("No is no", "yesno", "", R"("No")", "none", R"("no")");
        row("the number 0 is no", "yesno", "", "0", "none", R"("no")");
        row("y is no answer", "yesno", "", R"("y")", "none", "null");
        row("nope is no answer", "yesno", "", R"("nope")", "none", "null");
        row("the number 1.0 reads 1.0, no answer", "yesno", "", "1.0", "none", "null");
        row("null is no answer", "yesno", "", "null", "none", "null");
        row("blank is no answer", "yesno", "", R"("  ")", "none", "null");
        row("confirm: Yes is confirmed", "confirm", "", R"("Yes")", "none", R"("confirmed")");
        row("confirm: true is confirmed", "confirm", "", "true", "none", R"("confirmed")");
        // Here the 0 is quoted. The accepted words are the same as for yesno, and only the stored
        // values differ.
        row("confirm: 0 is not confirmed", "confirm", "", R"("0")", "none", R"("notconfirmed")");
        row("confirm: NotConfirmed in any case", "confirm", "", R"("NotConfirmed")", "none", R"("notconfirmed")");
        row("confirm: maybe is no answer", "confirm", "", R"("maybe")", "none", "null");
    }
    void yesNoAndConfirm() { checkRow(); }

    void sliders_data()
    {
        addColumns();
        // The scale is applied before the snapping: 1.2m is 1200000, and 1200000 / 250000 = 4.8,
        // so the fifth step, 1250000, is stored.
        row("1.2m snaps to the nearest step (4.8 steps round to 5)", "slider", kBigSlider, R"("1.2m")", "none",
            "1250000");
        row("$750k", "slider", kBigSlider, R"("$750k")", "none", "750000");
        row("a spaced, upper-case suffix", "slider", kBigSlider, R"("$ 1.25 M")", "none", "1250000");
        row("above the max gives the max", "slider", kBigSlider, "9000000", "none", "5000000");
        row("below the min gives the min", "slider", kBigSlider, "-5", "none", "0");
        row("thousands separators", "slider", kBigSlider, R"("2,000,000")", "none", "2000000");
        row("digits among words", "slider", kBigSlider, R"("about 500000 dollars")", "none", "500000");
        // 100 + 1000000 = 1000100, and the 2000000 sent is held to that.
        row("without a max the range is a million above the min", "slider", R"({"min":100})", "2000000", "none",
            "1000100");
        // Holding the value to 50 would put it below the min of 100, so such a max is dropped and
        // the fallback range applies.
        row("a max not above the min counts as none", "slider", R"({"min":100,"max":50})", "2000000", "none",
            "1000100");
        // (13 - 10) / 5 = 0.6 steps, which rounds to 1, giving 10 + 5 = 15. Counting from the min
        // keeps each result on a step the slider can show.
        row("steps count from the min", "slider", R"({"min":10,"max":100,"increment":5})", "13", "none", "15");
        // (12 - 10) / 4 is exactly half a step, and it goes up to 10 + 4 = 14.
        row("half a step rounds up", "slider", R"({"min":10,"max":100,"increment":4})", "12", "none", "14");
        // Taken literally, a zero increment would mean dividing by zero when the steps are
        // counted.
        row("an increment of 0 is a step of 1", "slider", R"({"min":0,"max":10,"increment":0})", "7", "none", "7");
        row("no increment is a step of 1", "slider", R"({"min":0,"max":10})", "7", "none", "7");
        row("the number 1.5 rounds to 2", "slider", kOpenSlider, "1.5", "none", "2");
        row("the text 1.5 is one and a half, rounded", "slider", kOpenSlider, R"("1.5")", "none", "2");
        row("words only are no value", "slider", kOpenSlider, R"("a lot")", "none", "null");
        row("a range is no value", "slider", kOpenSlider, R"("5-10")", "none", "null");
        row("null is no value", "slider", kOpenSlider, "null", "none", "null");
        // An amount that does not fit is refused, not held to the upper limit as the 9000000 above
        // is.
        row("an amount beyond 64 bits is no value", "slider", kOpenSlider, R"("99999999999999999999")", "none", "null");
        row("a spoken scale word", "slider", kBigSlider, R"("2.5 million")", "none", "2500000");
        row("a pound sign and m", "slider", kBigSlider, R"("£1.2m")", "none", "1250000");
        row("a euro sign and k", "slider", kBigSlider, R"("€750k")", "none", "750000");
        row("a currency code after the scale", "slider", kBigSlider, R"("2.5M USD")", "none", "2500000");
        // Two numbers leave it open which one is meant. Null, unlike a guess or the min, leaves
        // the slider's present value alone.
        row("an unreadable amount changes nothing", "slider", kBigSlider, R"("2.5 to 3 million")", "none", "null");
    }
    void sliders() { checkRow(); }

    void options_data()
    {
        addColumns();
        // Keys are tried before labels and in their exact case. The later row that sends "b"
        // therefore misses key "B".
        row("an exact key", "options", kSmallLarge, R"("B")", "none", R"("B")");
        row("an equal label, first pass", "options", kSmallLarge, R"("large enterprise")", "none", R"("B")");
        row("part of a label, second pass", "options", kSmallLarge, R"("small")", "none", R"("A")");
        // Traced: "b" is not the key "B", it equals neither label, and the second pass finds it
        // inside "small business", so the answer is A.
        row("a short text is found inside an earlier option's label", "options", kSmallLarge, R"("b")", "none",
            R"("A")");
        // The second pass needs the text as one run inside a single label. An unmatched text is
        // stored as sent and not turned into null.
        row("words of two labels find neither and stay as sent", "options", kSmallLarge, R"("business large")", "none",
            R"("business large")");
        row("an unknown option stays as sent", "options", kSmallLarge, R"("medium")", "none", R"("medium")");
        // Case and punctuation are levelled before comparing, so this reads "large enterprise".
        row("a label holding the text's words", "optionsfilter", kSmallLarge, R"("Large-Enterprise!")", "none",
            R"("B")");
        row("a currency by its name", "currency",
            R"({"options":["USD","EUR"],"optionLabels":{"USD":"US Dollar","EUR":"Euro"}})", R"("euro")", "none",
            R"("EUR")");
        row("no labels: the text as sent", "options", R"({"options":["A"]})", R"("a")", "none", R"("a")");
        // Without its punctuation the text is empty, and an empty string is contained in every
        // label. Unless that is ruled out, the first option would be chosen.
        row("punctuation only matches no label", "options", kSmallLarge, R"("?")", "none", R"("?")");
        row("null is no value", "options", kSmallLarge, "null", "none", "null");
        row("blank is no value", "options", kSmallLarge, R"(" ")", "none", "null");
    }
    void options() { checkRow(); }

    void countries_data()
    {
        addColumns();
        row("an exact code option", "country", kCountryOptions, R"("US")", "sandbox", R"("US")");
        // No option key is spelled "usa", so the three-letter code is translated to the two-letter
        // one.
        row("usa by the three-letter table", "country", kCountryOptions, R"("usa")", "sandbox", R"("US")");
        row("USA by the three-letter table", "country", kCountryOptions, R"("USA")", "sandbox", R"("US")");
        row("U.S.A. by the alias table and the name", "country", kCountryOptions, R"("U.S.A.")", "sandbox", R"("US")");
        row("united states of america", "country", kCountryOptions, R"("united states of america")", "sandbox",
            R"("US")");
        row("a name in another case", "country", kCountryOptions, R"("germany")", "sandbox", R"("DE")");
        row("an ampersand reads as and", "country", kCountryOptions, R"("Bosnia & Herzegovina")", "sandbox", R"("BA")");
        row("a name among other words", "country", kCountryOptions, R"("the united states")", "sandbox", R"("US")");
        row("an unknown name stays as sent", "country", kCountryOptions, R"("Atlantis")", "sandbox", R"("Atlantis")");
        // "uk" is also how "Ukraine" begins, so a search by leading letters would pick the wrong
        // country.
        row("uk is the United Kingdom, not Ukraine", "country", kCountryOptions, R"("uk")", "sandbox", R"("GB")");
        row("U.K. is the United Kingdom", "country", kCountryOptions, R"("U.K.")", "sandbox", R"("GB")");
        // The letters "in" also occur inside names such as "Argentina", so the code has to be
        // tried before the names.
        row("a lower-case code is that country, not a name holding its letters", "country", kCountryOptions, R"("in")",
            "sandbox", R"("IN")");
        // Names are matched on whole words. "India" is only the start of "Indiana", so the text
        // stays as sent.
        row("Indiana is not India", "country", kCountryOptions, R"("Indiana")", "sandbox", R"("Indiana")");
        row("punctuation only matches no country", "country", kCountryOptions, R"("?")", "sandbox", R"("?")");
        row("a dash matches no country", "countrywithoutcurrency", kCountryOptions, R"("-")", "sandbox", R"("-")");
        // The field offers no options here, but the list is still passed to the coercion, which
        // finds the code there.
        row("without options: a name from the loaded list", "countrywithoutcurrency", "", R"("United Kingdom")",
            "sandbox", R"("GB")");
        row("without options: uk", "country", "", R"("uk")", "sandbox", R"("GB")");
        row("without options: a code in lower case", "country", "", R"("gb")", "sandbox", R"("GB")");
        // Stored as "qq" and not "QQ": the upper-case form is used only once a country in the list
        // has that code.
        row("without options: a code no country has is looked up as a name", "country", "", R"("qq")", "sandbox",
            R"("qq")");
        // With an empty list there is nothing to check the code against, so it is accepted by its
        // shape and put in upper case.
        row("no list: a two-letter code", "country", "", R"("gb")", "none", R"("GB")");
        row("no list: a three-letter code", "country", "", R"("GBR")", "none", R"("GB")");
        row("no list: a name stays as sent", "country", "", R"("Germany")", "none", R"("Germany")");
        // The blanks list has an entry with an empty name. Such a name would be found within any
        // text, so without the guard "ZZ" would be the answer.
        row("a country without a name matches nothing", "country", "", R"("Atlantis")", "blanks", R"("Atlantis")");
        // The name matches, but the entry has no code to store. The text is kept instead of an
        // empty answer.
        row("a country without a code is never the answer", "country", "", R"("Narnia")", "blanks", R"("Narnia")");
        row("a named country beside blank ones", "country", "", R"("france")", "blanks", R"("FR")");
        row("null is no value", "country", kCountryOptions, "null", "sandbox", "null");
    }
    void countries() { checkRow(); }

    void addresses_data()
    {
        addColumns();
        // The comma-separated parts are read from both ends: the first is the street, the last is
        // tried as a country, then come the city and the state with its zip. Since checkRow()
        // compares text, the expected keys stand in the order they are set, with country ahead of
        // city.
        row("street, city, state with zip, country", "address", "", R"("1 Main St, Springfield, IL 62701, USA")",
            "sandbox", R"({"street":"1 Main St","country":"US","city":"Springfield","state":"IL","zip":"62701"})");
        row("a street alone", "address", "", R"("1 Main St")", "sandbox", R"({"street":"1 Main St"})");
        row("commas only", "address", "", R"(" , ,, ")", "sandbox", "null");
        row("a city that names no country stays the city", "address", "", R"("1 Main St, Springfield")", "sandbox",
            R"({"street":"1 Main St","city":"Springfield"})");
        row("a lower-case state with a zip+4", "address", "", R"("1 Main St, Springfield, il 62701-1234")", "sandbox",
            R"({"street":"1 Main St","city":"Springfield","state":"IL","zip":"62701-1234"})");
        // The fourth and fifth parts are dropped, even though the last one looks like a zip. A
        // state written out keeps its spelling, while a two-letter one is put in upper case.
        row("a state without a zip, parts after it ignored", "address", "",
            R"("5 Pier Rd, Portland, Oregon, Multnomah County, 97201")", "sandbox",
            R"({"street":"5 Pier Rd","city":"Portland","state":"Oregon"})");
        row("a state named like a country's start keeps its state", "address", "",
            R"("100 Monument Cir, Indianapolis, Indiana")", "sandbox",
            R"({"street":"100 Monument Cir","city":"Indianapolis","state":"Indiana"})");
        // IL is also the country code of Israel. In the last part a state code wins over a country
        // code, and the first part is the street even when it looks like a city.
        row("a state code ends the line, not a country", "address", "", R"("Springfield, IL")", "sandbox",
            R"({"street":"Springfield","state":"IL"})");
        row("a province code after the city", "address", "", R"("1 Bay St, Toronto, on")", "sandbox",
            R"({"street":"1 Bay St","state":"ON","city":"Toronto"})");
        // DE is Delaware as well as Germany; the state reading is the one kept.
        row("a state code shared with a country's", "address", "", R"("1 Main St, Wilmington, DE")", "sandbox",
            R"({"street":"1 Main St","state":"DE","city":"Wilmington"})");
        row("uk ends an address in the United Kingdom", "address", "", R"("10 Downing St, London, UK")", "sandbox",
            R"({"street":"10 Downing St","country":"GB","city":"London"})");
        // "gb" is not a state code, so the last part is still tried as a country, and without a
        // list its two-letter shape is enough.
        row("no list: a two-letter country", "address", "", R"("10 Downing St, London, gb")", "none",
            R"({"street":"10 Downing St","country":"GB","city":"London"})");
        // Several names are accepted for one part, here line1, town, postcode and countryCode, and
        // they are stored under the form's own keys.
        row("an object with other key names", "address", "",
            R"({"line1":"5 High St","town":"Leeds","postcode":"LS1 4AP","countryCode":"gb"})", "sandbox",
            R"({"street":"5 High St","city":"Leeds","zip":"LS1 4AP","country":"GB"})");
        row("an object's lower-case code with no list", "address", "", R"({"line1":"5 High St","countryCode":"gb"})",
            "none", R"({"street":"5 High St","country":"GB"})");
        // The blank street gives way to address1 and the null zip to postal, whose number becomes
        // the text "2000". The result has its own key order: state precedes zip although province
        // follows postal in the input.
        row("an object: blank keys give way to the next, numbers as text", "address", "",
            R"({"street":" ","address1":"2 Bay Rd","zip":null,"postal":2000,"province":"NSW","country":"Australia"})",
            "sandbox", R"({"street":"2 Bay Rd","state":"NSW","zip":"2000","country":"AU"})");
        row("an object's unknown country stays as sent", "address", "", R"({"city":"Ys","country":"Lyonesse"})",
            "sandbox", R"({"city":"Ys","country":"Lyonesse"})");
        // "name" is not an address part and the street is empty, so the answer is null and not an
        // empty object.
        row("an object with nothing usable", "address", "", R"({"name":"Harbour Lane","street":""})", "sandbox",
            "null");
        row("null", "address", "", "null", "sandbox", "null");
    }
    void addresses() { checkRow(); }

    // These types get no parsing. A value is turned into text and trimmed, and blank or null gives
    // no value, so amounts and dates keep the wording they were sent with.
    void storedAsSent_data()
    {
        addColumns();
        row("a number field keeps its commas", "number", "", R"("1,000,000")", "none", R"("1,000,000")");
        row("a money amount given as a number", "money", "", "2500000", "none", R"("2500000")");
        row("a floating-point number in its text form", "number", "", "1.0", "none", R"("1.0")");
        row("a date as said", "date", "", R"(" next Tuesday ")", "none", R"("next Tuesday")");
        row("an industry name", "industry", "", R"("Bakeries")", "none", R"("Bakeries")");
        row("a company", "company", "", R"("Harbour Lane Bakery")", "none", R"("Harbour Lane Bakery")");
        row("a claim text", "claim", "", R"("water damage")", "none", R"("water damage")");
        // Only the exact type "yesno" maps true to "yes"; this similar type keeps the boolean's
        // own text.
        row("another type: a boolean as text", "yesnona", "", "true", "none", R"("true")");
        row("another type: risk", "risk", "", R"("low")", "none", R"("low")");
        row("blank text is no value", "text", "", R"("   ")", "none", "null");
        row("null is no value", "textarea", "", "null", "none", "null");
    }
    void storedAsSent() { checkRow(); }

    void parseIntLoose_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("an integer") << QByteArray("42") << QByteArray("42");
        // Adding a half and rounding down would give 3 here but -2 for the -2.5 in the next row,
        // where -3 is expected.
        QTest::newRow("a number rounds half away from zero") << QByteArray("2.5") << QByteArray("3");
        QTest::newRow("a negative number too") << QByteArray("-2.5") << QByteArray("-3");
        QTest::newRow("separators") << QByteArray(R"("1,000,000")") << QByteArray("1000000");
        QTest::newRow("k") << QByteArray(R"("$750k")") << QByteArray("750000");
        // 2.675 has no exact binary form, so the row checks that no error from it reaches the
        // scaled integer.
        QTest::newRow("m with a fraction, exactly") << QByteArray(R"("2.675m")") << QByteArray("2675000");
        // 0.0000005 times a million is 0.5, so the rounding has to come after the scaling;
        // rounding first would give 0.
        QTest::newRow("m rounds half away from zero") << QByteArray(R"("0.0000005m")") << QByteArray("1");
        QTest::newRow("digits among words") << QByteArray(R"("42 employees")") << QByteArray("42");
        QTest::newRow("a minus sign") << QByteArray(R"("-5")") << QByteArray("-5");
        QTest::newRow("a decimal text") << QByteArray(R"("1.5")") << QByteArray("2");
        QTest::newRow("a dollar amount with cents") << QByteArray(R"("$1,250,000.75")") << QByteArray("1250001");
        QTest::newRow("an exponent") << QByteArray(R"("1e6")") << QByteArray("1000000");
        QTest::newRow("an exponent with a fraction") << QByteArray(R"("2.5E3")") << QByteArray("2500");
        QTest::newRow("a negative decimal") << QByteArray(R"("-0.5")") << QByteArray("-1");
        QTest::newRow("a fraction below one half") << QByteArray(R"(".4")") << QByteArray("0");
        // Too small for a double, yet still a readable number, so it rounds to 0 instead of giving
        // no value.
        QTest::newRow("a tiny exponent") << QByteArray(R"("1e-400")") << QByteArray("0");
        // A double cannot hold this integer exactly and would round it up past the limit, so the
        // digits must not pass through floating point.
        QTest::newRow("the largest 64-bit integer")
            << QByteArray(R"("9223372036854775807")") << QByteArray("9223372036854775807");
        // The magnitude is one more than the largest positive value, so reading the digits as a
        // signed 64-bit number and negating afterwards would fail.
        QTest::newRow("the smallest 64-bit integer")
            << QByteArray(R"("-9223372036854775808")") << QByteArray("-9223372036854775808");
        QTest::newRow("one beyond 64 bits") << QByteArray(R"("9223372036854775808")") << QByteArray("null");
        QTest::newRow("a digit run beyond 64 bits among words")
            << QByteArray(R"("99999999999999999999 dollars")") << QByteArray("null");
        // The digits alone fit, but times a million they come to about 10^20, above the limit of
        // about 9.2 * 10^18. The range therefore has to be checked after scaling.
        QTest::newRow("an m amount beyond 64 bits") << QByteArray(R"("99999999999999m")") << QByteArray("null");
        // The whole part is the largest value that fits, and the half would round it one beyond.
        QTest::newRow("rounding up past 64 bits") << QByteArray(R"("9223372036854775807.5")") << QByteArray("null");
        QTest::newRow("a huge exponent") << QByteArray(R"("1e400")") << QByteArray("null");
        QTest::newRow("a number beyond 64 bits") << QByteArray("1e300") << QByteArray("null");
        // JSON holds this as an unsigned number; a plain conversion to a signed 64-bit integer
        // would turn it into -1.
        QTest::newRow("an unsigned integer beyond 64 bits") << QByteArray("18446744073709551615") << QByteArray("null");
        QTest::newRow("a scale word") << QByteArray(R"("2.5 million")") << QByteArray("2500000");
        QTest::newRow("a pound sign and m") << QByteArray(R"("£1.2m")") << QByteArray("1200000");
        QTest::newRow("a euro sign and k") << QByteArray(R"("€750k")") << QByteArray("750000");
        QTest::newRow("a code after an upper-case M") << QByteArray(R"("2.5M USD")") << QByteArray("2500000");
        QTest::newRow("a code before") << QByteArray(R"("USD 3.75m")") << QByteArray("3750000");
        QTest::newRow("bn") << QByteArray(R"("$1.2bn")") << QByteArray("1200000000");
        QTest::newRow("billion and a currency word")
            << QByteArray(R"("2 billion dollars")") << QByteArray("2000000000");
        QTest::newRow("thousand") << QByteArray(R"("750 thousand")") << QByteArray("750000");
        QTest::newRow("words around a scaled amount")
            << QByteArray(R"("about 2.5 million pounds")") << QByteArray("2500000");
        // A scale has to be a whole word or suffix. Taking the "m" of "members" for one would give
        // 5000000.
        QTest::newRow("a word starting like a scale is no scale") << QByteArray(R"("5 members")") << QByteArray("5");
        QTest::newRow("a range of scaled amounts") << QByteArray(R"("1.5-2.5m")") << QByteArray("null");
        QTest::newRow("two numbers") << QByteArray(R"("between 5 and 10")") << QByteArray("null");
        QTest::newRow("a point between numbers") << QByteArray(R"("2.5.3")") << QByteArray("null");
        QTest::newRow("a minus sign alone") << QByteArray(R"("-")") << QByteArray("null");
        // Merely dropping the sign would join the digits into 510, and reading up to it would give
        // 5; neither is what was said.
        QTest::newRow("a minus inside the digits") << QByteArray(R"("5-10")") << QByteArray("null");
        QTest::newRow("no digits") << QByteArray(R"("none")") << QByteArray("null");
        QTest::newRow("a boolean") << QByteArray("true") << QByteArray("null");
        QTest::newRow("empty") << QByteArray(R"("")") << QByteArray("null");
        QTest::newRow("null") << QByteArray("null") << QByteArray("null");
    }
    void parseIntLoose()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        // The cell is parsed first, so a bare 2.5 arrives as a JSON number and a quoted one as
        // text, and both ways of reading are covered.
        const auto parsed = forms::coercion::parseIntLoose(Json::parse(value.toStdString()));
        // A missing result is written as "null", which keeps it apart from a parsed 0.
        QCOMPARE(parsed ? QByteArray::number(qlonglong(*parsed)) : QByteArray("null"), expected);
    }

    // Shows the lookup on its own. It reports that no country was found, where a country field
    // would keep the text: "Indiana" gives nothing here but stays "Indiana" in the countries
    // table.
    void countryCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("countries");
        QTest::addColumn<QString>("code");
        QTest::newRow("a name") << "Germany"
                                << "sandbox"
                                << "DE";
        QTest::newRow("an alias") << " u.s. "
                                  << "sandbox"
                                  << "US";
        QTest::newRow("a code") << "fr"
                                << "sandbox"
                                << "FR";
        // The country's name may stand among other words as long as its own words are whole and in
        // sequence.
        QTest::newRow("a whole name within the text") << "Seoul, South Korea"
                                                      << "sandbox"
                                                      << "KR";
        QTest::newRow("no country inside another word") << "Indiana"
                                                        << "sandbox"
                                                        << "";
        QTest::newRow("uk") << "uk"
                            << "sandbox"
                            << "GB";
        QTest::newRow("punctuation") << "?"
                                     << "sandbox"
                                     << "";
        QTest::newRow("empty") << "  "
                               << "sandbox"
                               << "";
        QTest::newRow("no list: a code") << "de"
                                         << "none"
                                         << "DE";
        QTest::newRow("no list: a name") << "Germany"
                                         << "none"
                                         << "";
        QTest::newRow("a nameless country is never found") << "Atlantis"
                                                           << "blanks"
                                                           << "";
    }
    void countryCodes()
    {
        QFETCH(QString, text);
        QFETCH(QString, countries);
        QFETCH(QString, code);
        // No country becomes an empty string, which is how the rows write it.
        QCOMPARE(forms::coercion::coerceCountryToCode(text, countriesNamed(countries)).value_or(QString()), code);
    }
};

// Runs without an application object, so the code under test must not need an event loop or other
// application services.
QTEST_APPLESS_MAIN(ValueCoercionTest)
#include "tst_value_coercion.moc"
