/*
 * Turns the JSON body of a voice request into a Request, and an Action back into JSON.
 * Request::fromJson checks the transcript first, then passes the entries of "fields" one by one to
 * fieldFromJson, which reads the required texts through textMember. Reading stops at the first
 * fault: whoever finds it fills `error` and returns nullopt, and the callers pass that on without
 * changing the message. Members that are not looked up are ignored, and null counts as absent only
 * for the optional ones.
 */
#include "text_match.h"
#include "voice_extractor.h"

namespace sandbox::voice {

namespace {

using Json = nlohmann::ordered_json;

// The limit is inclusive and measured by text::characterCount, not by size(), so the messages that
// quote kMaxTextCharacters must keep to the same measure.
bool fits(const std::string& text)
{
    return text::characterCount(text) <= Request::kMaxTextCharacters;
}

// A missing member, a null and a value of another type all get the same message; an empty text is
// accepted. `where` goes in front of the message, so it must bring its own separator, as in
// "fields[2]: ".
std::optional<std::string> textMember(const Json& object, const char* key, std::string& error, const std::string& where)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        error = where + "\"" + key + "\" must be a text";
        return std::nullopt;
    }
    if (!fits(it->get_ref<const std::string&>())) {
        error = where + "\"" + key + "\" is too long (at most " + std::to_string(Request::kMaxTextCharacters)
                + " characters)";
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<OfferedField> fieldFromJson(const Json& object, std::size_t index, std::size_t& optionCount,
                                          std::string& error)
{
    const std::string where = "fields[" + std::to_string(index) + "]: ";
    if (!object.is_object()) {
        error = where + "must be an object";
        return std::nullopt;
    }
    OfferedField offered;
    const auto id = textMember(object, "id", error, where);
    // Each read runs only if the one before it succeeded, so `error` keeps the first fault instead
    // of being overwritten by a later one. It also means that a value in `type` proves that `id`
    // and `label` hold one too.
    const auto label = id ? textMember(object, "label", error, where) : std::nullopt;
    const auto type = label ? textMember(object, "type", error, where) : std::nullopt;
    if (!type) return std::nullopt;
    offered.id = *id;
    offered.label = *label;
    offered.type = *type;

    if (const auto it = object.find("options"); it != object.end() && !it->is_null()) {
        if (!it->is_array() || it->size() > Request::kMaxOptionsPerField) {
            error = where + "\"options\" must be a list of at most " + std::to_string(Request::kMaxOptionsPerField)
                    + " texts";
            return std::nullopt;
        }
        for (const auto& option : *it) {
            // The type test must come first, because get_ref throws when the value is not a
            // string.
            if (!option.is_string() || !fits(option.get_ref<const std::string&>())) {
                error = where + "\"options\" must hold texts";
                return std::nullopt;
            }
            offered.options.push_back(option.get<std::string>());
        }
    }
    if (const auto it = object.find("optionLabels"); it != object.end() && !it->is_null()) {
        if (!it->is_object() || it->size() > Request::kMaxOptionsPerField) {
            error = where + "\"optionLabels\" must be an object of at most "
                    + std::to_string(Request::kMaxOptionsPerField) + " texts";
            return std::nullopt;
        }
        for (const auto& item : it->items()) {
            if (!item.value().is_string() || !fits(item.key()) || !fits(item.value().get_ref<const std::string&>())) {
                error = where + "\"optionLabels\" must map keys to texts";
                return std::nullopt;
            }
            // Kept as a list of pairs in the order of the JSON object, which ordered_json
            // preserves.
            offered.optionLabels.emplace_back(item.key(), item.value().get<std::string>());
        }
    }
    // Options and their labels usually describe the same choices, so only the longer list counts
    // towards the total: 3 options with 5 labels add 5, not 8.
    optionCount += std::max(offered.options.size(), offered.optionLabels.size());
    for (const char* key : {"min", "max", "increment"}) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) continue;
        // A number written with a fraction, such as 1.0, is stored as floating point and refused
        // here, even when its value is whole.
        if (!it->is_number_integer()) {
            error = where + "\"" + key + "\" must be an integer";
            return std::nullopt;
        }
        // An unsigned value above INT64_MAX would turn negative when read as signed, so it is
        // capped: 9223372036854775808 becomes 9223372036854775807. A maximum that is too large
        // thus stays a very high maximum.
        const long long value =
            it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX ? INT64_MAX : it->get<std::int64_t>();
        (std::string_view(key) == "min"   ? offered.min
         : std::string_view(key) == "max" ? offered.max
                                          : offered.increment) = value;
    }
    return offered;
}

} // namespace

std::optional<Request> Request::fromJson(const Json& body, std::string& error)
{
    if (!body.is_object()) {
        error = "Request body must be a JSON object";
        return std::nullopt;
    }
    Request request;
    const auto transcript = body.find("transcript");
    if (transcript == body.end() || !transcript->is_string()) {
        error = "\"transcript\" must be a text";
        return std::nullopt;
    }
    request.transcript = transcript->get<std::string>();
    if (text::characterCount(request.transcript) > kMaxTranscriptCharacters) {
        error = "Transcript too long (at most " + std::to_string(kMaxTranscriptCharacters) + " characters)";
        return std::nullopt;
    }

    const auto fields = body.find("fields");
    if (fields == body.end() || !fields->is_array() || fields->empty()) {
        error = "\"fields\" must be a non-empty list";
        return std::nullopt;
    }
    if (fields->size() > kMaxFields) {
        error = "Too many fields (at most " + std::to_string(kMaxFields) + ")";
        return std::nullopt;
    }
    std::size_t optionCount = 0;
    for (std::size_t i = 0; i < fields->size(); ++i) {
        auto offered = fieldFromJson((*fields)[i], i, optionCount, error);
        if (!offered) return std::nullopt;
        request.fields.push_back(std::move(*offered));
    }
    // The total is known only after the loop. Until then the work is bounded by kMaxFields and by
    // the limit of kMaxOptionsPerField on each list.
    if (optionCount > kMaxOptions) {
        error = "Too many options (at most " + std::to_string(kMaxOptions) + " over all fields)";
        return std::nullopt;
    }

    // These names have a limit of their own and do not count towards kMaxOptions.
    if (const auto it = body.find("industryOptions"); it != body.end() && !it->is_null()) {
        if (!it->is_array() || it->size() > kMaxIndustryOptions) {
            error = "\"industryOptions\" must be a list of at most " + std::to_string(kMaxIndustryOptions) + " texts";
            return std::nullopt;
        }
        for (const auto& name : *it) {
            if (!name.is_string() || !fits(name.get_ref<const std::string&>())) {
                error = "\"industryOptions\" must hold texts";
                return std::nullopt;
            }
            request.industryOptions.push_back(name.get<std::string>());
        }
    }
    return request;
}

nlohmann::ordered_json Action::toJson() const
{
    // A braced list of pairs that each start with a string becomes a JSON object, and ordered_json
    // writes the members in the order given here.
    return {{"action", action}, {"field", field}, {"message", message}, {"value", value}};
}

} // namespace sandbox::voice
