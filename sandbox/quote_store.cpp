#include "quote_store.h"

#include "json_answer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace sandbox {

namespace {

constexpr const char* kFile = "quotes.json";

std::string formatId(std::int64_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, "Q-%06lld", static_cast<long long>(number));
    return text;
}

} // namespace

QuoteStore::QuoteStore(const StateFolder& state)
    : _state(state)
{
    const auto stored = state.readJson(kFile);
    if (!stored) return;
    const auto damaged = [&](const std::string& what) {
        return std::runtime_error((state.path() / kFile).string() + ": " + what);
    };
    if (!stored->is_object() || !stored->contains("quotes") || !(*stored)["quotes"].is_array())
        throw damaged("must be an object with a list \"quotes\"");
    if (!stored->contains("next") || !(*stored)["next"].is_number_integer()
        || (*stored)["next"].get<std::int64_t>() < 1)
        throw damaged("\"next\" must be a whole number of 1 or more");
    for (const auto& quote : (*stored)["quotes"]) {
        if (!quote.is_object() || !quote.contains("id") || !quote["id"].is_string() || !quote.contains("product")
            || !quote["product"].is_string() || !quote.contains("answers") || !quote["answers"].is_object())
            throw damaged("every quote needs a text \"id\", a text \"product\" and an object \"answers\"");
    }
    _quotes = (*stored)["quotes"];
    _next = (*stored)["next"].get<std::int64_t>();
}

QuoteStore::Result QuoteStore::submit(Submission submission, std::int64_t now)
{
    std::lock_guard lock(_mutex);
    auto quotes = _quotes;
    auto next = _next;
    const auto stamp = answer::isoUtc(now);
    Result result;

    if (submission.id) {
        nlohmann::ordered_json* found = nullptr;
        for (auto& quote : quotes) {
            if (quote["id"] == *submission.id) found = &quote;
        }
        if (!found || (*found)["product"] != submission.product
            || found->value("companyId", std::int64_t{0}) != submission.companyId)
            return result;
        (*found)["updatedBy"] = submission.broker;
        (*found)["updatedAt"] = stamp;
        (*found)["completedForms"] = std::move(submission.completedForms);
        (*found)["sandboxStage"] = std::move(submission.stage);
        (*found)["answers"] = std::move(submission.answers);
        result = {Outcome::Updated, *submission.id};
    } else {
        // Skip numbers that a hand-edited file already uses.
        std::string id;
        do {
            id = formatId(next++);
        } while (std::any_of(quotes.begin(), quotes.end(), [&](const auto& quote) { return quote["id"] == id; }));
        quotes.push_back({{"id", id},
                          {"product", submission.product},
                          {"broker", submission.broker},
                          {"companyId", submission.companyId},
                          {"createdAt", stamp},
                          {"updatedBy", submission.broker},
                          {"updatedAt", stamp},
                          {"completedForms", std::move(submission.completedForms)},
                          {"sandboxStage", std::move(submission.stage)},
                          {"answers", std::move(submission.answers)}});
        result = {Outcome::Created, id};
    }
    // Disk first: when the write fails, memory still matches the file.
    save(quotes, next);
    _quotes = std::move(quotes);
    _next = next;
    return result;
}

std::optional<nlohmann::ordered_json> QuoteStore::find(const std::string& id) const
{
    std::lock_guard lock(_mutex);
    for (const auto& quote : _quotes) {
        if (quote["id"] == id) return quote;
    }
    return std::nullopt;
}

void QuoteStore::save(const nlohmann::ordered_json& quotes, std::int64_t next) const
{
    _state.writeJson(kFile, {{"next", next}, {"quotes", quotes}});
}

} // namespace sandbox
