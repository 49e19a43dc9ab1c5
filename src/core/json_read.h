#pragma once

// The one entry for JSON that comes from outside the program: server answers, log lines, settings and data
// files, queue lines, datagrams, a worker's lines.
//
// Copying a JSON value, writing it back out and most of what reads it recurse once per level of nesting, and a
// thread has a fixed stack (1 MB on the counter's machines): a few kilobytes of "[[[[..." would end the program.
// So a text whose arrays and objects nest deeper than `MAX_JSON_DEPTH` is refused before anything is built from
// it, by one linear scan, and the caller's usual "not JSON" path follows. The recursive writers of this folder
// (`py_value_text`, `dump_json`) stop at the same depth.
//
// A parse error is told by its kind and byte position only: nlohmann's own message quotes the last token read,
// which may be a piece of a patient's identity from an answer cut off in the middle.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::core {

// Deepest nesting of arrays and objects read from outside ("[]" is 1, "[{}]" is 2). Every payload the program
// exchanges stays well below it.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// Why a text was not read, without any byte of the text itself.
struct JsonReadError {
    std::string kind;     // a fixed text: "syntax error", "nesting deeper than 64", ...
    std::size_t byte = 0; // bytes of the text read before the fault was seen
};

// "<kind> at byte <byte>": the only form in which a parse fault reaches a log line.
std::string json_error_text(const JsonReadError& error);
// The same for an exception nlohmann threw: a parse error by its kind and byte, any other by its kind alone.
std::string json_error_text(const nlohmann::json::exception& error);

// The offset of the first "[" or "{" that opens a level deeper than `max_depth`, brackets inside strings not
// counted; nothing when the text never goes that deep. One pass, no recursion, nothing allocated.
std::optional<std::size_t> nesting_overflow_at(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

// The JSON value of `text`, or a discarded value (`is_discarded()`) when the text is not one JSON value or nests
// deeper than MAX_JSON_DEPTH; `error`, when given, then tells why. Never throws. A byte-order mark is read as
// nlohmann reads it (skipped): callers that refuse one test for it first.
nlohmann::json parse_json(std::string_view text, JsonReadError* error = nullptr);
nlohmann::ordered_json parse_ordered_json(std::string_view text, JsonReadError* error = nullptr);

} // namespace velmora::core
