/*
 * Turns a quote's answers into one option per underwriter and an overall status. The small readers
 * accept loosely encoded answers and fall back to 0, false or an empty text rather than fail, so
 * an incomplete quote can still be priced. Pricer::price looks up the product, gets the base
 * premium and risk points from assess and the limits from limitsOf, and gives each underwriter a
 * status. settle may bend those statuses, and this has to happen before option runs, because the
 * status decides which amounts an option shows. The overall status comes from the same list, so it
 * agrees with the options.
 */
#include "pricing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

// Far beyond any real amount, and still a whole number that a JSON reader keeps exactly.
constexpr double kMaxAmount = 1e15;

// Every amount is clamped, so that converting it, or what is computed from it, to a whole
// number stays defined.
double clampAmount(double value)
{
    // NaN needs its own test: each comparison with it is false, so std::clamp would pass it
    // through unchanged.
    return std::isnan(value) ? 0 : std::clamp(value, -kMaxAmount, kMaxAmount);
}

// Amounts arrive as numbers or as texts with group separators ("3,750,000.00").
double number(const Json& answers, const char* key)
{
    const auto it = answers.find(key);
    if (it == answers.end()) return 0;
    if (it->is_number()) return clampAmount(it->get<double>());
    if (!it->is_string()) return 0;
    std::string digits;
    for (char c : it->get_ref<const std::string&>()) {
        if (c != ',' && c != ' ') digits += c;
    }
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // strtod stops at the first character it cannot use, so the whole text must have been
    // consumed: "12abc" gives 0, not 12. An empty text gives 0 too, and isfinite turns "inf" into
    // 0.
    return end && *end == '\0' && std::isfinite(value) ? clampAmount(value) : 0;
}

bool yes(const Json& answers, const char* key)
{
    const auto it = answers.find(key);
    if (it == answers.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    return it->is_string() && (*it == "yes" || *it == "true");
}

// Not the opposite of yes(): for a missing answer or "notknown" both give false, so a rule can
// tell a stated no from no statement.
bool answeredNo(const Json& answers, const char* key)
{
    const auto it = answers.find(key);
    return it != answers.end() && ((it->is_boolean() && !it->get<bool>()) || *it == "no" || *it == "false");
}

// Takes a plain text or the "name" of an object, so {"name": "Spain"} reads as "Spain". Any other
// shape gives an empty text, the same as a missing answer.
std::string text(const Json& answers, const char* key)
{
    const auto it = answers.find(key);
    if (it == answers.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_object() && it->contains("name") && (*it)["name"].is_string()) return (*it)["name"].get<std::string>();
    return {};
}

// The order of the keys is their priority; an empty text counts as missing and the search goes on.
std::string firstText(const Json& answers, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (auto value = text(answers, key); !value.empty()) return value;
    }
    return {};
}

// A code that is not listed, or has no numeric rate, gives 1.0, so amounts are then used
// unconverted.
double usdRate(const Json& currencies, const std::string& code)
{
    for (const auto& entry : currencies) {
        const auto name = entry.contains("currency") ? entry["currency"] : entry.value("code", Json());
        if (name == code && entry.contains("rate") && entry["rate"].is_number()) return entry["rate"].get<double>();
    }
    return 1.0;
}

// Rounds to the nearest multiple of step, halves away from zero: 3,750 with step 500 is 7.5 steps,
// becomes 8 and gives 4,000. Clamping comes before the cast because converting an out-of-range
// double to an integer is undefined.
std::int64_t roundTo(double value, double step)
{
    return static_cast<std::int64_t>(clampAmount(std::round(clampAmount(value) / step) * step));
}

struct Exposure {
    double base = 0; // yearly premium for a one-million limit before loadings
    int risk = 0;    // points that lead to referral and decline
    bool unknowns = false;
};

