// A text reader of known growth, for the tests of the amplified pass's judge (amplified.h): its input's first byte
// chooses it, "q" a reading whose time grows with the square of the text's size (each byte compared with every
// byte after it), "l" one whose time grows with its size (a fixed work per byte, enough for the time to be judged).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"

namespace {

// The work per byte of the linear reading.
constexpr std::size_t LINEAR_WORK = 16384;

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const TextInput input(given, given_size);
    const std::string_view text = input.text();
    volatile std::size_t seen = 0;
    if (text.starts_with('q')) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            for (std::size_t j = i + 1; j < text.size(); ++j) {
                seen = seen + (text[i] == text[j] ? 1U : 0U);
            }
        }
    } else if (text.starts_with('l')) {
        for (const char c : text) {
            for (std::size_t k = 0; k < LINEAR_WORK; ++k) {
                seen = seen + static_cast<unsigned char>(c);
            }
        }
    }
    return 0;
}
