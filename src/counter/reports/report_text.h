#pragma once

// Cuts of UTF-8 texts by characters (code points), as the reports bound what they send. An invalid byte counts
// as one character and comes back as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::counter {

// The first `count` characters of the text.
std::string first_characters(std::string_view text, std::size_t count);

// The last `count` characters of the text.
std::string last_characters(std::string_view text, std::size_t count);

} // namespace velmora::counter
