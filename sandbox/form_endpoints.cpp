/*
 * Serves the product list, questionnaires, currencies, countries and demo answers out of the
 * catalog, and passes submitted quotes to the quote store. Each handler asks for the bearer token
 * first and returns at once without a subject. The reading handlers then wrap catalog data in a
 * success answer, reshaping it where clients must cope with variants. The submit handler goes
 * further: it finds the broker, checks the body, fills a Submission and translates the store's
 * outcome into an HTTP answer.
 */
#include "form_endpoints.h"

#include "json_answer.h"

#include <algorithm>
#include <ctime>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

// The name sits under a language key. Without a currency the member is left out rather than sent
// empty, so clients must allow for its absence.
Json lowerCountry(const CatalogCountry& country)
{
    Json entry = {{"code", country.code}, {"name", {{"en", country.name}}}};
    if (!country.currency.empty()) entry["currency"] = country.currency;
    return entry;
}

// The same country in the other shape: capitalised keys, the name as a plain text and the currency
// wrapped in an object under "String". An empty currency is again left out.
Json capitalisedCountry(const CatalogCountry& country)
{
    Json entry = {{"Code", country.code}, {"Country", country.name}};
    if (!country.currency.empty()) entry["Currency"] = {{"String", country.currency}};
    return entry;
}

} // namespace

FormEndpoints::FormEndpoints(const AuthEndpoints& auth, const BrokerDirectory& brokers, const Catalog& catalog,
                             QuoteStore& quotes, CountryShape countryShape)
    : _auth(auth)
    , _brokers(brokers)
    , _catalog(catalog)
    , _quotes(quotes)
    , _countryShape(countryShape)
{}

void FormEndpoints::products(const httplib::Request& req, httplib::Response& res)
{
    if (!_auth.requireBearer(req, res)) return;
    // Holds just the info entry of each product, in catalog order; the questionnaire is fetched
    // separately through definition.
    Json list = Json::array();
    for (const auto& product : _catalog.products())
        list.push_back(product.info);
    answer::success(res, std::move(list));
}

void FormEndpoints::definition(const httplib::Request& req, httplib::Response& res, const std::string& product)
{
    if (!_auth.requireBearer(req, res)) return;
    const auto* found = _catalog.find(product);
    // The client expects 200 with an empty result for a product without a questionnaire.
    if (!found) {
        answer::success(res, nullptr, "No form definition for this product");
        return;
    }
    answer::success(res, found->definition);
}

void FormEndpoints::currencies(const httplib::Request& req, httplib::Response& res)
{
    if (!_auth.requireBearer(req, res)) return;
    answer::success(res, _catalog.currencies());
}

void FormEndpoints::countries(const httplib::Request& req, httplib::Response& res)
{
    if (!_auth.requireBearer(req, res)) return;
    Json list = Json::array();
    const auto& countries = _catalog.countries();
    // Goes by index because the Mixed shape depends on position: entries 0, 2, 4 are lower case
    // and 1, 3, 5 capitalised, so one answer holds both shapes.
    for (std::size_t i = 0; i < countries.size(); ++i) {
        const bool capitalised =
            _countryShape == CountryShape::Capitalised || (_countryShape == CountryShape::Mixed && i % 2 == 1);
        list.push_back(capitalised ? capitalisedCountry(countries[i]) : lowerCountry(countries[i]));
    }
    answer::success(res, std::move(list));
}

void FormEndpoints::demoData(const httplib::Request& req, httplib::Response& res, const std::string& product,
                             const std::string& language)
{
    if (!_auth.requireBearer(req, res)) return;
    const auto* found = _catalog.find(product);
    // The language must be exactly "en"; "en-GB" or "EN" gets the same null result as an unknown
    // product.
    if (!found || language != "en") {
        answer::success(res, nullptr, "No demo data");
        return;
    }
    // The service sends sets both as objects and as JSON texts, and now and then an item that
    // is no set at all; the client must take the first two kinds and skip the rest.
    Json list = Json::array();
    // Even positions go out as objects and odd ones as JSON text. Three sets become object, text,
    // object, followed by the two items that are no sets, which are sent even when the product has
    // no demo sets.
    for (std::size_t i = 0; i < found->demoSets.size(); ++i) {
        if (i % 2 == 0)
            list.push_back(found->demoSets[i]);
        else
            list.push_back(found->demoSets[i].dump());
    }
    // This text parses as JSON but yields a list, so a client has to check the parsed type too.
    // The 7 after it is neither an object nor a text.
    list.push_back(Json::array({{{"note", "a list is not an answer set"}}}).dump());
    list.push_back(7);
    answer::success(res, std::move(list));
}

