#pragma once

// Outside values cut to a size fit for a log line: a server or a file may send a text of any length, and a log
// line carries at most its first bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::core {

// The most bytes of one outside value a log line carries.
inline constexpr std::size_t LOG_VALUE_MAX_BYTES = 200;

// The longest start of `text` of at most `max_bytes` bytes that ends on a UTF-8 character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// `text` itself when it holds at most `max_bytes` bytes; otherwise its first bytes, cut before `max_bytes` on a
// UTF-8 character boundary (never inside a character), then "… (N octets)" with N the whole text's size.
std::string capped_for_log(std::string_view text, std::size_t max_bytes = LOG_VALUE_MAX_BYTES);

} // namespace velmora::core
