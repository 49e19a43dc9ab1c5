#pragma once

// Text preparation for the receipt printer, whose ESC/POS text is in code page 850, and the few UTF-8 helpers
// the renderers share (lengths and slices counted in code points, the way the printer counts columns).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::ticket_printer {

// The Unicode code point of each byte 0x80..0xFF of code page 850 (IBM PC Multilingual Latin 1);
// bytes 0x00..0x7F are ASCII.
inline constexpr std::array<char16_t, 128> CP850_HIGH_HALF = {
    // 0x80
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    // 0x90
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00F8', u'\u00A3', u'\u00D8', u'\u00D7', u'\u0192',
    // 0xA0
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u00AE', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    // 0xB0
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u00C1', u'\u00C2', u'\u00C0',
    u'\u00A9', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u00A2', u'\u00A5', u'\u2510',
    // 0xC0
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u00E3', u'\u00C3',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u00A4',
    // 0xD0
    u'\u00F0', u'\u00D0', u'\u00CA', u'\u00CB', u'\u00C8', u'\u0131', u'\u00CD', u'\u00CE',
    u'\u00CF', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u00A6', u'\u00CC', u'\u2580',
    // 0xE0
    u'\u00D3', u'\u00DF', u'\u00D4', u'\u00D2', u'\u00F5', u'\u00D5', u'\u00B5', u'\u00FE',
    u'\u00DE', u'\u00DA', u'\u00DB', u'\u00D9', u'\u00FD', u'\u00DD', u'\u00AF', u'\u00B4',
    // 0xF0
    u'\u00AD', u'\u00B1', u'\u2017', u'\u00BE', u'\u00B6', u'\u00A7', u'\u00F7', u'\u00B8',
    u'\u00B0', u'\u00A8', u'\u00B7', u'\u00B9', u'\u00B3', u'\u00B2', u'\u25A0', u'\u00A0',
};

// Prepares a ticket text for code page 850: composes it to NFC, then replaces typographic quotes, dashes,
// bullets, the ellipsis, the ligatures oe/OE, the euro sign and the special spaces by plain equivalents, and every
// control character but the line feed (ESC, GS, DLE, ..., DEL: what a printer would take for a command) by a
// blank, in one pass. Other characters stay, even those code page 850 lacks. An empty text comes back empty.
// Idempotent.
std::string sanitize_for_cp850(std::string_view text);

// Encodes UTF-8 text in code page 850: one byte per code point, "?" for each code point the code page lacks.
// Bytes that are not valid UTF-8 decode to U+FFFD first (so they also print as "?").
std::string encode_cp850(std::string_view utf8);

// Number of code points of a UTF-8 text, decoded as `encode_cp850` decodes it: the number of bytes that
// `encode_cp850` gives for it, i.e. the printed columns.
std::size_t utf8_length(std::string_view utf8);

// The part of a UTF-8 text from code point `start`, at most `count` code points (to the end by default);
// empty when `start` is past the end.
std::string utf8_substr(std::string_view utf8, std::size_t start, std::size_t count = std::string_view::npos);

// UTF-8 to code points and back, decoded as `encode_cp850` decodes (invalid bytes become U+FFFD).
std::u32string to_code_points(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

} // namespace velmora::ticket_printer
