/*
 * Turns the service's JSON into quotes, with one reader for list entries and one for the detail
 * record, and maps status codes to labels and dashboard counters. The overloads taking plain Json
 * wrap it at the root path and pass it on; nested records get the path of their parent, so an
 * error can name its place. A detail is read from the inside out: answers and results come first,
 * because country, id and status depend on them. Some members are read only to check their type
 * and then dropped. Unusable answers or a results member that is not an object leave that part
 * empty, while a wrong number type throws.
 */
#include "features/quotes/data/models/quote.h"

#include "core/json/json_decode.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/log/log.h"

#include <QStringList>

namespace tarnwell::quotes {

using json::JsonObject;
using json::JsonPath;
using log::Tag;

namespace {

// Numbers the service may send with a fraction: kept as integers, truncated toward zero.
std::optional<std::int64_t> truncated(const JsonObject& object, std::string_view key)
{
    // A missing member gives none, 12.9 gives 12 and -12.9 gives -12. Anything else throws, which
    // is why some callers below ignore the result: they want only the check.
    const Json* v = object.find(key);
    if (!v) return std::nullopt;
    auto n = json::truncatedInteger(*v);
    if (!n) json::throwTypeError(object.path().member(key), "a number within 64-bit integers", *v);
    return n;
}

// A missing member and a JSON null both read "null" in the log.
QString kindOf(const Json* value)
{
    return QString::fromLatin1(value ? value->type_name() : "null");
}

// Lists names without values, for example [id, status], so the log shows the shape of a record and
// not its contents.
QString keyList(const Json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The member as it stands, null included (find() folds null into missing).
const Json* member(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Tries the text as it stands, then with a "T" in place of the space, and last as a bare day,
// which becomes the start of that day. The text is taken by value because the second try changes
// it. The length test keeps at(10) within the text: "2024-03-01" has exactly 10 characters.
QDateTime parseIsoDateTime(QString text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid() && text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
        text[10] = QLatin1Char('T'); // "2024-03-01 09:30:00" is ISO 8601 too
        parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    }
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid()) parsed = date.startOfDay();
    }
    return parsed;
}

// A missing or unreadable creation time is the moment of parsing, so such a quote sorts first.
// A parsed time keeps the offset it was written with: screens show the date as the service wrote it.
QDateTime createdOf(const JsonObject& object)
{
    const Json* v = object.find("created");
    // A creation time that is not text is passed over like a missing one; it does not fail the
    // quote.
    if (v && v->is_string()) {
        const QDateTime parsed = parseIsoDateTime(QString::fromStdString(v->get_ref<const std::string&>()));
        if (parsed.isValid()) return parsed;
    }
    return QDateTime::currentDateTime();
}

// Takes answers either as an object or as text holding one. Whatever else arrives gives none, and
// decoding trouble is logged and not thrown, so the rest of the quote can still be read.
std::optional<forms::Answers> answersOf(const Json* value)
{
    log::line(Tag::QuoteParse, QStringLiteral("answers type: ") + kindOf(value));
    if (!value) return std::nullopt;
    if (!value->is_string() && !value->is_object()) return std::nullopt;
    const auto failed = [](const std::string& why) -> std::optional<forms::Answers> {
        log::line(Tag::QuoteParse, QStringLiteral("Error decoding answers: ") + QString::fromStdString(why));
        return std::nullopt;
    };
    if (value->is_object()) {
        // Answers are kept whole and later copied and printed, which recurses once per level: an
        // object nested too deep is refused as a decoded text would be.
        if (json::deeperThan(*value, json::maxDepth)) return failed(json::tooDeepText());
        return *value;
    }
    std::string error;
    auto decoded = json::tryDecode(value->get_ref<const std::string&>(), &error);
    if (!decoded) return failed(error);
    // Text can be valid JSON and still be no set of answers: "[1,2]" decodes to an array and is
    // refused here.
    if (!decoded->is_object()) return failed(std::string("expected a JSON object, found ") + decoded->type_name());
    log::line(Tag::QuoteParse, QStringLiteral("Decoded answers from JSON string"));
    return std::move(*decoded);
}

QString countryOf(const std::optional<forms::Answers>& answers)
{
    if (!answers) return {};
    // The detail's country lies in the answers, under special. Without answers, or when special is
    // not an object, it stays empty.
    const Json* special = member(*answers, "special");
    if (!special || !special->is_object()) return {};
    // The answers no longer know where they came from, so their path is rebuilt for errors about
    // the country.
    const JsonPath root;
    const JsonPath answersPath = root.member("answers");
    return JsonObject(*special, answersPath.member("special")).text("country");
}

} // namespace

UnderwriterCompany UnderwriterCompany::fromJson(const Json& json)
{
    return fromJson(JsonObject(json, JsonPath()));
}

UnderwriterCompany UnderwriterCompany::fromJson(const JsonObject& object)
{
    UnderwriterCompany company;
    // A company without an id gets 0, and QuoteResults::fromJson() files its name under that
    // number.
    company.id = truncated(object, "id").value_or(0);
    company.name = object.text("name");
    return company;
}

