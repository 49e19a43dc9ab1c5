#pragma once

// The forms of the single quote that command lines written by hand carry: the ASCII apostrophe and the
// typographic quotes U+2018 to U+201B, which PowerShell reads as the same quote.

#include <cstddef>
#include <string_view>

namespace velmora::core {

// The UTF-8 length of a single-quote form at `at` in `text` (at < text.size()), or 0.
constexpr std::size_t quote_length(std::string_view text, std::size_t at)
{
    if (text[at] == '\'') {
        return 1;
    }
    // U+2018 to U+201B: E2 80 98..9B.
    if (at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2
        && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[at + 2]);
        if (third >= 0x98 && third <= 0x9B) {
            return 3;
        }
    }
    return 0;
}

} // namespace velmora::core
