#pragma once

// Outside values cut to a size fit for a log line or a label: a server or a file may send a text of any length
// holding line breaks, terminal controls or bidirectional overrides, and a log line carries at most its first
// bytes, on one line, as a reader sees them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::core {

// The most bytes of one outside value a log line carries.
inline constexpr std::size_t LOG_VALUE_MAX_BYTES = 200;

// Whether a character is a bidirectional formatting character: the marks U+061C, U+200E and U+200F, the
// embeddings and overrides U+202A..U+202E and the isolates U+2066..U+2069.
bool is_bidi_control(char32_t code_point);

// One well-formed UTF-8 character at the start of `text`: its code point and its length in bytes; nothing for a
// start that does not begin one (an empty text, a stray continuation, an overlong form, a surrogate, a cut
// sequence), which a conversion turns into a replacement character.
struct Utf8Character {
    char32_t code_point;
    std::size_t length;
};
std::optional<Utf8Character> first_utf8_character(std::string_view text);

// The longest start of `text` of at most `max_bytes` bytes that ends on a UTF-8 character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// `text` written on one line: every character that would break the line or change how the rest reads is written
// as an escape, "\n", "\r", "\t", "\xHH" for the other C0 controls and DEL, and "\uHHHH" for the C1 controls,
// the line and paragraph separators and the bidirectional marks, embeddings, overrides and isolates. A byte that
// does not begin a well-formed UTF-8 character is written "\xHH" too: the result is valid UTF-8.
std::string one_line(std::string_view text);

// The one cut of an outside value before a log line: `one_line(text)` when that holds at most `max_bytes` bytes;
// otherwise its longest start of at most `max_bytes` bytes that ends between two characters or escapes, then
// "… (N octets)" with N the whole text's size.
std::string capped_for_log(std::string_view text, std::size_t max_bytes = LOG_VALUE_MAX_BYTES);

// The same cut for a text of several lines meant to stay readable (a whole log record): as `capped_for_log`, but
// every line feed, and every CR LF pair, is written as `line_break` instead of an escape. A lone CR is escaped.
std::string capped_record(std::string_view text, std::size_t max_bytes, std::string_view line_break);

// The same cut for a label: one line, at most `max_bytes` bytes, then "…" when something was left out.
std::string elided(std::string_view text, std::size_t max_bytes);

// An outside text for a note a person reads in a file (not a log line): on one line, every line feed written as a
// blank and every other character that `one_line` escapes escaped the same way, then its first `max_characters`
// characters (code points; an escape counts each of its characters and is never split), with no mark of the cut.
std::string one_line_note(std::string_view text, std::size_t max_characters);

} // namespace velmora::core
