/*
 * Turns the bytes of an installer log into UTF-8 lines and picks out those worth quoting after a
 * failure. Bytes are first decoded to code points, then split, and each line is encoded as UTF-8,
 * so the line-end test sees whole characters whatever the file's encoding. The excerpt is built on
 * that reading: a window ending at the first failing action, then marker lines from the whole log.
 * Damaged input does not stop the decoding; it leaves replacement characters in the text.
 */
#include "updater/msiexec_log.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

#include <QString>

#include "core/files.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"

namespace velmora::updater {

namespace {

constexpr char32_t REPLACEMENT = U'\uFFFD';

// Windows-1252 at 0x80-0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char32_t, 32> CP1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::u32string decode_cp1252(std::string_view bytes)
{
    std::u32string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // Only these 32 bytes differ from their own code point: 0x80 takes entry 0 and becomes
        // U+20AC, 0x81 finds 0 and becomes U+FFFD, while 0xE9 goes straight to U+00E9 below.
        if (value >= 0x80 && value <= 0x9F) {
            const char32_t mapped = CP1252_HIGH[value - 0x80];
            text += mapped == 0 ? REPLACEMENT : mapped;
        } else {
            text += static_cast<char32_t>(value);
        }
    }
    return text;
}

std::u32string decode_utf16(std::string_view bytes, bool little_endian)
{
    std::u32string text;
    const std::size_t units = bytes.size() / 2;
    const auto unit_at = [&bytes, little_endian](std::size_t index) {
        // The bytes are made unsigned before shifting, since a signed char of 0x80 or more would
        // spread its sign bit over the other half of the unit.
        const auto first = static_cast<unsigned char>(bytes[2 * index]);
        const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
        return static_cast<char16_t>(little_endian ? (second << 8) | first : (first << 8) | second);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char16_t low = unit_at(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half of a surrogate pair brings ten bits: D83D DE00 gives 0x10000 + 0xF400
                // + 0x200 = 0x1F600. The extra step of the index then passes over the low half.
                text += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A half without its partner becomes one replacement; the unit after it is still decoded
        // on its own turn.
        text += (unit >= 0xD800 && unit <= 0xDFFF) ? REPLACEMENT : static_cast<char32_t>(unit);
    }
    // An odd last byte is half a unit, as when the file was cut short, and leaves a visible mark
    // instead of vanishing.
    if (bytes.size() % 2 != 0) {
        text += REPLACEMENT;
    }
    return text;
}

std::string utf8(std::u32string_view text)
{
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

bool is_line_end(char32_t c)
{
    switch (c) {
    case U'\n':
    case U'\r':
    case U'\v':
    case U'\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool has_error_marker(std::string_view line)
{
    return std::any_of(std::begin(ERROR_MARKERS), std::end(ERROR_MARKERS),
                       [line](std::string_view marker) { return line.find(marker) != std::string_view::npos; });
}

std::string cut_to_characters(const std::string& text, std::size_t characters)
{
    // Counted in code points, because a cut by bytes could split a UTF-8 sequence.
    const std::u32string wide = QString::fromStdString(text).toStdU32String();
    return wide.size() <= characters ? text : utf8(std::u32string_view(wide).substr(0, characters));
}

} // namespace

std::vector<std::string> split_log_lines(std::u32string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_line_end(text[i])) {
            ++i;
            continue;
        }
        lines.push_back(utf8(text.substr(start, i - start)));
        // CR LF is one line end; taken as two, it would put an empty line after each real one.
        const bool crlf = text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n';
        i += crlf ? 2 : 1;
        start = i;
    }
    // Text after the last line end is still a line, but a final line end opens no new one: "a\nb"
    // and "a\nb\n" both give two lines.
    if (start < text.size()) {
        lines.push_back(utf8(text.substr(start)));
    }
    return lines;
}

std::vector<std::string> read_msiexec_log(const std::filesystem::path& path)
{
    const auto bytes = core::read_file_bytes(path, MSIEXEC_LOG_MAX_BYTES);
    if (!bytes) {
        throw std::runtime_error("cannot read " + core::utf8_of_path(path));
    }
    const std::string_view view(*bytes);
    if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
        // The mark is dropped here, so it never shows up in the first line; its first byte tells
        // the byte order.
        return split_log_lines(decode_utf16(view.substr(2), view[0] == '\xFF'));
    }
    return split_log_lines(decode_cp1252(view));
}

std::vector<std::string> msiexec_failure_excerpt(const std::filesystem::path& path, std::size_t before,
                                                 std::size_t max_errors)
{
    std::vector<std::string> lines;
    try {
        lines = read_msiexec_log(path);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::string> out;
    const auto failing = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(FAILING_ACTION_MARKER) != std::string::npos;
    });
    if (failing != lines.end()) {
        const auto index = static_cast<std::size_t>(failing - lines.begin());
        // The test keeps the unsigned subtraction from wrapping: with `before` at 20, a failure at
        // index 50 starts the window at 30, one at index 5 starts it at 0. Blank lines in the
        // window are dropped, not replaced by earlier ones.
        for (std::size_t i = index > before ? index - before : 0; i <= index; ++i) {
            if (!core::python_trimmed_utf8(lines[i]).empty()) {
                out.push_back(lines[i]);
            }
        }
    }
    std::size_t errors = 0;
    for (const auto& line : lines) {
        if (errors >= max_errors) {
            break;
        }
        if (!has_error_marker(line)) {
            continue;
        }
        // Counted before the duplicate test, so a marker line already in the window uses up one of
        // the `max_errors` places.
        ++errors;
        if (std::find(out.begin(), out.end(), line) == out.end()) {
            out.push_back(line);
        }
    }
    // Trimming waits until here because the duplicate test compares lines as they were read. It
    // comes before the cut so that indentation takes none of the allowed characters.
    for (auto& line : out) {
        line = cut_to_characters(core::python_trimmed_utf8(line), EXCERPT_LINE_CHARACTERS);
    }
    return out;
}

} // namespace velmora::updater
