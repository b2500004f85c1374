#include "core/json/json_decode.h"

#include <utility>
#include <vector>

namespace tarnwell::json {

namespace {

// Builds the value as the library's own parser does, but refuses to open a level past maxDepth,
// so the rest of a hostile text is never even read.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(Json& root)
        : _root(root)
    {}

    bool null()
    {
        put(Json(nullptr));
        return true;
    }
    bool boolean(bool value)
    {
        put(Json(value));
        return true;
    }
    bool number_integer(Json::number_integer_t value)
    {
        put(Json(value));
        return true;
    }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        put(Json(value));
        return true;
    }
    bool number_float(Json::number_float_t value, const Json::string_t&)
    {
        put(Json(value));
        return true;
    }
    bool string(Json::string_t& value)
    {
        put(Json(std::move(value)));
        return true;
    }
    bool binary(Json::binary_t& value)
    {
        put(Json::binary(std::move(value)));
        return true;
    }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool key(Json::string_t& name)
    {
        // A repeated key replaces the earlier value in its place, as the library's parser does.
        _member = &(*_open.back())[name];
        return true;
    }
    bool end_object()
    {
        _open.pop_back();
        return true;
    }
    bool end_array()
    {
        _open.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&)
    {
        // The library's message quotes the text around the fault; a position says enough.
        _error = "not valid JSON (error at byte " + std::to_string(position > 0 ? position - 1 : 0) + ")";
        return false;
    }

    const std::string& error() const { return _error; }

private:
    Json* put(Json&& value)
    {
        if (_open.empty()) {
            _root = std::move(value);
            return &_root;
        }
        Json& parent = *_open.back();
        if (parent.is_array()) {
            auto& elements = parent.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *_member = std::move(value);
        return _member;
    }

    bool open(Json::value_t type)
    {
        if (_open.size() >= maxDepth) {
            _error = tooDeepText();
            return false;
        }
        _open.push_back(put(Json(type)));
        return true;
    }

    Json& _root;
    std::vector<Json*> _open; // the objects and arrays still open, outermost first
    Json* _member = nullptr;  // where the value after an object key goes
    std::string _error;
};

} // namespace

std::string tooDeepText()
{
    return "nested deeper than " + std::to_string(maxDepth) + " levels";
}

std::optional<Json> tryDecode(std::string_view text, std::string* error)
{
    Json root;
    DepthLimitedBuilder builder(root);
    if (Json::sax_parse(text.begin(), text.end(), &builder)) return root;
    if (error) *error = builder.error();
    return std::nullopt;
}

Json decode(std::string_view text)
{
    std::string error;
    auto value = tryDecode(text, &error);
    if (!value) throw DecodeError(error);
    return std::move(*value);
}

bool deeperThan(const Json& value, std::size_t levels)
{
    struct Pending {
        const Json* value;
        std::size_t depth; // levels enclosing value
    };
    std::vector<Pending> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->is_structured()) continue;
        if (depth + 1 > levels) return true;
        for (const Json& child : *current)
            if (child.is_structured()) pending.push_back({&child, depth + 1});
    }
    return false;
}

} // namespace tarnwell::json