QuoteOption QuoteOption::fromJson(const Json& json, const CompanyNames& companyNames)
{
    return fromJson(JsonObject(json, JsonPath()), companyNames);
}

QuoteOption QuoteOption::fromJson(const JsonObject& object, const CompanyNames& companyNames)
{
    QuoteOption option;
    // These numbers stay empty when missing, so an absent limit or premium can be told from a real
    // 0. Only the status has a default, 1.
    option.underwriter = truncated(object, "underwriter");
    option.limit1 = truncated(object, "limit1");
    option.limit2 = truncated(object, "limit2");
    option.limit3 = truncated(object, "limit3");
    option.premium1 = truncated(object, "premium1");
    option.premium2 = truncated(object, "premium2");
    option.premium3 = truncated(object, "premium3");
    option.deductible1 = truncated(object, "deductible1");
    option.deductible2 = truncated(object, "deductible2");
    option.deductible3 = truncated(object, "deductible3");
    option.status = truncated(object, "status").value_or(1);
    // Read for the type check alone: the reason, the message and the soft decline flag are not
    // kept in the option.
    truncated(object, "declined_reason");
    object.expectText("message");
    option.hideDeductible = object.flag("hide_deductible");
    object.expectFlag("soft_decline");
    // An underwriter that is not among the companies leaves the name unset; the option itself is
    // kept.
    if (option.underwriter) {
        if (auto it = companyNames.find(*option.underwriter); it != companyNames.end())
            option.underwriterName = it->second;
    }
    return option;
}

QuoteResults QuoteResults::fromJson(const Json& json)
{
    return fromJson(JsonObject(json, JsonPath()));
}

QuoteResults QuoteResults::fromJson(const JsonObject& object)
{
    log::line(Tag::QuoteResults, QStringLiteral("Parsing quoteresults"));
    log::line(Tag::QuoteResults, QStringLiteral("Keys: ") + keyList(object.json()));

    // Elements that are not objects carry nothing we can show: they are skipped, not errors.
    CompanyNames names;
    // Companies are read before the quotes because each option looks up its underwriter's name
    // while it is parsed. When an id occurs twice, the later name wins.
    if (const Json* companies = object.find("companies"); companies && companies->is_array()) {
        const JsonPath at = object.path().member("companies");
        std::size_t i = 0;
        for (const Json& element : *companies) {
            if (element.is_object()) {
                const auto company = UnderwriterCompany::fromJson(JsonObject(element, at.element(i)));
                names[company.id] = company.name;
            }
            // Counts skipped elements too, so that a path gives the real position: in [5, {...}]
            // the object is element 1.
            ++i;
        }
    }

    QuoteResults results;
    // Missing quotes, or quotes that are not a list, give results without options and no error.
    if (const Json* quotes = object.find("quotes"); quotes && quotes->is_array()) {
        const JsonPath at = object.path().member("quotes");
        std::size_t i = 0;
        for (const Json& element : *quotes) {
            if (element.is_object())
                results.quotes.push_back(QuoteOption::fromJson(JsonObject(element, at.element(i)), names));
            ++i;
        }
        log::line(Tag::QuoteResults, QStringLiteral("Parsed %1 quote options").arg(results.quotes.size()));
    }

    results.status = truncated(object, "status").value_or(1);
    results.id = object.text("id");
    object.expectText("message");
    // The selected option and quote are checked to be numbers if present, and then dropped.
    truncated(object, "selectedoption");
    truncated(object, "selectedquote");
    return results;
}

const std::vector<QuoteOption>& Quote::pricing() const
{
    // Callers get a reference, so the empty case needs a list that outlives the call. With results
    // present the reference is good only as long as this quote keeps them.
    static const std::vector<QuoteOption> none;
    return quoteResults ? quoteResults->quotes : none;
}

Quote Quote::fromListJson(const Json& json, const QString& productCode)
{
    return fromListJson(JsonObject(json, JsonPath()), productCode);
}

Quote Quote::fromListJson(const JsonObject& object, const QString& productCode)
{
    Quote quote;
    quote.created = createdOf(object);
    // Two lines per listed quote: skip building them when nobody reads that category.
    if (log::category(Tag::QuoteParse).isDebugEnabled()) {
        log::line(Tag::QuoteParse, QStringLiteral("productCode: ") + productCode);
        const Json* product = member(object.json(), "product");
        log::line(Tag::QuoteParse,
                  QStringLiteral("json[product]: ") + (product ? json::textForm(*product) : QStringLiteral("null")));
    }

    quote.id = object.text("id");
    // These three are checked but not stored, so a wrong type in one of them still rejects the
    // entry.
    truncated(object, "user");
    truncated(object, "broker");
    truncated(object, "underwriter");
    quote.insured = object.text("insured");
    quote.country = object.text("country");
    quote.industry = object.text("industry");
    quote.status = truncated(object, "status").value_or(1);
    // Comes from the caller; the record's own product is only logged.
    quote.productCode = productCode;
    return quote;
}

