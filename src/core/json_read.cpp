/*
 * Reads outside text into JSON values and words its faults without quoting it. Both public parsers
 * share one template, which scans the text for excess nesting, then hands it to nlohmann and turns
 * an exception into a discarded value with an optional kind and byte. The exception overload of
 * json_error_text draws on the same kind names, so a parse fault reads alike by either route.
 */
#include "core/json_read.h"

#include <string>

namespace velmora::core {
namespace {

// A fixed name for each parse error nlohmann raises while reading text (its message would quote the input).
std::string parse_error_kind(int id)
{
    switch (id) {
    case 101:
        return "syntax error";
    case 102:
    case 103:
        return "invalid unicode escape";
    // Other ids keep their number: 110 gives "parse error 110".
    default:
        return "parse error " + std::to_string(id);
    }
}

template <class Json>
Json parse_bounded(std::string_view text, JsonReadError* error)
{
    if (const auto overflow = nesting_overflow_at(text)) {
        // The offset equals the bytes before the bracket: 65 opening brackets in a row give byte
        // 64.
        if (error != nullptr) {
            *error = {.kind = "nesting deeper than " + std::to_string(MAX_JSON_DEPTH), .byte = *overflow};
        }
        return Json(Json::value_t::discarded);
    }
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::parse_error& failure) {
        if (error != nullptr) {
            *error = {.kind = parse_error_kind(failure.id), .byte = failure.byte};
        }
    } catch (const nlohmann::json::exception& failure) {
        // Valid syntax can still fail, as a number too large for a double does: 1e999 gives "out
        // of range 406". These exceptions carry no position, hence byte 0.
        if (error != nullptr) {
            *error = {.kind = json_error_text(failure), .byte = 0};
        }
    }
    // Discarded rather than null, since "null" is itself a valid text.
    return Json(Json::value_t::discarded);
}

} // namespace

std::string json_error_text(const JsonReadError& error)
{
    return error.kind + " at byte " + std::to_string(error.byte);
}

std::string json_error_text(const nlohmann::json::exception& error)
{
    if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
        return json_error_text(JsonReadError{.kind = parse_error_kind(parse->id), .byte = parse->byte});
    }
    if (dynamic_cast<const nlohmann::json::type_error*>(&error) != nullptr) {
        return "type error " + std::to_string(error.id);
    }
    if (dynamic_cast<const nlohmann::json::out_of_range*>(&error) != nullptr) {
        return "out of range " + std::to_string(error.id);
    }
    return "json error " + std::to_string(error.id);
}

std::optional<std::size_t> nesting_overflow_at(std::string_view text, std::size_t max_depth)
{
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    // With max_depth 1, ["[",[]] gives 5: the quoted bracket at 2 is passed over.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                // The flag covers one character, so in "\\" the second backslash is spent and the
                // next quote closes the string.
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > max_depth) {
                return i;
            }
            break;
        case ']':
        case '}':
            // A stray closer is the parser's to refuse; it never makes room for deeper nesting here.
            if (depth > 0) {
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

nlohmann::json parse_json(std::string_view text, JsonReadError* error)
{
    return parse_bounded<nlohmann::json>(text, error);
}

nlohmann::ordered_json parse_ordered_json(std::string_view text, JsonReadError* error)
{
    return parse_bounded<nlohmann::ordered_json>(text, error);
}

} // namespace velmora::core