// Each product other than "cyber" and "pi" is rated by the last branch. Money is converted with
// rate before it meets the factors and thresholds; counts are not. For cyber, revenue 10,000,000
// at rate 1, 100,000 records and 50 employees give 900 + 9,000 + 400 + 300 = 10,600.
Exposure assess(const std::string& product, const Json& answers, double rate)
{
    Exposure e;
    if (product == "cyber") {
        const double revenue = number(answers, "revenue") * rate;
        const double records = number(answers, "records_held");
        e.base = 900 + revenue * 0.0009 + records * 0.004 + number(answers, "employees") * 6;
        e.risk += answeredNo(answers, "mfa") ? 2 : 0;
        // Bounded on both sides: five incidents count as 3 points, and a negative number cannot
        // lower the risk.
        e.risk += static_cast<int>(std::clamp(number(answers, "prior_incidents"), 0.0, 3.0));
        e.risk += records > 1'000'000 ? 1 : 0;
        e.risk += text(answers, "data_sensitivity") == "health" ? 1 : 0;
        // Anything given other than a yes costs the point, so "notknown" counts here, while it
        // adds nothing under "mfa". A missing answer is free in both.
        e.risk += answers.contains("offline_backups") && !yes(answers, "offline_backups") ? 1 : 0;
        e.risk += revenue > 500'000'000 ? 1 : 0;
    } else if (product == "pi") {
        const double fees = number(answers, "fee_income") * rate;
        e.base = 700 + fees * 0.003 + number(answers, "staff") * 25;
        e.risk += yes(answers, "prior_claims") ? 2 : 0;
        e.risk += yes(answers, "circumstances") ? 2 : 0;
        e.risk += yes(answers, "us_work") ? 1 : 0;
        e.risk += answers.contains("liability_caps") && !yes(answers, "liability_caps") ? 1 : 0;
        e.risk += fees > 20'000'000 ? 1 : 0;
    } else {
        e.base = 1500 + number(answers, "total_assets") * rate * 0.0004 + number(answers, "revenue") * rate * 0.0006
                 + number(answers, "employees") * 4;
        e.risk += yes(answers, "litigation") ? 2 : 0;
        e.risk += yes(answers, "going_concern") ? 3 : 0;
        e.risk += yes(answers, "covenant_breach") ? 2 : 0;
        e.risk += yes(answers, "regulator_inquiry") ? 1 : 0;
        e.risk += yes(answers, "mergers") ? 1 : 0;
        e.risk += number(answers, "net_income") < 0 ? 1 : 0;
        e.risk += text(answers, "ownership") == "public" ? 1 : 0;
    }
    // Compares top-level answers only; a "notknown" nested inside an object or array does not set
    // the flag.
    for (const auto& item : answers.items()) {
        if (item.value() == "notknown") e.unknowns = true;
    }
    return e;
}

// The result has exactly three entries, which option indexes without checking; 0 marks a limit
// that is not offered.
std::vector<double> limitsOf(const Json& answers, const Json& definition)
{
    std::vector<double> limits;
    for (const char* key : {"limit1", "limit2", "limit3"}) {
        const double limit = number(answers, key);
        limits.push_back(limit > 0 ? limit : 0);
    }
    // A quote saved without a limit is still priced, at the product's smallest one.
    if (limits[0] <= 0 && definition.contains("limits") && !definition["limits"].empty())
        limits[0] = definition["limits"][0].get<double>();
    return limits;
}

Json option(int underwriter, int optionStatus, const std::vector<double>& limits, double premiumBase, double deductible,
            bool hideDeductible, bool softDecline)
{
    // Indexed by status, so optionStatus must not exceed Declined (5). price keeps to this because
    // settle maps the later codes to Quoted.
    static const char* messages[] = {
        "", "", "Quoted", "Verification of risk information required", "Referred to underwriter", "Outside appetite"};
    Json o = {{"underwriter", underwriter}};
    for (int n = 0; n < 3; ++n) {
        const auto suffix = std::to_string(n + 1);
        const bool offered = limits[n] > 0 && optionStatus != status::Declined;
        o["limit" + suffix] = offered ? Json(static_cast<std::int64_t>(clampAmount(limits[n]))) : Json();
        // A referred option still shows its limits and deductibles, but its premiums are null.
        const bool priced = offered && (optionStatus == status::Quoted || optionStatus == status::Vri);
        // The exponent below 1 makes premiums grow slower than limits: with a base of 1,000, a
        // limit of 1,000,000 costs 1,000 and one of 2,000,000 about 1,569, shown as 1,570.
        const double premium = std::max(250.0, premiumBase * std::pow(limits[n] / 1e6, 0.65));
        o["premium" + suffix] = priced ? Json(roundTo(premium, 10)) : Json();
        // Each further limit adds half the deductible: 2,500 gives 2,500, then 3,750 rounded to
        // 4,000, then 5,000.
        o["deductible" + suffix] = offered ? Json(roundTo(deductible * (1 + 0.5 * n), 500)) : Json();
    }
    o["status"] = optionStatus;
    o["declined_reason"] = optionStatus == status::Declined ? 1 : 0;
    o["message"] = messages[optionStatus];
    o["hide_deductible"] = hideDeductible;
    o["soft_decline"] = optionStatus == status::Declined && softDecline;
    return o;
}

