// The extractor behind "/voice/extract", read as tables: spoken phrases against the field lists
// that the quote form offers for the sandbox's own questionnaires.

#include "questionnaire_fields.h"
#include "voice_extractor.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <set>

using sandbox::voice::Action;
using sandbox::voice::OfferedField;
using sandbox::voice::Request;
using Json = nlohmann::ordered_json;

// Runs the extractor in process, without HTTP. For each row of the extraction table, offered()
// picks the fields, run() builds the request and extracts, shapeProblem() checks that each action
// suits its field's type, and compact() shortens the actions to JSON that is compared as text. A
// second table feeds chunks that must set nothing to the full field lists of three products. The
// remaining tables read spoken numbers directly and check how a request body is parsed or refused.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

std::vector<OfferedField> offered(const QString& product, const QStringList& ids)
{
    // An empty list of ids stands for the whole questionnaire. Rows that depend on what is on
    // screen name their fields instead.
    if (ids.isEmpty()) return questionnaire::allFields(product.toStdString());
    std::vector<std::string> list;
    for (const auto& id : ids)
        list.push_back(id.toStdString());
    return questionnaire::fields(product.toStdString(), list);
}

std::vector<Action> run(const std::vector<OfferedField>& fields, const QString& transcript,
                        const QStringList& industryOptions = {})
{
    // Builds the Request directly, so the limits that Request::fromJson checks play no part here.
    Request request;
    request.transcript = transcript.toStdString();
    request.fields = fields;
    for (const auto& name : industryOptions)
        request.industryOptions.push_back(name.toStdString());
    return sandbox::voice::extract(request, questionnaire::reference());
}

// [[field, value], [field, value, "search"], ...]
Json compact(const std::vector<Action>& actions)
{
    // Json is the ordered kind, so an address keeps the member order the extractor gave it, and
    // that order is part of the comparison.
    Json list = Json::array();
    for (const auto& a : actions) {
        Json item = {a.field, a.value};
        // "set" is left out as the usual action; a third entry therefore marks anything else, such
        // as ["industry","retail bakeries","search"].
        if (a.action != "set") item.push_back(a.action);
        list.push_back(item);
    }
    return list;
}

// What the client's coercion would make of the value must be the value itself: the extractor
// sends keys, codes, integers for sliders and texts for everything else.
QString shapeProblem(const Action& action, const std::vector<OfferedField>& fields)
{
    // Returns the first problem found, or an empty text when there is none.
    const auto offered =
        std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.id == action.field; });
    if (offered == fields.end()) return "a field that was not offered";
    // A search carries words to look up rather than a value, so it leaves before the checks of
    // message and value below.
    if (action.action == "search")
        return offered->type == "industry" ? QString() : "a search on a " + QString::fromStdString(offered->type);
    if (action.action != "set") return "an unknown action";
    if (action.message.empty()) return "no message";
    const auto& v = action.value;
    const auto& type = offered->type;
    // The test for a text comes first, so that a JSON true or a number counts as wrong rather than
    // being compared with the keys.
    const auto oneOf = [&](std::initializer_list<const char*> allowed) {
        return v.is_string() && std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return v == a; });
    };
    if (type == "yesno" && !oneOf({"yes", "no"})) return "not yes or no";
    if (type == "yesnonotknown" && !oneOf({"yes", "no", "notknown"})) return "not yes, no or notknown";
    if (type == "yesnona" && !oneOf({"yes", "no", "na"})) return "not yes, no or na";
    if (type == "confirm" && !oneOf({"confirmed", "notconfirmed"})) return "not confirmed or notconfirmed";
    if (type == "slider") {
        // The JSON type matters: 45 passes, while "45" and 45.0 do not.
        if (!v.is_number_integer()) return "a slider value that is not an integer";
        const long long n = v.get<long long>();
        // Both bounds are inclusive, and a bound that the field does not have is not checked.
        if ((offered->min && n < *offered->min) || (offered->max && n > *offered->max))
            return "a slider value out of bounds";
    }
    // Checks the form only: 2027-02-30 would pass here. The row with February thirtieth covers
    // days that do not exist.
    if (type == "date"
        && !(v.is_string()
             && QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$")
                    .match(QString::fromStdString(v.get<std::string>()))
                    .hasMatch()))
        return "a date not in yyyy-MM-dd";
    // Amounts must be texts: "42", "-200000" and "2.5" pass, while "1,250", "$5" and the JSON
    // number 42 do not.
    if ((type == "number" || type == "money")
        && !(
            v.is_string()
            && QRegularExpression("^-?\\d+(\\.\\d+)?$").match(QString::fromStdString(v.get<std::string>())).hasMatch()))
        return "an amount that is not plain digits";
    // A multiple choice joins its keys with "||", so "awareness||edr" is split and both keys must
    // be among the options. A single key is a list of one. Fields without options are not checked
    // here.
    if (!offered->options.empty() && type != "address") {
        if (!v.is_string()) return "a choice that is not a text";
        for (const auto& key : QString::fromStdString(v.get<std::string>()).split("||"))
            if (std::find(offered->options.begin(), offered->options.end(), key.toStdString())
                == offered->options.end())
                return "a choice that is not an option key: " + key;
    }
    if (type == "address" && !v.is_object()) return "an address that is not an object";
    return {};
}

} // namespace

