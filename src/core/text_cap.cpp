#include "core/text_cap.h"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace velmora::core {

namespace {

bool is_continuation_byte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// Characters past ASCII that end a line or reorder what follows it.
bool breaks_the_line_or_its_order(char32_t code_point)
{
    return (code_point >= 0x80 && code_point <= 0x9F)          // C1 controls, NEL among them
        || code_point == 0x2028 || code_point == 0x2029        // line and paragraph separators
        || is_bidi_control(code_point);
}

// How the character at the start of `text` is written on one line, and how many bytes of `text` it stands for.
struct Piece {
    std::string written;
    std::size_t consumed;
};

// A line break kept as a line break: every line feed, and every CR LF pair, written as `line_break`.
struct KeptLineBreak {
    std::string_view line_break;
};

Piece piece_at(std::string_view text, const std::optional<KeptLineBreak>& kept)
{
    if (kept) {
        if (text.starts_with('\n')) {
            return {std::string(kept->line_break), 1};
        }
        if (text.starts_with("\r\n")) {
            return {std::string(kept->line_break), 2};
        }
    }
    const auto decoded = first_utf8_character(text);
    if (!decoded) {
        return {fmt::format("\\x{:02X}", static_cast<unsigned char>(text[0])), 1};
    }
    const char32_t code_point = decoded->code_point;
    if (code_point == '\n') {
        return {"\\n", 1};
    }
    if (code_point == '\r') {
        return {"\\r", 1};
    }
    if (code_point == '\t') {
        return {"\\t", 1};
    }
    if (code_point < 0x20 || code_point == 0x7F) {
        return {fmt::format("\\x{:02X}", static_cast<unsigned>(code_point)), 1};
    }
    if (breaks_the_line_or_its_order(code_point)) {
        return {fmt::format("\\u{:04X}", static_cast<std::uint32_t>(code_point)), decoded->length};
    }
    return {std::string(text.substr(0, decoded->length)), decoded->length};
}

// `text` on one line, stopping before the piece that would pass `max_bytes`; whether all of it was written.
struct Cut {
    std::string written;
    bool whole;
};

Cut cut_on_one_line(std::string_view text, std::size_t max_bytes, const std::optional<KeptLineBreak>& kept = {})
{
    Cut cut{{}, true};
    while (!text.empty()) {
        Piece piece = piece_at(text, kept);
        if (cut.written.size() + piece.written.size() > max_bytes) {
            cut.whole = false;
            break;
        }
        cut.written += piece.written;
        text.remove_prefix(piece.consumed);
    }
    return cut;
}

// The cut as written in a log line: whole, or followed by "… (N octets)" with N the whole text's size.
std::string marked_with_size(Cut cut, std::size_t whole_size)
{
    if (cut.whole) {
        return std::move(cut.written);
    }
    return cut.written + "\u2026 (" + std::to_string(whole_size) + " octets)";
}

} // namespace

std::optional<Utf8Character> first_utf8_character(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80U) {
        return Utf8Character{lead, 1};
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0U) == 0xC0U) {
        length = 2;
        code_point = lead & 0x1FU;
        smallest = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3;
        code_point = lead & 0x0FU;
        smallest = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4;
        code_point = lead & 0x07U;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation_byte(text[i])) {
            return std::nullopt;
        }
        code_point = (code_point << 6U) | (static_cast<unsigned char>(text[i]) & 0x3FU);
    }
    if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return std::nullopt;
    }
    return Utf8Character{code_point, length};
}

bool is_bidi_control(char32_t code_point)
{
    return code_point == 0x061C || code_point == 0x200E || code_point == 0x200F
        || (code_point >= 0x202A && code_point <= 0x202E) || (code_point >= 0x2066 && code_point <= 0x2069);
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes) {
        return text;
    }
    // A character of several bytes that the cut would split is left out whole: its lead byte is at most three
    // bytes back. A continuation byte with no lead before it stands alone (it converts to one replacement
    // character), so a run of them is cut where the bound falls, never stepped back over to the start.
    constexpr std::size_t LONGEST_CHARACTER = 4;
    const std::size_t floor = max_bytes >= LONGEST_CHARACTER - 1 ? max_bytes - (LONGEST_CHARACTER - 1) : 0;
    std::size_t lead = max_bytes;
    while (lead > floor && is_continuation_byte(text[lead])) {
        --lead;
    }
    const auto byte = static_cast<unsigned char>(text[lead]);
    const std::size_t declared = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return text.substr(0, lead < max_bytes && lead + declared > max_bytes ? lead : max_bytes);
}

std::string one_line(std::string_view text)
{
    return cut_on_one_line(text, std::string::npos).written;
}

std::string capped_for_log(std::string_view text, std::size_t max_bytes)
{
    return marked_with_size(cut_on_one_line(text, max_bytes), text.size());
}

std::string capped_record(std::string_view text, std::size_t max_bytes, std::string_view line_break)
{
    return marked_with_size(cut_on_one_line(text, max_bytes, KeptLineBreak {line_break}), text.size());
}

std::string elided(std::string_view text, std::size_t max_bytes)
{
    Cut cut = cut_on_one_line(text, max_bytes);
    return cut.whole ? std::move(cut.written) : cut.written + "\u2026";
}

std::string one_line_note(std::string_view text, std::size_t max_characters)
{
    std::string written;
    std::size_t characters = 0;
    while (!text.empty()) {
        const Piece piece = text.starts_with('\n') ? Piece {" ", 1} : piece_at(text, std::nullopt);
        std::size_t counted = 0;
        for (const char byte : piece.written) {
            counted += is_continuation_byte(byte) ? 0 : 1;
        }
        if (characters + counted > max_characters) {
            break;
        }
        written += piece.written;
        characters += counted;
        text.remove_prefix(piece.consumed);
    }
    return written;
}

} // namespace velmora::core
