/*
 * Serves the industry and sanctions searches over HTTP. Both handlers check the bearer token, read
 * a search text of bounded length, run the search and turn the hits into JSON, stopping early if
 * either of the first two steps fails. The shapes chosen at construction decide how hits are
 * written, not which hits are found. The searched lists are held by reference and must outlive
 * this object.
 */
#include "lookup_endpoints.h"

#include "json_answer.h"
#include "text_match.h"

#include <cstdio>
#include <optional>
#include <string>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

// The search text of `key`, or nothing after answering 400 when it is too long to be a name.
std::optional<std::string> searchText(const httplib::Request& req, httplib::Response& res, const char* key)
{
    // httplib gives an empty string for a missing parameter, so that case passes the length check
    // and reaches the search as a blank term.
    std::string value = req.get_param_value(key);
    if (text::characterCount(value) > LookupEndpoints::kMaxQueryCharacters) {
        answer::error(res, 400,
                      "Search text too long (at most " + std::to_string(LookupEndpoints::kMaxQueryCharacters)
                          + " characters)");
        return std::nullopt;
    }
    return value;
}

Json idShape(const IndustryMatch& match)
{
    return {{"id", match.industry->code}, {"name", match.industry->title}, {"score", match.score}};
}

Json codeShape(const IndustryMatch& match)
{
    // Scores run from 0 to 1, so the text is five characters, such as "0.950", and fits with its
    // terminator.
    char score[16];
    std::snprintf(score, sizeof score, "%.3f", match.score);
    return {{"code", std::to_string(match.industry->code)}, {"industry", match.industry->title}, {"score", score}};
}

} // namespace

LookupEndpoints::LookupEndpoints(const AuthEndpoints& auth, const IndustryIndex& industries,
                                 const SanctionsList& sanctions, IndustryShape industryShape,
                                 SanctionsShape sanctionsShape)
    : _auth(auth)
    , _industries(industries)
    , _sanctions(sanctions)
    , _industryShape(industryShape)
    , _sanctionsShape(sanctionsShape)
{}

void LookupEndpoints::industries(const httplib::Request& req, httplib::Response& res)
{
    if (!_auth.requireBearer(req, res)) return;
    const auto term = searchText(req, res, "term");
    if (!term) return;
    // Titles exist in English only, so `lang` does not change the answer.
    const auto matches = _industries.search(*term, kMaxIndustries);
    Json list = Json::array();
    for (std::size_t i = 0; i < matches.size(); ++i) {
        // Under Mixed, even positions take the id shape and odd ones the code shape, so a single
        // match comes in the id shape.
        const bool code =
            _industryShape == IndustryShape::Code || (_industryShape == IndustryShape::Mixed && i % 2 == 1);
        list.push_back(code ? codeShape(matches[i]) : idShape(matches[i]));
    }
    answer::success(res, {{"industries", std::move(list)}});
}

void LookupEndpoints::sanctions(const httplib::Request& req, httplib::Response& res)
{
    if (!_auth.requireBearer(req, res)) return;
    const auto query = searchText(req, res, "q");
    if (!query) return;
    Json matches = Json::array();
    Json entities = Json::array();
    for (const auto& hit : _sanctions.search(*query, kMaxSanctionsHits)) {
        // A copy, so the members added below do not end up in the list shared by all requests.
        Json record = hit.party->record;
        record["Score"] = hit.score;
        record["MatchedName"] = hit.matchedName;
        // A score exactly at the threshold counts as strong.
        const bool strong = hit.score >= SanctionsList::kStrong;
        const bool asMatch =
            _sanctionsShape == SanctionsShape::Matches || (_sanctionsShape == SanctionsShape::Split && strong);
        (asMatch ? matches : entities).push_back(std::move(record));
    }
    Json result = Json::object();
    // Split writes both members even when one list is empty; the other two shapes leave the unused
    // member out altogether.
    if (_sanctionsShape != SanctionsShape::Entities) result["Matches"] = std::move(matches);
    if (_sanctionsShape != SanctionsShape::Matches) result["Entities"] = std::move(entities);
    answer::success(res, std::move(result));
}

} // namespace sandbox