void FormEndpoints::submit(const httplib::Request& req, httplib::Response& res, const std::string& product)
{
    // The checks go from sender to product to body, so an unknown product gets 404 even when the
    // body is also wrong.
    const auto subject = _auth.requireBearer(req, res);
    if (!subject) return;
    const Broker* broker = _brokers.find(*subject);
    if (!broker) {
        answer::error(res, 401, "Unauthorized");
        return;
    }
    if (!_catalog.find(product)) {
        answer::error(res, 404, "Unknown product");
        return;
    }
    auto body = answer::objectBody(req, res);
    if (!body) return;

    QuoteStore::Submission submission;
    submission.product = product;
    // Broker and office come from the signed-in broker, so nothing in the body can choose them.
    submission.broker = broker->email;
    submission.companyId = broker->companyId;
    // A missing id and a null one are treated alike and leave submission.id as constructed; an
    // empty text is an error.
    if (const auto it = body->find("id"); it != body->end() && !it->is_null()) {
        if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            answer::error(res, 400, "Field \"id\" must be a non-empty text");
            return;
        }
        submission.id = it->get<std::string>();
    }
    const auto answers = body->find("answers");
    if (answers == body->end() || !answers->is_object()) {
        answer::error(res, 400, "Field \"answers\" is required and must be an object");
        return;
    }
    // Moved out to spare a copy of the answers, which is why body is not const. The other members
    // of the body can still be read afterwards.
    submission.answers = std::move(*answers);
    // Set before the lookup so that a missing or null field is stored as an empty list, not as
    // null.
    submission.completedForms = Json::array();
    if (const auto it = body->find("completedForms"); it != body->end() && !it->is_null()) {
        // An empty list passes, since all_of holds for an empty range. The stored number type
        // counts, so [1, 2] is accepted and [1, 2.0] is refused.
        const bool integers =
            it->is_array() && std::all_of(it->begin(), it->end(), [](const Json& v) { return v.is_number_integer(); });
        if (!integers) {
            answer::error(res, 400, "Field \"completedForms\" must be a list of whole numbers");
            return;
        }
        submission.completedForms = std::move(*it);
    }
    // Handed to the store as sent, without a type check here, and as null when absent.
    submission.stage = body->value("sandboxStage", Json());

    // The submission is given away here, so the answers below take the product from the parameter
    // and the id from the store's result.
    const auto stored = _quotes.submit(std::move(submission), static_cast<std::int64_t>(std::time(nullptr)));
    // There is no default label: a new outcome needs its own case, or res would be left without an
    // answer from here.
    switch (stored.outcome) {
    case QuoteStore::Outcome::NotFound:
        answer::error(res, 404, "Quote not found");
        return;
    case QuoteStore::Outcome::Locked:
        answer::error(res, 409, "A quote for stamping or bound can no longer be changed");
        return;
    case QuoteStore::Outcome::TooManyQuotes:
        answer::error(res, 409,
                      "Your office has reached its limit of " + std::to_string(_quotes.quota().maxQuotes)
                          + " stored quotes; this quote was not saved");
        return;
    case QuoteStore::Outcome::StorageFull:
        // The byte limit is shown in MiB, so a quota of 52428800 bytes reads as 50.
        answer::error(res, 413,
                      "Your office has reached its limit of " + std::to_string(_quotes.quota().maxBytes / (1024 * 1024))
                          + " MiB of stored quotes; this quote was not saved");
        return;
    case QuoteStore::Outcome::Created:
        answer::success(res, {{"id", stored.id}, {"product", product}}, "Quote created");
        return;
    case QuoteStore::Outcome::Updated:
        answer::success(res, {{"id", stored.id}, {"product", product}}, "Quote updated");
        return;
    }
}

} // namespace sandbox