Quote Quote::fromDetailJson(const Json& json, const QString& productCode)
{
    return fromDetailJson(JsonObject(json, JsonPath()), productCode);
}

Quote Quote::fromDetailJson(const JsonObject& object, const QString& productCode)
{
    const Json& json = object.json();
    log::line(Tag::QuoteParse, QStringLiteral("Parsing quote detail"));
    log::line(Tag::QuoteParse, QStringLiteral("Keys: ") + keyList(json));

    Quote quote;
    // Read first, because the country further down is taken from the answers.
    quote.answers = answersOf(member(json, "answers"));

    const Json* results = member(json, "quoteresults");
    log::line(Tag::QuoteParse, QStringLiteral("quoteresults type: ") + kindOf(results));
    // When quoteresults is null, text or a list, the quote has no results and the record's own id
    // and status are used.
    if (results && results->is_object())
        quote.quoteResults = QuoteResults::fromJson(JsonObject(*results, object.path().member("quoteresults")));

    // The results are the service's latest word on the quote: their id and status win, even when
    // they carry none.
    const QString ownId = object.text("id");
    // Read even when the results will replace it, so a status of the wrong type is an error in
    // either case.
    const std::int64_t ownStatus = truncated(object, "status").value_or(1);
    quote.id = quote.quoteResults ? quote.quoteResults->id : ownId;
    // A record with status 5 whose results carry no status ends up with 1, the default set while
    // parsing the results.
    quote.status = quote.quoteResults ? quote.quoteResults->status : ownStatus;

    quote.insured = object.text("insured");
    quote.industry = object.text("industry");
    object.expectText("currency");
    quote.country = countryOf(quote.answers);
    // The detail usually carries no creation time; when it does, the record's own time is shown.
    quote.created = createdOf(object);
    quote.productCode = productCode;
    return quote;
}

std::vector<Quote> newestFirst(std::vector<Quote> quotes)
{
    // Comparing local date-times converts each one on every comparison; epoch keys are read once.
    std::vector<std::pair<qint64, std::size_t>> keys;
    keys.reserve(quotes.size());
    // Each key pairs a creation time with the quote's index, so sorting moves small pairs and not
    // whole quotes.
    for (std::size_t i = 0; i < quotes.size(); ++i)
        keys.emplace_back(quotes[i].created.toMSecsSinceEpoch(), i);
    // Larger times come first and the stable sort keeps equal times in the order received: times
    // 10, 30, 30 give the indices 1, 2, 0.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Quote> sorted;
    sorted.reserve(quotes.size());
    // Each index occurs once among the keys, so no quote is moved from twice.
    for (const auto& key : keys)
        sorted.push_back(std::move(quotes[key.second]));
    return sorted;
}

QuoteStatus::Value QuoteStatus::fromCode(std::int64_t code)
{
    // The full 64-bit code is compared before the cast, so a huge number cannot be cut down to a
    // known status. A new status has to be listed here as well, or it reads as Unknown.
    switch (code) {
    case Quoted:
    case Vri:
    case Refer:
    case Declined:
    case ForStamping:
    case Bound:
    case Expired:
    case NotTakenUp:
        return Value(code);
    default:
        return Unknown;
    }
}

QString QuoteStatus::label(Value status)
{
    // Without a default branch, compilers that check enum switches can warn when a new status has
    // no label. Unknown leaves the switch and shares the final return.
    switch (status) {
    case Quoted:
        return tr("Quoted");
    case Vri:
        return tr("VRI");
    case Refer:
        return tr("Refer");
    case Declined:
        return tr("Declined");
    case ForStamping:
        return tr("For Stamping");
    case Bound:
        return tr("Bound");
    case Expired:
        return tr("Expired");
    case NotTakenUp:
        return tr("Not Taken Up");
    case Unknown:
        break;
    }
    return tr("Unknown");
}

DashboardCounter dashboardCounter(QuoteStatus::Value status)
{
    switch (status) {
    case QuoteStatus::Quoted:
        return DashboardCounter::Quoted;
    case QuoteStatus::Vri:
    case QuoteStatus::Refer:
    case QuoteStatus::ForStamping:
        return DashboardCounter::PendingReview;
    case QuoteStatus::Bound:
        return DashboardCounter::Bound;
    // Declined, expired, not taken up and unknown quotes count towards no dashboard counter.
    default:
        return DashboardCounter::None;
    }
}

OptionStatus::Value OptionStatus::fromCode(std::int64_t code)
{
    // Options know fewer states than quotes: codes outside these four become Unknown, even where
    // QuoteStatus has a name for them.
    switch (code) {
    case Quoted:
    case Vri:
    case Referred:
    case Declined:
        return Value(code);
    default:
        return Unknown;
    }
}

QString OptionStatus::label(Value status)
{
    switch (status) {
    case Quoted:
        return tr("Quoted");
    case Vri:
        return tr("VRI");
    case Referred:
        return tr("Referred");
    case Declined:
        return tr("Declined");
    case Unknown:
        break;
    }
    return tr("Unknown");
}

} // namespace tarnwell::quotes
