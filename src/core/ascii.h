#pragma once

// ASCII-only text helpers for identifiers that are ASCII by nature (drive letters, URL schemes and hosts,
// font file names, keywords). Unicode texts go through QString instead.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::core {

inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The text without a leading UTF-8 byte-order mark.
constexpr std::string_view without_utf8_bom(std::string_view text)
{
    if (text.substr(0, UTF8_BOM.size()) == UTF8_BOM) {
        text.remove_prefix(UTF8_BOM.size());
    }
    return text;
}

// The text without ASCII white space (space, tab, line ends, form feed, vertical tab) at both ends.
constexpr std::string_view ascii_trim(std::string_view text)
{
    constexpr std::string_view BLANKS = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

// True when the text is one or more of the digits 0 to 9 and nothing else.
constexpr bool is_ascii_digits(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

constexpr char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

inline std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// The value of a hexadecimal digit of either case; none for any other character.
constexpr std::optional<unsigned char> ascii_hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned char>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned char>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned char>(c - 'A' + 10);
    }
    return std::nullopt;
}

} // namespace velmora::core