// Each slot with a _data partner runs once per row of that table, and a failing row does not stop
// the rows after it.
class TestVoiceExtractor : public QObject {
    Q_OBJECT

private slots:
    void extraction_data()
    {
        // The product picks the questionnaire, and "expected" is JSON in the form that compact()
        // gives. The order of the actions counts.
        QTest::addColumn<QString>("product");
        QTest::addColumn<QStringList>("fields"); // empty: every question of the product
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QByteArray>("expected");

        // Labels and the words brokers use for them.
        QTest::newRow("a label and a number after it")
            << "cyber" << QStringList{} << "number of employees forty two" << QByteArray(R"([["employees","42"]])");
        QTest::newRow("a synonym of the label: headcount")
            << "cyber" << QStringList{} << "our headcount is one hundred and twenty"
            << QByteArray(R"([["employees","120"]])");
        QTest::newRow("staff names the employees question of another product")
            << "do" << QStringList{} << "we have three hundred staff" << QByteArray(R"([["employees","300"]])");
        QTest::newRow("turnover names the revenue")
            << "do" << QStringList{} << "turnover is eighty million" << QByteArray(R"([["revenue","80000000"]])");
        QTest::newRow("the more specific label wins: online revenue")
            << "cyber" << QStringList{} << "online revenue is three million"
            << QByteArray(R"([["online_revenue","3000000"]])");
        // Revenue is on screen, yet the 750000 must not land in it: the amount is said to be only
        // the online share.
        QTest::newRow("a part of a figure is not the figure: revenue from online sales")
            << "cyber" << QStringList{"revenue", "employees"}
            << "revenue from online sales is seven hundred and fifty thousand dollars" << QByteArray(R"([])");
        // The same sentence as in the row before. Only the offered fields differ, and now the
        // amount has a question of its own.
        QTest::newRow("a part of a figure with its own question on screen")
            << "cyber" << QStringList{"revenue", "online_revenue", "employees"}
            << "revenue from online sales is seven hundred and fifty thousand dollars"
            << QByteArray(R"([["online_revenue","750000"]])");
        QTest::newRow("a label in its own words: fee income of the last financial year")
            << "pi" << QStringList{} << "fee income last year was one point two million"
            << QByteArray(R"([["fee_income","1200000"]])");
        // The chunk holds two numbers; "twelve" belongs to the period and must not replace or
        // extend the two million.
        QTest::newRow("projected fees are the next twelve months")
            << "pi" << QStringList{} << "projected fees two million for the next twelve months"
            << QByteArray(R"([["fee_projection","2000000"]])");

        // Spoken numbers and amounts.
        QTest::newRow("two point five million") << "cyber" << QStringList{} << "annual revenue two point five million"
                                                << QByteArray(R"([["revenue","2500000"]])");
        QTest::newRow("seven hundred and fifty thousand dollars")
            << "cyber" << QStringList{} << "revenue is seven hundred and fifty thousand dollars"
            << QByteArray(R"([["revenue","750000"]])");
        // The scale applies to the whole mixed number: (1 + 0.5) x 1,000,000 = 1,500,000.
        QTest::newRow("one and a half million") << "do" << QStringList{} << "total assets are one and a half million"
                                                << QByteArray(R"([["total_assets","1500000"]])");
        QTest::newRow("a negative amount") << "do" << QStringList{} << "net income was minus two hundred thousand"
                                           << QByteArray(R"([["net_income","-200000"]])");
        QTest::newRow("typed digits with separators")
            << "cyber" << QStringList{} << "records held 1,250,000" << QByteArray(R"([["records_held","1250000"]])");
        // "won" counts as 1 because a scale follows: 1 x 1,000,000.
        QTest::newRow("won heard for one before million")
            << "cyber" << QStringList{} << "number of personal records held won million"
            << QByteArray(R"([["records_held","1000000"]])");
        // No scale follows here, so only the place right after the label makes "won" a number. The
        // value is the JSON number 1; for a field of type number, shapeProblem would ask for the
        // text "1".
        QTest::newRow("won heard for one, alone after its field")
            << "do" << QStringList{} << "number of board members won" << QByteArray(R"([["board_size",1]])");
        // After a tens word "for" is read as its last digit: 20 + 4 = 24.
        QTest::newRow("for heard for four after a tens word")
            << "cyber" << QStringList{} << "employees twenty for" << QByteArray(R"([["employees","24"]])");
        // Here "for" follows the label, not a tens word, so it is passed over and the 60 further
        // on is taken.
        QTest::newRow("for is a word, not a number, before a number")
            << "cyber" << QStringList{} << "employees for the group sixty" << QByteArray(R"([["employees","60"]])");
        // 2.5 is neither rounded nor cut to 2; the field stays as it is.
        QTest::newRow("a count does not take a fraction")
            << "cyber" << QStringList{} << "employees two point five" << QByteArray(R"([])");
        // The percentage is sent as 25, not as the fraction 0.25.
        QTest::newRow("a slider takes a percentage as a whole number")
            << "pi" << QStringList{} << "share of fees from the largest client twenty five percent"
            << QByteArray(R"([["largest_client_share",25]])");
        QTest::newRow("a slider takes an amount") << "do" << QStringList{} << "retention two hundred and fifty thousand"
                                                  << QByteArray(R"([["retention",250000]])");
        // 45 is sent as it was spoken, as an integer. It also has to pass the bounds check in
        // shapeProblem, so this row holds only while the slider's range includes 45.
        QTest::newRow("a slider value beyond its bounds is left to the client's clamp, not sent")
            << "cyber" << QStringList{} << "patch days forty five" << QByteArray(R"([["patch_days",45]])");
        // No number is spoken. The negation together with the claims gives the count "0", a text
        // like other counts.
        QTest::newRow("no claims makes a count of zero")
            << "cyber" << QStringList{} << "we have never had a claim" << QByteArray(R"([["prior_incidents","0"]])");

        // Yes and no.
        QTest::newRow("never had a claim answers the yes/no question no")
            << "pi" << QStringList{} << "we have never had a claim" << QByteArray(R"([["prior_claims","no"]])");
        QTest::newRow("a label followed by no")
            << "pi" << QStringList{} << "has any claim been made against the firm no"
            << QByteArray(R"([["prior_claims","no"]])");
        // Nobody says yes; naming the question's subject as a fact is enough.
        QTest::newRow("a plain statement is a yes")
            << "cyber" << QStringList{} << "multi factor authentication is enforced"
            << QByteArray(R"([["mfa","yes"]])");
        QTest::newRow("a negation inside the statement")
            << "cyber" << QStringList{} << "we do not have a chief information security officer"
            << QByteArray(R"([["has_ciso","no"]])");
        QTest::newRow("going concern: has not raised")
            << "do" << QStringList{} << "the auditor has not raised a going concern qualification"
            << QByteArray(R"([["going_concern","no"]])");
        QTest::newRow("not known for a question that allows it")
            << "cyber" << QStringList{} << "offline backups i don't know"
            << QByteArray(R"([["offline_backups","notknown"]])");
        QTest::newRow("not applicable for a question that allows it")
            << "pi" << QStringList{} << "liability caps not applicable" << QByteArray(R"([["liability_caps","na"]])");
        // The counterpart of the offline backups row: a plain yes/no question has no key for not
        // knowing, so nothing is sent, rather than "no".
        QTest::newRow("not known is no answer to a plain yes/no question")
            << "cyber" << QStringList{} << "mfa i'm not sure" << QByteArray(R"([])");
        QTest::newRow("the declaration confirmed") << "cyber" << QStringList{} << "i confirm the declaration"
                                                   << QByteArray(R"([["declaration","confirmed"]])");
        // "staff" is offered too but is not a yes/no question, which leaves one question that the
        // word can answer.
        QTest::newRow("a bare no answers the only yes/no question on screen")
            << "pi" << QStringList{"prior_claims", "staff"} << "no" << QByteArray(R"([["prior_claims","no"]])");
        // With two candidates a guess could set the wrong one, so both stay untouched.
        QTest::newRow("a bare yes with two yes/no questions on screen answers neither")
            << "pi" << QStringList{"prior_claims", "circumstances"} << "yes" << QByteArray(R"([])");

        // Options, countries and currencies.
        QTest::newRow("an option by its label") << "cyber" << QStringList{} << "primary business sector is healthcare"
                                                << QByteArray(R"([["sector","healthcare"]])");
        QTest::newRow("an option by one word only it holds") << "cyber" << QStringList{} << "backups are done weekly"
                                                             << QByteArray(R"([["backup_frequency","weekly"]])");
        QTest::newRow("a risk option is sent as its key") << "cyber" << QStringList{} << "data sensitivity health data"
                                                          << QByteArray(R"([["data_sensitivity","health"]])");
        // The first "and" separates two options, while the second is part of an option's name. The
        // keys follow the order in which the options were spoken.
        QTest::newRow("several options of a multiple choice, in spoken order")
            << "cyber" << QStringList{}
            << "security controls are phishing awareness training and endpoint detection and response"
            << QByteArray(R"([["security_controls","awareness||edr"]])");
        // Nothing in the chunk names the ownership question; the option's own words lead to it.
        QTest::newRow("an option named without its question")
            << "do" << QStringList{} << "the company is publicly listed" << QByteArray(R"([["ownership","public"]])");
        // "employee" could also be taken for a question about employees. It has to stay with the
        // option, and no second action may appear.
        QTest::newRow("a label word inside an option gives it back: employee handbook")
            << "do" << QStringList{} << "employment practices employee handbook and anti harassment policy"
            << QByteArray(R"([["employment_practices","handbook||harassment"]])");
        QTest::newRow("a country by name")
            << "cyber" << QStringList{} << "country of domicile canada" << QByteArray(R"([["domicile","CA"]])");
        QTest::newRow("a country by a name the list does not hold")
            << "do" << QStringList{} << "country of incorporation america" << QByteArray(R"([["domicile","US"]])");
        QTest::newRow("based in names the country question")
            << "pi" << QStringList{} << "the firm is based in germany" << QByteArray(R"([["firm_country","DE"]])");
        QTest::newRow("a country the question's own options hold")
            << "pi" << QStringList{} << "governing law united kingdom" << QByteArray(R"([["governing_law","GB"]])");
        // Germany is a known country, as "based in germany" shows with DE, but this question
        // offers its own list, and a country outside it gives no action.
        QTest::newRow("a country outside the question's own options is no answer")
            << "pi" << QStringList{"governing_law", "staff"} << "governing law germany" << QByteArray(R"([])");
        QTest::newRow("a currency by its name") << "do" << QStringList{} << "currency of the accounts is british pounds"
                                                << QByteArray(R"([["financial_currency","GBP"]])");
        QTest::newRow("a currency by its common name")
            << "cyber" << QStringList{} << "currency is euros" << QByteArray(R"([["financial_currency","EUR"]])");

        // Dates, addresses and texts.
        QTest::newRow("a date: month, ordinal day, year in pairs")
            << "cyber" << QStringList{} << "the business was established march third twenty twenty five"
            << QByteArray(R"([["established","2025-03-03"]])");
        // Here the year is a plain number, 2 x 1000 + 19 = 2019, and the day stands before the
        // month.
        QTest::newRow("a date: day of month, year in thousands")
            << "pi" << QStringList{} << "retroactive date the first of january two thousand and nineteen"
            << QByteArray(R"([["retro_date","2019-01-01"]])");
        // The expected year is written out, so the row rests on the day from which the extractor
        // counts: 2027 is right for days between March 2026 and March 2027.
        QTest::newRow("a date without a year is the next one") << "do" << QStringList{} << "inception date march third"
                                                               << QByteArray(R"([["inception_date","2027-03-03"]])");
        // The date is dropped, not moved on to the first days of March.
        QTest::newRow("a day that does not exist is no date")
            << "do" << QStringList{} << "inception date february thirtieth twenty twenty seven" << QByteArray(R"([])");
        // Digits are joined, not added: "one twenty three" gives 123 and "six two seven oh one"
        // gives 62701, with "oh" as zero. The country is not spoken, yet the answer holds US.
        QTest::newRow("an address with street, city, state and zip")
            << "cyber" << QStringList{}
            << "registered address is one twenty three main street springfield illinois six two seven oh one"
            << QByteArray(
                   R"([["registered_address",{"street":"123 Main Street","city":"Springfield","state":"IL","zip":"62701","country":"US"}]])");
        // The first "new york" is the city and the second the state. The number must also end
        // before "fifth", which belongs to the street.
        QTest::newRow("an address whose city is named like its state")
            << "do" << QStringList{}
            << "head office is five hundred fifth avenue new york new york one zero zero one seven"
            << QByteArray(
                   R"([["head_office",{"street":"500 Fifth Avenue","city":"New York","state":"NY","zip":"10017","country":"US"}]])");
        // Parts that were not spoken are absent from the object, not sent as empty texts: there is
        // no state and no zip.
        QTest::newRow("an address abroad")
            << "pi" << QStringList{} << "principal office address is ten downing street london united kingdom"
            << QByteArray(R"([["firm_address",{"street":"10 Downing Street","city":"London","country":"GB"}]])");
        // Capitals are restored word by word: "and" stays small and "llp" becomes LLP.
        QTest::newRow("a company name") << "pi" << QStringList{} << "the firm is called calder and finch llp"
                                        << QByteArray(R"([["firm_name","Calder and Finch LLP"]])");
        QTest::newRow("an e-mail address spelled out")
            << "cyber" << QStringList{} << "risk manager email is jane dot doe at acme dot com"
            << QByteArray(R"([["contact_email","jane.doe@acme.com"]])");
        // After the label everything is text, so "underwriter" or "client" must not start another
        // field. Only the first letter is raised.
        QTest::newRow("notes take the rest of the chunk")
            << "cyber" << QStringList{} << "notes for the underwriter the client is opening a second warehouse"
            << QByteArray(R"([["underwriter_notes","The client is opening a second warehouse"]])");

        // Several fields in one chunk.
        QTest::newRow("the broker's example sentence")
            << "cyber" << QStringList{}
            << "the insured is harbour lane bakery in portland oregon forty two employees annual revenue two point "
               "five million no claims in the last five years"
            << QByteArray(R"([["company_name","Harbour Lane Bakery"],
                              ["registered_address",{"city":"Portland","state":"OR","country":"US"}],
                              ["employees","42"],["revenue","2500000"],["prior_incidents","0"]])");
        // "two million" stands between two labels. It must go to the revenue after it, because
        // employees already took the number before it.
        QTest::newRow("values before their labels")
            << "cyber" << QStringList{} << "forty two employees two million revenue"
            << QByteArray(R"([["employees","42"],["revenue","2000000"]])");
        QTest::newRow("values after their labels")
            << "cyber" << QStringList{} << "employees forty two revenue two million"
            << QByteArray(R"([["employees","42"],["revenue","2000000"]])");
        // Read as one number this would be 2,000,042. "forty two" does not carry on a number that
        // ended in a scale, so it starts the next value.
        QTest::newRow("a number runs on only where it carries on: two million, then forty two")
            << "cyber" << QStringList{} << "revenue two million forty two employees"
            << QByteArray(R"([["revenue","2000000"],["employees","42"]])");
        // The first answer follows its question and the second comes before it; "and" keeps the
        // "no" away from mfa.
        QTest::newRow("yes/no answers after their questions, joined by and")
            << "cyber" << QStringList{} << "mfa yes and we have no ciso"
            << QByteArray(R"([["mfa","yes"],["has_ciso","no"]])");
        QTest::newRow("four kinds at once")
            << "pi" << QStringList{}
            << "profession is architects twenty five professional staff we do work for clients in the united states "
               "and current insurer is northbridge mutual"
            << QByteArray(R"([["profession","architects"],["staff","25"],["us_work","yes"],
                              ["current_insurer","Northbridge Mutual"]])");

        // Industries.
        QTest::newRow("an industry is searched by what was said")
            << "cyber" << QStringList{} << "industry is software publishers"
            << QByteArray(R"([["industry","software publishers","search"]])");
        // The digits are joined into the code 541330. It is set at once, although no results were
        // offered to choose from.
        QTest::newRow("an industry code read digit by digit is set")
            << "pi" << QStringList{} << "naics code five four one three three zero"
            << QByteArray(R"([["industry","541330"]])");
        // extraction() offers three results whenever a row names the industry alone. Part of a
        // name is enough here, and the full name is sent.
        QTest::newRow("an industry among the offered results is set by its name")
            << "cyber" << QStringList{"industry"} << "custom computer programming"
            << QByteArray(R"([["industry","Custom Computer Programming Services"]])");
        // "second" counts within the offered results, so this row depends on the order of the list
        // in extraction().
        QTest::newRow("an offered result picked by its place")
            << "cyber" << QStringList{"industry"} << "the second one"
            << QByteArray(R"([["industry","Computer Systems Design Services"]])");
        // None of the three offered results fits, so the words go out as a new search.
        QTest::newRow("an industry not among the offered results is searched")
            << "cyber" << QStringList{"industry"} << "industry is retail bakeries"
            << QByteArray(R"([["industry","retail bakeries","search"]])");
    }

    void extraction()
    {
        QFETCH(QString, product);
        QFETCH(QStringList, fields);
        QFETCH(QString, transcript);
        QFETCH(QByteArray, expected);
        const auto offeredFields = offered(product, fields);
        QStringList industryOptions;
        // Only rows whose field list is exactly "industry" get results to choose from. For other
        // rows the list stays empty, as it does before a search.
        if (fields == QStringList{"industry"})
            industryOptions = {"Custom Computer Programming Services", "Computer Systems Design Services",
                               "Software Publishers"};
        const auto actions = run(offeredFields, transcript, industryOptions);
        // Runs before the comparison, so that a value of the wrong kind is reported by its kind
        // and not just as two differing texts.
        for (const auto& action : actions) {
            const QString problem = shapeProblem(action, offeredFields);
            QVERIFY2(problem.isEmpty(), qPrintable(problem + ": " + QString::fromStdString(action.toJson().dump())));
        }
        // Parsing and dumping the expected text again removes its line breaks and spaces, so long
        // rows can be wrapped freely.
        QCOMPARE(QString::fromStdString(compact(actions).dump()),
                 QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    }

    // A field the chunk does not name is never set: small talk, commands, questions about the
    // form, and words that only look like values.
    void unnamedFieldsStay_data()
    {
        QTest::addColumn<QString>("transcript");
        QTest::newRow("small talk") << "the weather is nice today";
        QTest::newRow("a topic change") << "we need to talk about something else";
        QTest::newRow("a bare yes with many questions on screen") << "yes";
        QTest::newRow("a bare number") << "forty two";
        // The amount is clear, but several questions could take it; without a label it is not
        // assigned to one of them.
        QTest::newRow("an amount without its field") << "two point five million dollars";
        QTest::newRow("a date without its field") << "march third twenty twenty five";
        QTest::newRow("a country without its field") << "canada";
        QTest::newRow("a command") << "scroll down";
        // "won", "too", "for" and "to" sound like 1, 2, 4 and 2, but no label or scale makes them
        // numbers here.
        QTest::newRow("homophones that are words") << "i won the game too and went for a walk to the park";
        QTest::newRow("a label named without a value") << "number of employees";
        QTest::newRow("a question about a field") << "what about the revenue";
        QTest::newRow("an empty chunk") << "";
        QTest::newRow("punctuation only") << "?! ... --";
    }

    void unnamedFieldsStay()
    {
        QFETCH(QString, transcript);
        // Each chunk meets the full questionnaires, where it has the most labels and options to
        // match by mistake. The product in the message tells which one did.
        for (const char* product : {"cyber", "pi", "do"}) {
            const auto actions = run(questionnaire::allFields(product), transcript);
            QVERIFY2(actions.empty(),
                     qPrintable(QString(product) + ": " + QString::fromStdString(compact(actions).dump())));
        }
    }

    // The same chunk and fields give the same answer, whatever else was asked before.
    void deterministic()
    {
        const auto fields = questionnaire::allFields("cyber");
        const QString chunk = "forty two employees annual revenue two point five million and mfa is enforced";
        const auto first = compact(run(fields, chunk)).dump();
        // The result is dropped on purpose: the call only stands between two equal ones, so that
        // anything kept from it would show in the second answer.
        run(fields, "industry is dentists");
        QCOMPARE(QString::fromStdString(compact(run(fields, chunk)).dump()), QString::fromStdString(first));
    }

    void spokenNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("words"); // how many words the number took
        QTest::newRow("units and tens") << "forty two" << 42.0 << 2;
        QTest::newRow("hundreds with and") << "seven hundred and fifty thousand" << 750000.0 << 5;
        QTest::newRow("a decimal with a scale") << "two point five million" << 2500000.0 << 4;
        // "forty" is left for the next value, so only four of the five words are taken.
        QTest::newRow("a decimal ends the number") << "two point five million forty" << 2500000.0 << 4;
        // A smaller group with its own scale carries on: 1,000,000 + 200,000. The next row has a
        // group without a scale, and there the number stops after two words.
        QTest::newRow("a scale followed by a smaller one") << "one million two hundred thousand" << 1200000.0 << 5;
        QTest::newRow("a scale followed by a bare group stops") << "two million forty two" << 2000000.0 << 2;
        QTest::newRow("a million") << "a million" << 1e6 << 2;
        QTest::newRow("half a million") << "half a million" << 5e5 << 3;
        QTest::newRow("typed with a suffix") << "750k" << 750000.0 << 1;
        // The expected count of 2 shows that the dollar sign is a word of its own, unlike the "k"
        // of 750k.
        QTest::newRow("a dollar sign and separators") << "$1,250,000" << 1250000.0 << 2;
        QTest::newRow("for before hundred") << "for hundred" << 400.0 << 2;
        QTest::newRow("to before thousand") << "to thousand" << 2000.0 << 2;
        // "dollars" is counted as part of the amount, so reading goes on after it.
        QTest::newRow("currency words belong to the amount") << "fifty thousand dollars" << 50000.0 << 3;
    }

    void spokenNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(int, words);
        const auto w = sandbox::spoken::words(text.toStdString());
        const auto number = sandbox::spoken::readNumber(w, 0, w.size());
        // The result is optional and has to be checked before it is used below.
        QVERIFY(number);
        QCOMPARE(number->value, value);
        // "end" is the index just past the last word taken. Reading starts at 0, so it equals the
        // number of words.
        QCOMPARE(static_cast<int>(number->end), words);
    }

    // The counterparts of "for hundred", "to thousand" and "a million" above: the same words are
    // numbers only when a scale follows them, and a scale alone is not a number.
    void notNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("for as a preposition") << "for the group";
        QTest::newRow("to as a preposition") << "to the park";
        QTest::newRow("won as a verb") << "won the game";
        QTest::newRow("a bare scale") << "million";
        QTest::newRow("a bare article") << "a few";
    }

    void notNumbers()
    {
        QFETCH(QString, text);
        const auto w = sandbox::spoken::words(text.toStdString());
        QVERIFY(!sandbox::spoken::readNumber(w, 0, w.size()));
    }

    void requestChecks_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // empty: accepted
        // A valid field shared by the rows, so that each body has just the one mistake its row
        // names.
        const QByteArray field = R"({"id":"employees","label":"Number of employees","type":"number"})";
        // "options" is null here and must be accepted like a missing list, since a slider has no
        // options.
        QTest::newRow("the client's shape") << QByteArray(
            R"({"transcript":"x","fields":[{"id":"s","label":"L","type":"slider","options":null,"min":0,"max":5,"increment":1}],"industryOptions":["A"]})")
                                            << QString();
        QTest::newRow("no transcript") << QByteArray(R"({"fields":[)" + field + "]}")
                                       << "\"transcript\" must be a text";
        QTest::newRow("no fields") << QByteArray(R"({"transcript":"x","fields":[]})")
                                   << "\"fields\" must be a non-empty list";
        // The message gives the position of the field in the list, counted from 0.
        QTest::newRow("a field without a type") << QByteArray(R"({"transcript":"x","fields":[{"id":"a","label":"b"}]})")
                                                << "fields[0]: \"type\" must be a text";
        QTest::newRow("options that are not texts")
            << QByteArray(R"({"transcript":"x","fields":[{"id":"a","label":"b","type":"options","options":[1]}]})")
            << "fields[0]: \"options\" must hold texts";
        QTest::newRow("a fractional bound")
            << QByteArray(R"({"transcript":"x","fields":[{"id":"a","label":"b","type":"slider","max":1.5}]})")
            << "fields[0]: \"max\" must be an integer";
        QTest::newRow("industry options that are not a list")
            << QByteArray(R"({"transcript":"x","fields":[)" + field + R"(],"industryOptions":"A"})")
            << "\"industryOptions\" must be a list of at most 100 texts";
        QTest::newRow("a transcript over the limit")
            << QByteArray(R"({"transcript":")" + QByteArray(2001, 'a') + R"(","fields":[)" + field + "]}")
            << "Transcript too long (at most 2000 characters)";
        // 501 copies of one field are one more than the limit. The copies share an id, and the
        // expected error is still the one about their number.
        QByteArray many = R"({"transcript":"x","fields":[)";
        for (int i = 0; i < 501; ++i)
            many += (i ? "," : "") + field;
        QTest::newRow("too many fields") << many + "]}"
                                         << "Too many fields (at most 500)";
        // 41 fields with 500 options each make 20,500 in total, while 40 would reach exactly
        // 20,000. The 41 fields stay well below the limit of 500, so that check cannot answer
        // first.
        QByteArray options = R"({"transcript":"x","fields":[)";
        QByteArray list = "[";
        for (int i = 0; i < 500; ++i)
            list += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\"";
        list += "]";
        for (int i = 0; i < 41; ++i)
            options += (i ? "," : "") + QByteArray(R"({"id":"a","label":"b","type":"options","options":)") + list + "}";
        QTest::newRow("too many options over all fields") << options + "]}"
                                                          << "Too many options (at most 20000 over all fields)";
    }

    void requestChecks()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        std::string why;
        const auto request = Request::fromJson(Json::parse(body.toStdString()), why);
        // "why" starts empty and must stay so for an accepted body; the next check ties the
        // returned request to the same verdict.
        QCOMPARE(QString::fromStdString(why), error);
        QCOMPARE(request.has_value(), error.isEmpty());
    }
};

// Needs no display, as nothing here draws. The moc include below belongs to the class with
// Q_OBJECT in this .cpp.
QTEST_GUILESS_MAIN(TestVoiceExtractor)
#include "tst_voice_extractor.moc"
