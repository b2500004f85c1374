// The industry classification and sanctions searches of the sandbox, asked over verified TLS
// as the questionnaire's lookup fields ask them, in every answer shape the client must read.

#include "sandbox_session.h"

#include <QtTest>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

namespace {

// The two bare paths serve twice: the path builders append a query to them, and faultsReachLookups
// uses them as they stand to name the path of a fault and to look up its request count.
const std::string kIndustries = "/api/v1/naic/search";
const std::string kSanctions = "/api/v1/sanctions/search";
// Compared as part of the whole error body in queryLength, so a change to the server's wording has
// to be made here too.
const std::string kTooLong = "Search text too long (at most 200 characters)";

// Every byte but the unreserved ones percent-encoded, so tests can send any bytes at all.
std::string encoded(const QByteArray& raw)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : raw) {
        // The cast comes first because std::isalnum is undefined for a negative char, which is
        // what bytes from 0x80 up are where char is signed.
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            // High half first, then low: byte 0xC3 gives hex[12] and hex[3], so "%C3".
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// Takes raw bytes and encodes them here, so callers pass the term as typed. An '&' or '#' left as
// it is would end the term early.
std::string industryPath(const QByteArray& term)
{
    return kIndustries + "?term=" + encoded(term) + "&lang=en";
}

// Encodes q itself, like industryPath. Text that is already percent-encoded would be encoded a
// second time, '%' becoming "%25".
std::string sanctionsPath(const QByteArray& q)
{
    return kSanctions + "?q=" + encoded(q);
}

// A match as the client reads it: `id` or else `code`, each a number or a text of digits;
// `name` or else `industry`; `score` a number or a text holding one.
struct ReadIndustry {
    // The defaults of code and score lie outside the ranges industrySearch accepts (six digits,
    // and above 0 up to 1), so a value that was never read cannot pass for a real one.
    long long code = 0;
    std::string name;
    double score = -1;
};

// Gives nullopt for a match that is no object, has no integer or text code, or has no text name. A
// missing score does not reject the match: it stays at -1 and is left to the caller to judge. A
// text that does not start with a number makes std::stoll or std::stod throw instead.
std::optional<ReadIndustry> readIndustry(const json& match)
{
    if (!match.is_object()) return std::nullopt;
    ReadIndustry read;
    // The presence of `id` decides, not its value: {"id": null, "code": "238210"} is rejected
    // without a look at `code`. With neither key, the default null falls through to nullopt below.
    const json code = match.contains("id") ? match["id"] : match.value("code", json());
    // True for whole JSON numbers alone, so 238210.0 is not taken as a code.
    if (code.is_number_integer())
        read.code = code.get<long long>();
    else if (code.is_string())
        read.code = std::stoll(code.get<std::string>());
    else
        return std::nullopt;
    const json name = match.contains("name") ? match["name"] : match.value("industry", json());
    if (!name.is_string()) return std::nullopt;
    read.name = name.get<std::string>();
    const json score = match.value("score", json());
    if (score.is_number())
        read.score = score.get<double>();
    else if (score.is_string())
        read.score = std::stod(score.get<std::string>());
    return read;
}

// The hits in the order the client lists them: `Matches`, then `Entities`.
std::vector<json> readHits(const json& result)
{
    std::vector<json> hits;
    for (const char* key : {"Matches", "Entities"}) {
        // A member that is absent or no array adds nothing, and a null result gives an empty list.
        // That lets one reader serve the split, "matches" and "entities" shapes alike.
        if (result.is_object() && result.contains(key) && result[key].is_array())
            for (const auto& hit : result[key])
                hits.push_back(hit);
    }
    return hits;
}

// The subtitle the client shows: the first address's parts joined, or none.
std::optional<std::string> clientAddress(const json& hit)
{
    // The order matters, since each test makes the next one possible: the key exists, then the
    // list has a first element, then that element is not null. A later address is never consulted,
    // so [null, {...}] shows no subtitle.
    if (!hit.contains("Addresses") || hit["Addresses"].empty() || hit["Addresses"][0].is_null()) return std::nullopt;
    std::string text;
    for (const char* part : {"Address", "City", "Country"}) {
        // A part the address lacks reads as "" and is skipped on the next line, which keeps stray
        // commas out.
        const std::string value = hit["Addresses"][0].value(part, "");
        if (value.empty()) continue;
        // The separator goes in front of a part once there is text before it. City "Fenhollow" and
        // country "Lusenne" without a street give "" + "Fenhollow", then ", Lusenne".
        text += (text.empty() ? "" : ", ") + value;
    }
    return text;
}

// Keeps the order of the list and gives "" for a hit without an Id, so such a hit still shows up
// in a comparison. A std::vector<json>, such as readHits returns, converts to a JSON array on the
// way in.
std::vector<std::string> idsOf(const json& list)
{
    std::vector<std::string> ids;
    for (const auto& hit : list)
        ids.push_back(hit.value("Id", ""));
    return ids;
}

std::vector<std::string> toStd(const QStringList& list)
{
    std::vector<std::string> out;
    for (const auto& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Turns a list into one line of JSON, so that a failed QCOMPARE prints both lists whole. Order
// counts, and the quotes keep ["a, b"] apart from ["a","b"]; an empty list is [].
QString show(const std::vector<std::string>& list)
{
    return QString::fromStdString(json(list).dump());
}

// For lists whose order carries no meaning, such as member names. It sorts its own copy, so the
// caller's list is left as it was.
QString sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return show(list);
}

} // namespace

// Most tests here are tables: Qt Test runs a slot's `_data` function first, then the slot once per
// row. A row builds a path, `ask` sends it with the token of the sandbox for the wanted shape,
// `resultOf` unwraps the answer and the helpers above read it as the client would. Sandboxes start
// on first use and live until cleanupTestCase, so faults, counts and token lifetime carry over
// between rows. A test that changes them must set them back or reset before it relies on them.
class TestSandboxLookups : public QObject {
    Q_OBJECT

    struct Service {
        SandboxSession session;
        // Signed in for once when the sandbox starts, then sent by `ask` with every request. Tests
        // that use up a token sign in for another one.
        std::string jwt;
    };
    // One sandbox per answer shape, by the value of --industry-shape / --sanctions-shape.
    std::map<std::string, std::unique_ptr<Service>> _services;

    // Returns the sandbox for a shape, starting it and signing in on the first call. "default" and
    // "mixed" are separate sandboxes although the tests expect the same answers: one runs without
    // a shape option, the other with it.
    Service& service(const std::string& shape = "default")
    {
        // operator[] inserts an empty pointer for a new shape, and the reference lets the block
        // below fill that very entry.
        auto& found = _services[shape];
        if (!found) {
            found = std::make_unique<Service>();
            std::vector<std::string> args = {"--control-token", kControlToken};
            // The two options share no shape name, so the one string also tells which option to
            // pass. A shape missing from both lists starts a sandbox with the default shapes, so a
            // new one has to be added here.
            if (shape == "id" || shape == "code" || shape == "mixed")
                args.insert(args.end(), {"--industry-shape", shape});
            if (shape == "split" || shape == "matches" || shape == "entities")
                args.insert(args.end(), {"--sanctions-shape", shape});
            found->session.start(args);
            found->jwt = found->session.signIn().value("jwt", "");
        }
        return *found;
    }

    // Expects a finished path with its query already encoded. The token belongs to the sandbox of
    // the same shape, which is why both come from one Service.
    Reply ask(const std::string& path, const std::string& shape = "default")
    {
        auto& s = service(shape);
        return s.session.get(path, {{"Authorization", "Bearer " + s.jwt}});
    }

    // The `result` of a successful answer; fails the test otherwise.
    static json resultOf(const Reply& reply)
    {
        // is_object is tested before value(), which throws on anything but an object, and a body
        // that did not parse is none. Any answer but a success gives null, which the callers'
        // checks for an object or array then turn into a failure.
        if (reply.status != 200 || !reply.data.is_object() || reply.data.value("status", "") != "success")
            return json();
        return reply.data["result"];
    }

private slots:
    // Qt Test calls this once, after the last test function.
    void cleanupTestCase()
    {
        // Each sandbox must stop cleanly, and none may have logged a token or password.
        for (auto& [shape, s] : _services) {
            s->session.finish();
            // The shape goes into the message because several sandboxes are checked in one loop.
            QVERIFY2(s->session.failures.empty(),
                     qPrintable(QString::fromStdString(shape + ": " + json(s->session.failures).dump())));
        }
    }

    // `leading` pins the start of the list and `count` its full length, so a row can fix the
    // ranking without naming every hit: "retail" must give twenty hits with 311811 first, and the
    // other nineteen are free.
    void industrySearch_data()
    {
        QTest::addColumn<QByteArray>("term");
        QTest::addColumn<QList<int>>("leading"); // the first codes, in this order
        QTest::addColumn<int>("count");          // -1: any number

        QTest::newRow("a word finds its title") << QByteArray("dentists") << QList<int>{621210} << 1;
        QTest::newRow("case does not matter") << QByteArray("SoFtWaRe PUB") << QList<int>{513210} << 1;
        QTest::newRow("a word may be begun: whole words rank first")
            << QByteArray("retail") << QList<int>{311811} << 20;
        QTest::newRow("word order is free") << QByteArray("services veterinary") << QList<int>{541940, 812910} << 2;
        // "software" has hits of its own, as the row with the invalid bytes shows, but no title
        // holds "hotels" as well, so the answer is empty and not a list of partial matches.
        QTest::newRow("every word must match") << QByteArray("software hotels") << QList<int>{} << 0;
        QTest::newRow("punctuation separates words")
            << QByteArray("air-conditioning") << QList<int>{221330, 238220, 423730} << 3;
        // The bytes C3 A2 are UTF-8 for an a with circumflex. When editing such literals, mind
        // that a C++ hex escape swallows every hex digit after it: a letter from a to f right
        // behind one needs the literal split in two.
        QTest::newRow("accents are folded") << QByteArray("p\xc3\xa2stries") << QList<int>{311813} << 1;
        // FF and FE occur nowhere in valid UTF-8, so this term is not decodable as a whole, yet
        // the word after them must still be found.
        QTest::newRow("invalid bytes separate words") << QByteArray("\xff\xfesoftware") << QList<int>{513210} << 2;
        QTest::newRow("a code prefix finds every code under it")
            << QByteArray("2382") << QList<int>{238210, 238220, 238290} << 3;
        QTest::newRow("a code prefix with blanks around it") << QByteArray(" 2382 ") << QList<int>{238210} << 3;
        QTest::newRow("a whole code finds itself") << QByteArray("541511") << QList<int>{541511} << 1;
        // The same digits as the row before plus one more. The surplus digit must not be cut off
        // to find 541511.
        QTest::newRow("seven digits are no code") << QByteArray("5415111") << QList<int>{} << 0;
        QTest::newRow("an unknown code prefix") << QByteArray("999") << QList<int>{} << 0;
        QTest::newRow("no title has the word") << QByteArray("zzxqv") << QList<int>{} << 0;
        QTest::newRow("an empty term finds nothing") << QByteArray("") << QList<int>{} << 0;
        QTest::newRow("a blank term finds nothing") << QByteArray(" \t ") << QList<int>{} << 0;
        QTest::newRow("punctuation alone finds nothing") << QByteArray("--") << QList<int>{} << 0;
        QTest::newRow("the list stops at twenty") << QByteArray("manufacturing") << QList<int>{} << 20;
        // Both pinned codes begin with 23, and the prefix rule meets the cap of twenty here.
        QTest::newRow("two digits find the sector, twenty at most")
            << QByteArray("23") << QList<int>{236115, 236116} << 20;
    }

    void industrySearch()
    {
        QFETCH(QByteArray, term);
        QFETCH(QList<int>, leading);
        QFETCH(int, count);

        const json result = resultOf(ask(industryPath(term)));
        // Holds for the rows without hits as well: an empty term must answer with an empty
        // `industries` array, not with null or a missing member.
        QVERIFY2(result.is_object() && result.contains("industries") && result["industries"].is_array(),
                 qPrintable(QString::fromStdString(result.dump())));
        const json& list = result["industries"];
        std::vector<ReadIndustry> read;
        for (const auto& match : list) {
            const auto one = readIndustry(match);
            QVERIFY2(one, qPrintable(QString::fromStdString(match.dump())));
            // Codes have six digits and scores lie above 0 and up to 1. A match without a score
            // arrives here as -1 and fails.
            QVERIFY2(one->code >= 100000 && one->code <= 999999 && !one->name.empty() && one->score > 0
                         && one->score <= 1,
                     qPrintable(QString::fromStdString(match.dump())));
            // Equal scores may follow each other; only a rise is an error.
            if (!read.empty()) QVERIFY2(one->score <= read.back().score, "closer matches come first");
            read.push_back(*one);
        }
        if (count >= 0) QCOMPARE(int(read.size()), count);
        // Guards the loop below, which would otherwise read past the end of a list shorter than
        // `leading`.
        QVERIFY(read.size() >= std::size_t(leading.size()));
        for (int i = 0; i < leading.size(); ++i)
            QCOMPARE(read[i].code, static_cast<long long>(leading[i]));
    }

    // The rows differ in the spelling of the members alone. `shape` also picks the sandbox, since
    // the shape is fixed when a sandbox starts.
    void industryShapes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("keys"); // per match, "id" or "code" shape

        QTest::newRow("mixed by default: both shapes in one list") << "default" << QStringList{"id", "code", "id"};
        QTest::newRow("mixed when asked") << "mixed" << QStringList{"id", "code", "id"};
        QTest::newRow("numbers under id and name") << "id" << QStringList{"id", "id", "id"};
        QTest::newRow("texts under code and industry") << "code" << QStringList{"code", "code", "code"};
    }

    void industryShapes()
    {
        QFETCH(QString, shape);
        QFETCH(QStringList, keys);

        const json list = resultOf(ask(industryPath("2382"), shape.toStdString())).value("industries", json());
        // Besides checking the number of hits, this keeps keys[i] and codes[i] within their three
        // entries in the loop below.
        QCOMPARE(int(list.size()), keys.size());
        const std::vector<long long> codes = {238210, 238220, 238290};
        for (std::size_t i = 0; i < list.size(); ++i) {
            const json& m = list[i];
            const auto where = qPrintable(QString::fromStdString(m.dump()));
            if (keys[int(i)] == "id") {
                // Exactly three members, so a match that carries both spellings at once fails even
                // if each value is right.
                QVERIFY2(m.size() == 3 && m["id"].is_number_integer() && m["name"].is_string()
                             && m["score"].is_number(),
                         where);
            } else {
                // In this shape the score is a text too, and the code must be six characters long.
                QVERIFY2(m.size() == 3 && m["code"].is_string() && m["code"].get<std::string>().size() == 6
                             && m["industry"].is_string() && m["score"].is_string(),
                         where);
            }
            // Whatever the shape, the client reads the same industry.
            QCOMPARE(readIndustry(m)->code, codes[i]);
        }
        // In the "id" shape this title comes from `name`, in the "code" shape from `industry`, and
        // it must be the same text.
        QCOMPARE(QString::fromStdString(readIndustry(list[0])->name),
                 QString("Electrical Contractors and Other Wiring Installation Contractors"));
    }

    // Each row names the ids expected under both lists, so a party that turns up in the wrong list
    // fails as surely as one that is missing.
    void sanctionsSearch_data()
    {
        QTest::addColumn<QByteArray>("q");
        QTest::addColumn<QStringList>("matches");  // ids under "Matches"
        QTest::addColumn<QStringList>("entities"); // ids under "Entities"
        QTest::addColumn<QString>("matchedName");  // of the first hit

        // Stays empty, which tells sanctionsSearch to leave the matched name unchecked.
        const QString none;
        QTest::newRow("the exact name") << QByteArray("Gloomwater Shipping Syndicate") << QStringList{"TWS-0001"}
                                        << QStringList{} << "Gloomwater Shipping Syndicate";
        QTest::newRow("any case, a legal form added")
            << QByteArray("gLOOMWATER shipping SYNDICATE Ltd.") << QStringList{"TWS-0001"} << QStringList{}
            << "Gloomwater Shipping Syndicate";
        QTest::newRow("words in another order")
            << QByteArray("Syndicate Gloomwater Shipping") << QStringList{"TWS-0001"} << QStringList{} << none;
        QTest::newRow("small typos") << QByteArray("Gloomwatter Shiping Syndicate") << QStringList{"TWS-0001"}
                                     << QStringList{} << none;
        // Two of the three words of TWS-0001. The hit must land under Entities, which
        // sanctionsSearch ties to a score of at least 0.8 and below 0.9.
        QTest::newRow("a word missing is a weaker match")
            << QByteArray("Gloomwater Shipping") << QStringList{} << QStringList{"TWS-0001"} << none;
        // The party is TWS-0001 again, but the matched name has to be the alias that was hit and
        // not the name from the rows above.
        QTest::newRow("an alias") << QByteArray("GWS Freight Lines") << QStringList{"TWS-0001"} << QStringList{}
                                  << "GWS Freight Lines";
        // The matched name comes back in the list's own spelling, with the accents and the hyphen
        // the query left out.
        QTest::newRow("accents left out") << QByteArray("Leontine Ebrard Quillon") << QStringList{"TWS-0033"}
                                          << QStringList{} << "L\u00e9ontine \u00c9brard-Quillon";
        QTest::newRow("accents typed where the list has none")
            << QByteArray("Br\xc3\xa4ssbeak Trad\xc3\xadng Ho\xc3\xbcse") << QStringList{"TWS-0002"} << QStringList{}
            << none;
        // C4 86 is U+0106, a C with acute, which lies beyond Latin-1, so folding that covers
        // Latin-1 alone would miss it.
        QTest::newRow("accents of Latin Extended-A")
            << QByteArray("J\xc3\xb3zef \xc4\x86mawski Zmrok") << QStringList{"TWS-0045"} << QStringList{} << none;
        // CC 82 is U+0302, a combining circumflex after a plain u: three bytes for what a composed
        // letter writes in two. Both forms must find the same party.
        QTest::newRow("decomposed accents")
            << QByteArray("Agathe Bru\xcc\x82lenoir") << QStringList{"TWS-0047"} << QStringList{} << none;
        QTest::newRow("punctuation and legal form spelt out")
            << QByteArray("Wraithmoor-Logistics, S.A.") << QStringList{"TWS-0012"} << QStringList{} << none;
        QTest::newRow("a person, names in another order")
            << QByteArray("Vex Barnaby Grimthorn") << QStringList{"TWS-0030"} << QStringList{} << none;
        // The one row that fills both lists, which is why sanctionsShapes asks for the same name.
        QTest::newRow("a related party scores lower")
            << QByteArray("Hollowcrown Air") << QStringList{"TWS-0010"} << QStringList{"TWS-0048"} << "Hollowcrown Air";
        QTest::newRow("an insured of the demo data is no match")
            << QByteArray("Northgate Dental Group LLC") << QStringList{} << QStringList{} << none;
        QTest::newRow("one shared word is no match")
            << QByteArray("Brightwater Logistics Inc.") << QStringList{} << QStringList{} << none;
        // The start of "Gloomwater" finds nothing, unlike in the industry search, where a word may
        // be begun.
        QTest::newRow("three letters typed so far") << QByteArray("Glo") << QStringList{} << QStringList{} << none;
        QTest::newRow("a legal form alone") << QByteArray("Ltd") << QStringList{} << QStringList{} << none;
        QTest::newRow("blank") << QByteArray("   ") << QStringList{} << QStringList{} << none;
        QTest::newRow("empty") << QByteArray("") << QStringList{} << QStringList{} << none;
    }

    void sanctionsSearch()
    {
        QFETCH(QByteArray, q);
        QFETCH(QStringList, matches);
        QFETCH(QStringList, entities);
        QFETCH(QString, matchedName);

        const json result = resultOf(ask(sanctionsPath(q)));
        // In the default shape both lists are present even when empty, and there is no third
        // member.
        QVERIFY2(result.is_object() && result.size() == 2 && result["Matches"].is_array()
                     && result["Entities"].is_array(),
                 qPrintable(QString::fromStdString(result.dump())));
        // Compares ids in order and in full, so an extra hit fails as well as a missing one.
        QCOMPARE(show(idsOf(result["Matches"])), show(toStd(matches)));
        QCOMPARE(show(idsOf(result["Entities"])), show(toStd(entities)));
        const auto hits = readHits(result);
        for (const auto& hit : hits) {
            QVERIFY(hit["Name"].is_string() && !hit["Name"].get<std::string>().empty());
            QVERIFY(hit["Score"].get<double>() >= 0.8 && hit["Score"].get<double>() <= 1);
        }
        // The border of 0.9 belongs to Matches: a score of exactly 0.9 passes here and fails in
        // the loop for Entities.
        for (const auto& hit : result["Matches"])
            QVERIFY2(hit["Score"].get<double>() >= 0.9, "strong matches only under Matches");
        for (const auto& hit : result["Entities"])
            QVERIFY2(hit["Score"].get<double>() < 0.9, "weaker matches under Entities");
        // Reads the first hit without a check for an empty list. That works because the id
        // comparisons above have passed and every row with a matched name expects an id; a new row
        // has to keep to this.
        if (!matchedName.isEmpty()) QCOMPARE(QString::fromStdString(hits.at(0).value("MatchedName", "")), matchedName);
    }

    // `addresses` describes the raw member and `subtitle` what clientAddress makes of it. Absent,
    // empty and null-first lists are three different answers that all lead to no subtitle.
    void sanctionsAddresses_data()
    {
        QTest::addColumn<QByteArray>("q");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("addresses"); // the member as sent: absent, empty, null first, or listed
        QTest::addColumn<QString>("subtitle");  // what the client shows; empty: nothing

        // Four pieces between commas from three members at most: one of the parts holds a comma
        // itself.
        QTest::newRow("a full address") << QByteArray("Gloomwater Shipping Syndicate") << "TWS-0001"
                                        << "listed"
                                        << "Pier 9, Lantern Quay, Port Emberlyn, Valdoria";
        QTest::newRow("no Addresses member") << QByteArray("Obsidian Lantern Exports") << "TWS-0003"
                                             << "absent"
                                             << "";
        QTest::newRow("an empty list") << QByteArray("Thornquill Freight Consortium") << "TWS-0005"
                                       << "empty"
                                       << "";
        // The second address must not step in for the null one, so the subtitle stays empty.
        QTest::newRow("the first address null, a second one known")
            << QByteArray("Cobblemoss Petroleum Holdings") << "TWS-0006"
            << "null first"
            << "";
        QTest::newRow("a person whose only address is null") << QByteArray("Cornelius Fogbottom") << "TWS-0042"
                                                             << "null first"
                                                             << "";
        QTest::newRow("city and country only") << QByteArray("Mirefen Chemical Works") << "TWS-0007"
                                               << "listed"
                                               << "Fenhollow, Lusenne";
        QTest::newRow("no country") << QByteArray("Nightjar Precision Optics") << "TWS-0013"
                                    << "listed"
                                    << "D\u00e4mmerweg 5, Kettleburg";
        QTest::newRow("no city") << QByteArray("Agathe Brulenoir") << "TWS-0047"
                                 << "listed"
                                 << "3 impasse de la Cendre, Lusenne";
    }

    void sanctionsAddresses()
    {
        QFETCH(QByteArray, q);
        QFETCH(QString, id);
        QFETCH(QString, addresses);
        QFETCH(QString, subtitle);

        const auto hits = readHits(resultOf(ask(sanctionsPath(q))));
        // Needed before hits[0] below, which has no check of its own.
        QVERIFY(!hits.empty());
        const json& hit = hits[0];
        QCOMPARE(QString::fromStdString(hit.value("Id", "")), id);
        if (addresses == "absent") {
            QVERIFY(!hit.contains("Addresses"));
        } else {
            QVERIFY(hit["Addresses"].is_array());
            // Works in both directions: "empty" demands an empty list, while "listed" and "null
            // first" demand an entry. The second case is what makes reading element 0 on the next
            // line possible.
            QCOMPARE(hit["Addresses"].empty(), addresses == "empty");
            if (addresses == "null first") QVERIFY(hit["Addresses"][0].is_null());
            // Every address is checked, not just the one shown. An unknown part has to be left
            // out, since an empty text would fail.
            for (const auto& a : hit["Addresses"]) {
                QVERIFY(a.is_null() || a.is_object());
                if (a.is_object())
                    for (const auto& part : a.items())
                        QVERIFY(part.value().is_string() && !part.value().get<std::string>().empty());
            }
        }
        const auto shown = clientAddress(hit);
        // No address and an empty text compare alike here, as rows without a subtitle expect "".
        QCOMPARE(QString::fromStdString(shown.value_or("")), subtitle);
    }

    // `members` lists the names allowed in the result, the other two the ids under each. In the
    // one-list shapes TWS-0048 joins the strong match TWS-0010, so the 0.9 border between the
    // lists applies to the split shape alone.
    void sanctionsShapes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("matches");
        QTest::addColumn<QStringList>("entities");

        QTest::newRow("split by default")
            << "default" << QStringList{"Matches", "Entities"} << QStringList{"TWS-0010"} << QStringList{"TWS-0048"};
        QTest::newRow("split when asked")
            << "split" << QStringList{"Matches", "Entities"} << QStringList{"TWS-0010"} << QStringList{"TWS-0048"};
        QTest::newRow("all under Matches")
            << "matches" << QStringList{"Matches"} << QStringList{"TWS-0010", "TWS-0048"} << QStringList{};
        QTest::newRow("all under Entities")
            << "entities" << QStringList{"Entities"} << QStringList{} << QStringList{"TWS-0010", "TWS-0048"};
    }

    void sanctionsShapes()
    {
        QFETCH(QString, shape);
        QFETCH(QStringList, members);
        QFETCH(QStringList, matches);
        QFETCH(QStringList, entities);

        const json found = resultOf(ask(sanctionsPath("Hollowcrown Air"), shape.toStdString()));
        std::vector<std::string> keys;
        for (const auto& item : found.items())
            keys.push_back(item.key());
        // Sorted on both sides because the order of the members does not matter, while their exact
        // set does.
        QCOMPARE(sorted(keys), sorted(toStd(members)));
        // A member the shape leaves out reads as an empty array, which matches the empty list of
        // its row. That it is really absent was settled by the comparison of the keys.
        QCOMPARE(show(idsOf(found.value("Matches", json::array()))), show(toStd(matches)));
        QCOMPARE(show(idsOf(found.value("Entities", json::array()))), show(toStd(entities)));
        // The client lists the same parties in the same order whatever the shape.
        QCOMPARE(show(idsOf(readHits(found))), show({"TWS-0010", "TWS-0048"}));

        // Nothing found: the same members, empty.
        const json none = resultOf(ask(sanctionsPath("Northgate Dental Group"), shape.toStdString()));
        // Built from the row's members, so "entities" expects {"Entities":[]} and the split shape
        // both names. Comparing the whole text also catches null in place of an empty array.
        json expected = json::object();
        for (const auto& key : members)
            expected[key.toStdString()] = json::array();
        QCOMPARE(QString::fromStdString(none.dump()), QString::fromStdString(expected.dump()));
    }

    void queryLength_data()
    {
        QTest::addColumn<bool>("industries");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("status");

        // 199 times 'a' plus one 'x' makes 200, the longest text accepted; the "b" added below
        // makes 201.
        const QByteArray at200 = QByteArray(199, 'a') + "x";
        // Two bytes per character, so 200 characters are 400 bytes. A limit counted in bytes would
        // refuse this text, and one counted on the percent-encoded form would refuse it sooner
        // still.
        const QByteArray accented200 = QByteArray("\xc3\xa9").repeated(200);
        for (const bool industries : {true, false}) {
            const char* which = industries ? "industries: " : "sanctions: ";
            QTest::addRow("%s200 characters are searched", which) << industries << at200 << 200;
            QTest::addRow("%s201 are refused", which) << industries << at200 + "b" << 400;
            QTest::addRow("%s200 two-byte characters are searched", which) << industries << accented200 << 200;
            QTest::addRow("%s201 two-byte characters are refused", which)
                << industries << accented200 + "\xc3\xa9" << 400;
            QTest::addRow("%s5,000 characters are refused", which) << industries << QByteArray(5000, 'z') << 400;
        }
    }

    // Accepted texts are checked by status alone, as their hits do not matter here. For a refusal
    // the whole body must match, with `result` present and null.
    void queryLength()
    {
        QFETCH(bool, industries);
        QFETCH(QByteArray, text);
        QFETCH(int, status);

        const Reply reply = ask(industries ? industryPath(text) : sanctionsPath(text));
        QCOMPARE(reply.status, status);
        if (status == 400) {
            QCOMPARE(
                QString::fromStdString(reply.data.dump()),
                QString::fromStdString(json{{"status", "error"}, {"message", kTooLong}, {"result", nullptr}}.dump()));
        }
    }

    // Crosses both searches with five states of the token. "expired" is a keyword for
    // bearerRequired like "forged" and "signed out"; other texts go out as the header itself, and
    // an empty one means no header. An expired token has a message of its own, while the other
    // four share "Unauthorized".
    void bearerRequired_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("authorization"); // "forged", "signed out", or the header as sent
        QTest::addColumn<QString>("message");

        for (const auto& path : {industryPath("software"), sanctionsPath("Gloomwater Shipping Syndicate")}) {
            const auto p = QString::fromStdString(path);
            const char* which = path.starts_with(kIndustries) ? "industries" : "sanctions";
            QTest::addRow("%s without a token", which) << p << ""
                                                       << "Unauthorized";
            QTest::addRow("%s with a forged token", which) << p << "forged"
                                                           << "Unauthorized";
            QTest::addRow("%s with another scheme", which) << p << "Basic ZGVtbzp4"
                                                           << "Unauthorized";
            QTest::addRow("%s after sign-out", which) << p << "signed out"
                                                      << "Unauthorized";
            QTest::addRow("%s with an expired token", which) << p << "expired"
                                                             << "Token expired";
        }
    }

    void bearerRequired()
    {
        QFETCH(QString, path);
        QFETCH(QString, authorization);
        QFETCH(QString, message);

        auto& s = service();
        httplib::Headers headers;
        if (authorization == "forged") {
            // One character more at the end is enough to make the token differ from the one that
            // was issued.
            headers = {{"Authorization", "Bearer " + s.jwt + "x"}};
        } else if (authorization == "signed out") {
            // Signs in afresh so that the logout spends this token and not the shared one, which
            // later tests still send through `ask`.
            const std::string jwt = s.session.signIn().value("jwt", "");
            QCOMPARE(s.session.post("/api/v1/auth/logout", json::object(), {{"Authorization", "Bearer " + jwt}}).status,
                     200);
            headers = {{"Authorization", "Bearer " + jwt}};
        } else if (authorization == "expired") {
            // The short lifetime is in force just for the next sign-in and raised again before the
            // wait. Left at 1, it would apply to every later sign-in on this shared sandbox. The
            // row relies on a token keeping the lifetime it was issued with.
            QCOMPARE(s.session.control("/__sandbox/config", {{"accessTtl", 1}}).status, 200);
            const std::string jwt = s.session.signIn().value("jwt", "");
            QCOMPARE(s.session.control("/__sandbox/config", {{"accessTtl", 900}}).status, 200);
            // Longer than the one-second lifetime by 1.1 s, so the token has run out by the time
            // it is sent.
            QTest::qWait(2100);
            headers = {{"Authorization", "Bearer " + jwt}};
        } else if (!authorization.isEmpty()) {
            // With an empty authorization this branch is skipped too, and the request carries no
            // Authorization header at all.
            headers = {{"Authorization", authorization.toStdString()}};
        }
        const Reply reply = s.session.get(path.toStdString(), headers);
        QCOMPARE(reply.status, 401);
        QCOMPARE(QString::fromStdString(reply.data.dump()),
                 QString::fromStdString(
                     json{{"status", "error"}, {"message", message.toStdString()}, {"result", nullptr}}.dump()));
    }

    // Two paths by four modes, eight rows. The mode is sent to the sandbox as it stands and also
    // selects the checks in faultsReachLookups.
    void faultsReachLookups_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mode");

        for (const auto& path : {kIndustries, kSanctions}) {
            const auto p = QString::fromStdString(path);
            for (const char* mode : {"status", "malformed", "drop", "delay"})
                QTest::addRow("%s: %s", path.c_str(), mode) << p << mode;
        }
    }

    void faultsReachLookups()
    {
        QFETCH(QString, path);
        QFETCH(QString, mode);

        auto& s = service();
        const std::string query =
            path.toStdString() == kIndustries ? industryPath("2382") : sanctionsPath("Hollowcrown Air");
        // Names the path without its query, although the search below is sent with one.
        json fault = {{"path", path.toStdString()}, {"mode", mode.toStdString()}};
        if (mode == "status") fault.update({{"status", 503}, {"body", "Service unavailable"}});
        if (mode == "delay") fault["delayMs"] = 400;
        // Reset comes before the fault is set, as it clears what earlier tests left in this shared
        // sandbox; the count at the end must be exactly 2. The token from the first sign-in is
        // used again afterwards, so the test also relies on it surviving the reset.
        QCOMPARE(s.session.control("/__sandbox/reset", json::object()).status, 200);
        QCOMPARE(s.session.control("/__sandbox/faults", fault).status, 200);

        // Taken after the control calls, so that `took` covers the search alone. A steady clock is
        // not moved by changes to the system time.
        const auto started = std::chrono::steady_clock::now();
        const Reply faulty = ask(query);
        const auto took = std::chrono::steady_clock::now() - started;
        if (mode == "status") {
            QCOMPARE(faulty.status, 503);
            QCOMPARE(QString::fromStdString(faulty.body), QString("Service unavailable"));
        } else if (mode == "malformed") {
            QCOMPARE(faulty.status, 200);
            // The status still says 200, so the broken body shows only in the parse, which yields
            // a discarded value.
            QVERIFY(faulty.data.is_discarded());
        } else if (mode == "drop") {
            QVERIFY2(faulty.error != httplib::Error::Success, "a dropped answer is a transfer error");
        } else {
            QCOMPARE(faulty.status, 200);
            // A lower bound and nothing more: a slow machine may take longer without failing the
            // test.
            QVERIFY(took >= std::chrono::milliseconds(400));
            // The delayed answer must still be a complete one, not an error sent late.
            QVERIFY(resultOf(faulty).is_object() && !resultOf(faulty).empty());
        }

        // The fault was used up: the next search answers normally, and both were counted.
        const json again = resultOf(ask(query));
        QVERIFY(again.is_object() && !again.empty());
        const Reply counts = s.session.get("/__sandbox/counts", kControl);
        // The faulty request and the one after it make 2, in the "drop" mode as well, where no
        // answer came back.
        QCOMPARE(counts.data.value(path.toStdString(), 0), 2);
    }

    void classificationCoversTheData()
    {
        // The demo sets and seeded quotes name industries by code; each code must be in the
        // classification under the same title, so a lookup by code shows what was stored.
        const json seeds = json::parse(std::ifstream(std::string(TARNWELL_SANDBOX_DATA_DIR) + "/seed_quotes.json"));
        std::vector<std::pair<long long, std::string>> stored;
        // Quotes without an industry are passed over. A code without a stored title is kept with
        // "", which then fails against the title found.
        for (const auto& quote : seeds["quotes"])
            if (quote["answers"].contains("industry"))
                stored.emplace_back(quote["answers"]["industry"].get<long long>(),
                                    quote["answers"].value("industry_name", ""));
        for (const char* product : {"cyber", "pi", "do"}) {
            const json sets =
                json::parse(std::ifstream(std::string(TARNWELL_SANDBOX_DATA_DIR) + "/demo/" + product + ".json"));
            for (const auto& set : sets) {
                // The demo sets write an industry in three ways: an object with code and name, a
                // text of digits, or a number. The last two take their title from `industry_name`
                // beside them.
                const json& value = set["industry"];
                if (value.is_object())
                    stored.emplace_back(value["code"].get<long long>(), value["name"].get<std::string>());
                else
                    stored.emplace_back(value.is_string() ? std::stoll(value.get<std::string>())
                                                          : value.get<long long>(),
                                        set.value("industry_name", ""));
            }
        }
        // Without a minimum, the loop below would pass without checking anything if the files
        // yielded no codes.
        QVERIFY(stored.size() >= 20);
        for (const auto& [code, name] : stored) {
            // A whole code is also a prefix of itself, so the search by code must put exactly that
            // industry first.
            const json list = resultOf(ask(industryPath(QByteArray::number(code)))).value("industries", json::array());
            QVERIFY2(!list.empty(), qPrintable(QString::number(code)));
            const auto first = readIndustry(list[0]);
            QCOMPARE(first->code, code);
            QCOMPARE(QString::fromStdString(first->name), QString::fromStdString(name));
        }
    }

    void everyQuestionnaireAsksIndustryAndCompany()
    {
        const json products = resultOf(ask("/api/v1/products/brokerCanCreate"));
        QVERIFY(products.is_array() && !products.empty());
        for (const auto& product : products) {
            const std::string code = product.value("code", "");
            const json def = resultOf(ask("/api/v1/form/def/" + code));
            std::map<std::string, int> types;
            // Counts the questions by type. One that states no type counts as "text".
            for (const auto& q : def["required"]["section"]["questions"])
                ++types[q["def"].value("type", "text")];
            // Looking up a type that never occurred inserts it with 0, so a form without such a
            // question fails here with the product's code as the message.
            QVERIFY2(types["industry"] >= 1, code.c_str());
            QVERIFY2(types["company"] >= 1, code.c_str());
            // The company question comes first: it names the insured.
            QCOMPARE(QString::fromStdString(def["required"]["section"]["questions"][0]["def"].value("type", "")),
                     QString("company"));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSandboxLookups)
#include "tst_sandbox_lookups.moc"
