#include "core/text_cap.h"

namespace velmora::core {

namespace {

bool is_continuation_byte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

} // namespace

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes) {
        return text;
    }
    // The byte at `cut` starts the first character left out; step back while it continues a character.
    std::size_t cut = max_bytes;
    while (cut > 0 && is_continuation_byte(text[cut])) {
        --cut;
    }
    return text.substr(0, cut);
}

std::string capped_for_log(std::string_view text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes) {
        return std::string(text);
    }
    return std::string(utf8_prefix(text, max_bytes)) + "\u2026 (" + std::to_string(text.size()) + " octets)";
}

} // namespace velmora::core
