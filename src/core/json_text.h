#pragma once

// JSON texts whose exact bytes matter (query parameters holding JSON, hashed payloads, files compared by other
// programs), written as Python's json.dumps writes them. nlohmann's own dump() differs in separators, float
// forms and escapes, so those payloads go through dump_json instead.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::core {

struct JsonTextOptions {
    // Nothing: one line. A number N (0 included): a newline before every item and N spaces per level
    // (a negative N counts as 0).
    std::optional<int> indent{};
    // Every non-ASCII character as \uXXXX (lowercase hex, a surrogate pair above U+FFFF), DEL as \u007f.
    bool ensure_ascii = true;
    // Between items. With an indent, the default ", " becomes "," as Python's default does; any other text is
    // kept as it is.
    std::string item_separator = ", ";
    // Between a key and its value.
    std::string key_separator = ": ";
    // Keys in code-point order instead of the value's own order.
    bool sort_keys = false;
};

// json.dumps(value): ", " and ": ", non-ASCII escaped.
inline JsonTextOptions python_default()
{
    return {};
}

// json.dumps(value, separators=(",", ":")).
inline JsonTextOptions compact_text()
{
    return {.item_separator = ",", .key_separator = ":"};
}

// json.dump(value, file, indent=indent, ensure_ascii=ensure_ascii): the form of settings and state files.
inline JsonTextOptions file_text(int indent, bool ensure_ascii)
{
    return {.indent = indent, .ensure_ascii = ensure_ascii};
}

// The text of `value` as Python's json.dumps gives it with the matching arguments:
// - texts escape \" \\ \n \r \t \b \f, other control characters as \u00XX; "/" is not escaped; a byte that is
//   not valid UTF-8 is written as U+FFFD;
// - floats in Python's repr form ("1.0", "0.1", "1e+16", "1e-05"), NaN and infinities as NaN, Infinity,
//   -Infinity; integers (signed or unsigned) as integers;
// - objects keep their key order unless sort_keys is set; "[]" and "{}" stay on one line even when indented;
// - binary values (never produced by parsing) are written as arrays of their bytes;
// - an array or object nested deeper than MAX_JSON_DEPTH (core/json_read.h) is written null, without recursing
//   into it: no text the program reads back goes that deep.
std::string dump_json(const nlohmann::ordered_json& value, const JsonTextOptions& options = {});
std::string dump_json(const nlohmann::json& value, const JsonTextOptions& options = {});

// dump_json with separators "," and ":" and no indent.
std::string dump_json_compact(const nlohmann::ordered_json& value);
std::string dump_json_compact(const nlohmann::json& value);

} // namespace velmora::core
