#include "core/utf8_path.h"

#include <type_traits>

#include "core/text_cap.h"

namespace velmora::core {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

void append_utf16(std::u16string& out, char32_t code_point)
{
    if (code_point < 0x10000) {
        out += static_cast<char16_t>(code_point);
    } else {
        const char32_t above = code_point - 0x10000;
        out += static_cast<char16_t>(0xD800 + (above >> 10));
        out += static_cast<char16_t>(0xDC00 + (above & 0x3FF));
    }
}

// Each character of the UTF-8 text in turn, a byte that begins none read as U+FFFD.
template <typename Append> void for_each_character(std::string_view utf8, Append append)
{
    while (!utf8.empty()) {
        const auto character = first_utf8_character(utf8);
        append(character ? character->code_point : REPLACEMENT);
        utf8.remove_prefix(character ? character->length : 1);
    }
}

bool is_high_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-8 text well-formed: what begins no character becomes U+FFFD.
std::string well_formed_utf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for_each_character(utf8, [&out](char32_t code_point) { append_utf8(out, code_point); });
    return out;
}

// The path of the text, made from its native string: on Windows the wide name itself, one UTF-16 unit per
// wchar_t, never through the library's own conversion (which throws on what is no text); here the bytes.
template <typename Native> std::filesystem::path path_of_text(std::string_view text)
{
    if constexpr (std::is_same_v<typename Native::value_type, wchar_t>) {
        const std::u16string wide = utf16_from_utf8(text);
        return std::filesystem::path(Native(wide.begin(), wide.end()));
    } else {
        return std::filesystem::path(well_formed_utf8(text));
    }
}

template <typename Native> std::string text_of_native(const Native& native)
{
    if constexpr (std::is_same_v<typename Native::value_type, wchar_t>) {
        return utf8_from_utf16(std::u16string(native.begin(), native.end()));
    } else {
        return well_formed_utf8(native);
    }
}

} // namespace

std::u16string utf16_from_utf8(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for_each_character(utf8, [&out](char32_t code_point) { append_utf16(out, code_point); });
    return out;
}

std::string utf8_from_utf16(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t at = 0; at < utf16.size(); ++at) {
        const char16_t unit = utf16[at];
        if (is_high_surrogate(unit) && at + 1 < utf16.size() && is_low_surrogate(utf16[at + 1])) {
            append_utf8(out,
                        0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10)
                            + (static_cast<char32_t>(utf16[at + 1]) - 0xDC00));
            ++at;
        } else {
            append_utf8(out,
                        is_high_surrogate(unit) || is_low_surrogate(unit) ? REPLACEMENT : static_cast<char32_t>(unit));
        }
    }
    return out;
}

std::filesystem::path path_from_utf8(std::string_view text)
{
    return path_of_text<std::filesystem::path::string_type>(text);
}

std::string utf8_of_path(const std::filesystem::path& path)
{
    return text_of_native(path.native());
}

} // namespace velmora::core