// The most favourable option decides: one Quoted among declines makes the quote Quoted. An empty
// list gives Declined.
int quoteStatusOf(const std::vector<int>& optionStatuses)
{
    for (int wanted : {status::Quoted, status::Vri, status::Refer}) {
        if (std::find(optionStatuses.begin(), optionStatuses.end(), wanted) != optionStatuses.end()) return wanted;
    }
    return status::Declined;
}

// Seed quotes carry the status they show; bend the rule's outcome so the options agree with it.
void settle(std::vector<int>& statuses, int settleAs)
{
    if (settleAs == 0 || statuses.empty()) return;
    if (settleAs == status::Declined) {
        std::fill(statuses.begin(), statuses.end(), status::Declined);
    } else if (settleAs == status::Refer || settleAs == status::Vri) {
        for (auto& s : statuses) {
            // Declines survive except in first place. That one is forced, or a list of nothing but
            // declines would still end as Declined: [Declined, Declined] settled as Refer becomes
            // [Refer, Declined].
            if (s != status::Declined || &s == &statuses.front()) s = settleAs;
        }
    } else if (settleAs != status::Unknown) {
        // Reached for Quoted and for the codes after Declined, which all presuppose an underwriter
        // that quoted.
        statuses.front() = status::Quoted;
    }
}

} // namespace

QuoteFacts quoteFacts(const Json& answers)
{
    QuoteFacts facts;
    facts.insured = firstText(answers, {"company_name", "firm_name", "insured"});
    facts.country = firstText(answers, {"domicile", "firm_country", "country"});
    if (facts.country.empty() && answers.contains("special") && answers["special"].is_object())
        facts.country = text(answers["special"], "country");
    facts.industry = firstText(answers, {"industry_name"});
    if (facts.industry.empty()) facts.industry = text(answers, "industry");
    facts.currency = firstText(answers, {"localcurrency", "financial_currency"});
    return facts;
}

// An unknown product gives null results and the status Unknown.
Pricer::Priced Pricer::price(const std::string& product, const Json& answers, int settleAs) const
{
    Priced priced;
    const auto* found = _catalog.find(product);
    if (!found) return priced;
    const auto& definition = found->definition;
    const auto currency = quoteFacts(answers).currency;
    const Exposure exposure = assess(product, answers, usdRate(_catalog.currencies(), currency));
    const auto limits = limitsOf(answers, definition);
    const double retention = number(answers, "retention");
    const double deductible = retention > 0 ? retention : std::max(2500.0, exposure.base * 0.75);

    Json companies = Json::array();
    for (const auto& form : definition.value("underwriter_forms", Json::array()))
        companies.push_back({{"id", form["underwriter_id"]}, {"name", form["underwriter_name"]}});

    const auto ids = definition.value("underwriterIDs", Json::array());
    std::vector<int> statuses;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // The first underwriter refers later but declines sooner than the others.
        const int referAt = k == 0 ? 3 : 2;
        // With 2 points the first underwriter still quotes and the others refer; with 7 the first
        // declines while the others refer up to 8. Declining is tested first, since a risk that
        // high passes both thresholds.
        const int declineAt = k == 0 ? 7 : 9;
        int s = status::Quoted;
        if (exposure.risk >= declineAt)
            s = status::Declined;
        else if (exposure.risk >= referAt)
            s = status::Refer;
        else if (exposure.unknowns && k + 1 == ids.size())
            s = status::Vri;
        statuses.push_back(s);
    }
    settle(statuses, settleAs);

    Json options = Json::array();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // Loadings multiply: base 10,000 with 1 risk point at the second underwriter is 10,000 ×
        // 1.14 × 1.12 = 12,768.
        const double premiumBase = exposure.base * (1.0 + 0.14 * k) * (1.0 + 0.12 * exposure.risk);
        options.push_back(option(ids[k].get<int>(), statuses[k], limits, premiumBase, deductible, k % 2 == 1,
                                 exposure.risk < (k == 0 ? 9 : 11)));
    }
    priced.status = quoteStatusOf(statuses);
    priced.results = {{"status", priced.status},
                      {"message", "Priced by " + std::to_string(ids.size()) + " underwriter(s)"},
                      {"selectedoption", 0},
                      {"selectedquote", 0},
                      {"companies", std::move(companies)},
                      {"quotes", std::move(options)}};
    return priced;
}

} // namespace sandbox
