#pragma once

#include "voice_extractor.h"

#include <string>
#include <vector>

// The field list that the quote form offers the extractor for questions of the sandbox's own
// questionnaires, built the way the form builds it: English titles, option keys and labels,
// slider bounds with the question's own values first, and country questions without labels
// enriched with the country list.
namespace questionnaire {

// The questions `ids` of `product`'s required section (children included), in that order.
// Throws std::runtime_error for an unknown product or question.
std::vector<sandbox::voice::OfferedField> fields(const std::string& product, const std::vector<std::string>& ids);

// Every question of the required section, children included, in form order.
std::vector<sandbox::voice::OfferedField> allFields(const std::string& product);

// The sandbox's countries and currencies, and a fixed today.
sandbox::voice::Reference reference();

} // namespace questionnaire
