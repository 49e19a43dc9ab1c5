#include "sim/text_readings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>
#include <lzma.h>
#include <unicode/ucnv.h>
#include <zbar.h>
#include <zlib.h>

#include "core/ascii.h"
#include "identity/tesseract_ocr.h"
#include "platform/child_process.h"
#include "sim/library_encodings.h"
#include "sim/streamed_variant.h"

namespace velmora::sim {

namespace {

// How deep readings are read in turn (a stream inside a stream, the strings of an inflated PDF).
constexpr int READING_DEPTH = 2;
// A hexadecimal string shorter than this (in digits) is no text.
constexpr std::size_t HEX_STRING_MIN = 8;
constexpr std::size_t INFLATE_CHUNK = 64 * 1024;
// Raw deflate data after a header of another format is looked for within this many first bytes.
constexpr std::size_t RAW_DEFLATE_OFFSETS = 4096;
// The tries at a stream that gives none (zlib's or gzip's) may read and make this many times the bytes they look
// into, and this much more, before the search skips what each such try read.
constexpr std::size_t WASTED_WORK_FACTOR = 16;
constexpr std::size_t WASTED_WORK_MIN = std::size_t {1} << 20U;
// What the xz decoder may use beyond what it may make (its state and buffers besides its dictionary).
constexpr std::uint64_t XZ_MEMORY_BEYOND_OUTPUT = std::uint64_t {4} << 20U;

std::optional<char32_t> hex_number(std::string_view digits)
{
    char32_t value = 0;
    for (const char c : digits) {
        const auto digit = core::ascii_hex_value(c);
        if (!digit) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<char32_t>(*digit);
    }
    return value;
}

void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6U));
        out += static_cast<char>(0x80 | (code & 0x3FU));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12U));
        out += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
        out += static_cast<char>(0x80 | (code & 0x3FU));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | (code >> 18U));
        out += static_cast<char>(0x80 | ((code >> 12U) & 0x3FU));
        out += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
        out += static_cast<char>(0x80 | (code & 0x3FU));
    }
}

// A JSON escape at `i` ("\u00e9", a surrogate pair, "\/", "\\", "\""): what it stands for and its length.
std::optional<std::pair<std::string, std::size_t>> json_escape(std::string_view text, std::size_t i)
{
    if (i + 1 >= text.size()) {
        return std::nullopt;
    }
    const char next = text[i + 1];
    if (next == '/' || next == '\\' || next == '"') {
        return std::pair(std::string(1, next), std::size_t {2});
    }
    if (next != 'u' || i + 6 > text.size()) {
        return std::nullopt;
    }
    const auto unit = hex_number(text.substr(i + 2, 4));
    if (!unit) {
        return std::nullopt;
    }
    char32_t code = *unit;
    std::size_t length = 6;
    if (code >= 0xD800 && code < 0xDC00 && i + 12 <= text.size() && text.substr(i + 6, 2) == "\\u") {
        if (const auto low = hex_number(text.substr(i + 8, 4)); low && *low >= 0xDC00 && *low < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10U) + (*low - 0xDC00);
            length = 12;
        }
    }
    std::string out;
    append_utf8(out, code);
    return std::pair(out, length);
}

// A C escape of a byte as qDebug() writes a QByteArray ("\xC3\x89", and the "" it puts between an escape and a
// hexadecimal digit after it), or RTF's ("\'c9" for a byte of the document's code page, "\u233?" for a character
// and the one that stands in for it), or an octal one as C, PostScript and PDF strings write a byte ("\311"), with
// the escapes those share ("\n", "\t", "\(", ...) and a PostScript string's line continued ("\" at a line's end):
// what it stands for and its length.
std::optional<std::pair<std::string, std::size_t>> backslash_escape(std::string_view text, std::size_t i)
{
    if (i + 1 >= text.size()) {
        return std::nullopt;
    }
    const char kind = text[i + 1];
    if (kind >= '0' && kind <= '7') {
        unsigned value = 0;
        std::size_t length = 1;
        for (; length < 4 && i + length < text.size() && text[i + length] >= '0' && text[i + length] <= '7'; ++length) {
            value = (value << 3U) | static_cast<unsigned>(text[i + length] - '0');
        }
        return std::pair(std::string(1, static_cast<char>(value & 0xFFU)), length);
    }
    static constexpr std::string_view CONTROL_NAMES = "nrtbf()";
    static constexpr std::string_view CONTROLS = "\n\r\t\b\f()";
    if (const std::size_t control = CONTROL_NAMES.find(kind); control != std::string_view::npos) {
        return std::pair(std::string(1, CONTROLS[control]), std::size_t {2});
    }
    if (kind == '\n' || (kind == '\r' && text.substr(i + 2, 1) == "\n")) {
        return std::pair(std::string(), std::size_t {kind == '\n' ? 2U : 3U});
    }
    if (i + 2 >= text.size()) {
        return std::nullopt;
    }
    if (kind == 'x' || kind == '\'') {
        const std::size_t digits = kind == '\'' || (i + 3 < text.size() && core::ascii_hex_value(text[i + 3])) ? 2 : 1;
        const auto value = i + 2 + digits <= text.size() ? hex_number(text.substr(i + 2, digits)) : std::nullopt;
        if (!value) {
            return std::nullopt;
        }
        std::size_t length = 2 + digits;
        if (kind == 'x' && text.substr(i + length, 2) == "\"\"") {
            length += 2;
        }
        return std::pair(std::string(1, static_cast<char>(*value)), length);
    }
    if (kind == 'u') {
        std::size_t at = i + 2 + (text[i + 2] == '-' ? 1 : 0);
        const std::size_t first = at;
        long code = 0;
        while (at < text.size() && at - first < 6 && text[at] >= '0' && text[at] <= '9') {
            code = code * 10 + (text[at] - '0');
            ++at;
        }
        if (at == first) {
            return std::nullopt;
        }
        // RTF writes a character above 32767 as its negative 16-bit value.
        if (text[i + 2] == '-') {
            code = 65536 - code;
        }
        std::string out;
        append_utf8(out, static_cast<char32_t>(code));
        // The character that stands in for it in a reader without Unicode.
        return std::pair(out, at - i + (at < text.size() && text[at] != '\\' ? 1 : 0));
    }
    return std::nullopt;
}

// A quoted-printable escape (a mail's text and an RFC 2047 word: "=C3=89"), or a soft line break ("=" at a line's
// end): what it stands for and its length.
std::optional<std::pair<std::string, std::size_t>> quoted_printable(std::string_view text, std::size_t i)
{
    if (text.substr(i + 1, 2) == "\r\n") {
        return std::pair(std::string(), std::size_t {3});
    }
    if (text.substr(i + 1, 1) == "\n") {
        return std::pair(std::string(), std::size_t {2});
    }
    if (i + 2 >= text.size()) {
        return std::nullopt;
    }
    const auto value = hex_number(text.substr(i + 1, 2));
    return value ? std::optional(std::pair(std::string(1, static_cast<char>(*value)), std::size_t {3})) : std::nullopt;
}

// The text with its quoted-printable escapes undone (each sequence that is none kept as it is).
std::string quoted_printable_undone(std::string_view text)
{
    std::string out;
    if (text.find('=') == std::string_view::npos) {
        return std::string(text);
    }
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto escape = text[i] == '=' ? quoted_printable(text, i) : std::nullopt;
        if (escape) {
            out += escape->first;
            i += escape->second;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

// The letters HTML names with their accent (&eacute;, &Ccedil;, &ouml;): the letter itself, its accent folded
// away by the check anyway.
constexpr std::array<std::string_view, 8> ACCENT_NAMES
    = {"acute", "grave", "circ", "uml", "cedil", "tilde", "ring", "slash"};

std::optional<std::string> named_reference(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> NAMED = {{
        {"nbsp", "\xC2\xA0"},
        {"amp", "&"},
        {"lt", "<"},
        {"gt", ">"},
        {"quot", "\""},
        {"apos", "'"},
        {"aelig", "ae"},
        {"AElig", "AE"},
        {"oelig", "oe"},
        {"OElig", "OE"},
        {"szlig", "ss"},
    }};
    for (const auto& [known, text] : NAMED) {
        if (name == known) {
            return std::string(text);
        }
    }
    for (const std::string_view accent : ACCENT_NAMES) {
        if (name.size() == accent.size() + 1 && name.substr(1) == accent
            && std::isalpha(static_cast<unsigned char>(name[0]))) {
            return std::string(1, name[0]);
        }
    }
    return std::nullopt;
}

// An HTML character reference at `i` (&#233;, &#xE9;, &eacute;): what it stands for and its length.
std::optional<std::pair<std::string, std::size_t>> html_reference(std::string_view text, std::size_t i)
{
    constexpr std::size_t LONGEST = 10;
    // Looked for within the longest reference only: a text of "&" without ";" is read once, not once per "&".
    const std::size_t found = text.substr(i, LONGEST + 1).find(';');
    const std::size_t end = found == std::string_view::npos ? found : i + found;
    if (end == std::string_view::npos || end == i + 1) {
        return std::nullopt;
    }
    const std::string_view name = text.substr(i + 1, end - i - 1);
    std::string out;
    if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return std::nullopt;
        }
        char32_t code = 0;
        for (const char c : digits) {
            const auto digit = core::ascii_hex_value(c);
            if (!digit || (!hex && *digit > 9)) {
                return std::nullopt;
            }
            code = code * (hex ? 16 : 10) + static_cast<char32_t>(*digit);
        }
        append_utf8(out, code);
    } else if (const auto named = named_reference(name)) {
        out = *named;
    } else {
        return std::nullopt;
    }
    return std::pair(out, end - i + 1);
}

// The escape at `i` (JSON's, C's, PostScript's and RTF's, percent-encoding and QSettings' key escape, an HTML
// character reference): what it stands for and its length; a "+" of a form's percent-encoding is left to the caller.
std::optional<std::pair<std::string, std::size_t>> escape_at(std::string_view text, std::size_t i)
{
    const char c = text[i];
    if (c == '\\') {
        auto escape = json_escape(text, i);
        return escape ? escape : backslash_escape(text, i);
    }
    if (c == '&') {
        return html_reference(text, i);
    }
    if (c != '%' || i + 2 >= text.size()) {
        return std::nullopt;
    }
    if (const auto value = hex_number(text.substr(i + 1, 2))) {
        return std::pair(std::string(1, static_cast<char>(*value)), std::size_t {3});
    }
    if (const auto code = text[i + 1] == 'U' ? hex_number(text.substr(i + 2, 4)) : std::nullopt;
        code && i + 6 <= text.size()) {
        // QSettings' escape of a key's character beyond Latin-1 in an INI file ("%U0152").
        std::string character;
        append_utf8(character, *code);
        return std::pair(std::move(character), std::size_t {6});
    }
    return std::nullopt;
}

// A text with the escapes that stand for a character of base64 or its padding undone (a link's "%2F", "%2B", "%3D",
// JSON's "\/", "&#x2B;"...), the others kept as they are, and where in it each was undone.
struct Base64Unescaped {
    std::string text {};
    std::vector<std::size_t> undone {};
};

Base64Unescaped base64_escapes_undone(std::string_view text)
{
    Base64Unescaped out;
    out.text.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto escape = c == '\\' || c == '%' || c == '&' ? escape_at(text, i) : std::nullopt;
        if (escape && escape->first.size() == 1 && (base64_character(escape->first[0]) || escape->first[0] == '=')) {
            out.undone.push_back(out.text.size());
            out.text += escape->first;
            i += escape->second;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

std::string utf16_to_utf8(std::string_view bytes, QStringDecoder::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return text.toStdString();
}

bool has_byte_outside_utf8(std::string_view bytes)
{
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return !view.isValidUtf8();
}

// The contents of every <...> of hexadecimal digits (blanks allowed) long enough to be text.
std::vector<std::string> hex_strings(std::string_view bytes)
{
    std::vector<std::string> strings;
    for (std::size_t open = bytes.find('<'); open != std::string_view::npos; open = bytes.find('<', open + 1)) {
        std::string decoded;
        std::size_t digits = 0;
        int high = -1;
        std::size_t i = open + 1;
        for (; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                continue;
            }
            const auto digit = core::ascii_hex_value(c);
            if (!digit) {
                break;
            }
            ++digits;
            if (high < 0) {
                high = *digit;
            } else {
                decoded += static_cast<char>((high << 4) | *digit);
                high = -1;
            }
        }
        if (i < bytes.size() && bytes[i] == '>' && digits >= HEX_STRING_MIN) {
            strings.push_back(std::move(decoded));
            open = i;
        }
    }
    return strings;
}

// Inflates the stream that begins at `from` (zlib, gzip with `gzip`, raw deflate with `raw`); what came out, and how
// much was read.
struct Inflated {
    std::string bytes {};
    // How much of the input was read, and whether the stream came to its end.
    std::size_t read = 0;
    bool ended = false;
    // How much came out, kept in `bytes` or not (a stream that failed gives nothing).
    std::size_t made = 0;
};

Inflated inflate_at(std::string_view bytes, std::size_t from, bool gzip, std::size_t max, bool raw = false)
{
    z_stream stream {};
    if (inflateInit2(&stream, raw ? -MAX_WBITS : gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) {
        return {};
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ended(&stream, inflateEnd);
    // zlib reads its input through a pointer to non-const bytes, and never writes through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + from));
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size() - from, UINT32_MAX));
    std::string out;
    std::array<char, INFLATE_CHUNK> chunk {};
    int status = Z_OK;
    while (status == Z_OK && out.size() < max) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            break;
        }
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        if (stream.avail_out != 0 && status == Z_OK && stream.avail_in == 0) {
            break;
        }
    }
    if (out.size() > max) {
        out.resize(max);
    }
    // Garbage that happened to begin like a stream fails; a stream cut short gives what it holds.
    const bool read = status == Z_STREAM_END || status == Z_OK || status == Z_BUF_ERROR;
    const std::size_t made = out.size();
    return {read ? std::move(out) : std::string(), stream.total_in, status == Z_STREAM_END, made};
}

// The xz streams that begin anywhere in `bytes` (their magic "\xFD7zXZ\0"), decoded, each cut at `max` bytes in all;
// a stream cut short gives what it holds. A stream's header names the size of its dictionary, which the decoder
// allocates (4 GiB for a stream of a hundred bytes): the decoder may use what decoding may still make and a little
// more, and a stream that asks for more gives nothing (every preset of xz fits within the budget of a whole text).
std::vector<std::string> xz_streams(std::string_view bytes, std::size_t max)
{
    static constexpr std::string_view XZ_MAGIC("\xFD"
                                               "7zXZ\0",
                                               6);
    std::vector<std::string> streams;
    std::size_t left = max;
    for (std::size_t at = bytes.find(XZ_MAGIC); at != std::string_view::npos && left > 0;
         at = bytes.find(XZ_MAGIC, at + 1)) {
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_stream_decoder(&stream, left + XZ_MEMORY_BEYOND_OUTPUT, 0) != LZMA_OK) {
            continue;
        }
        const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> ended(&stream, lzma_end);
        stream.next_in = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        stream.avail_in = bytes.size() - at;
        std::string out;
        std::array<char, INFLATE_CHUNK> chunk {};
        lzma_ret status = LZMA_OK;
        while (status == LZMA_OK && out.size() < left) {
            stream.next_out = reinterpret_cast<std::uint8_t*>(chunk.data());
            stream.avail_out = chunk.size();
            status = lzma_code(&stream, LZMA_FINISH);
            out.append(chunk.data(), chunk.size() - stream.avail_out);
        }
        out.resize(std::min(out.size(), left));
        left -= out.size();
        if (!out.empty()) {
            streams.push_back(std::move(out));
        }
    }
    return streams;
}

// Whether a zlib stream's two-byte header begins at `i`: deflate, a window of 32 KiB at most, no preset dictionary,
// its check bits right.
bool zlib_header_at(std::string_view bytes, std::size_t i)
{
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return (first & 0x0FU) == 8 && (first >> 4U) <= 7 && (second & 0x20U) == 0 && ((first << 8U) | second) % 31 == 0;
}

// The engines that read a PDF's text and an image's: how long one document may take, and the largest read.
constexpr double PDF_TEXT_SECONDS = 20.0;
constexpr double OCR_SECONDS = 20.0;
// A PDF's page that pdftotext reads as no text (a page drawn as a picture, as the counter's sheets are) is rendered
// at this resolution, each page within PAGE_RENDER_SECONDS, and read by OCR as an image is; the pages of one
// document are read within PDF_PAGES_SECONDS in all.
constexpr int PAGE_DPI = 150;
constexpr double PAGE_RENDER_SECONDS = 20.0;
constexpr double PDF_PAGES_SECONDS = 120.0;
constexpr int OCR_LARGEST_SIDE = 6000;
constexpr double ENGINE_KILL_WAIT_SECONDS = 5.0;
constexpr std::size_t ENGINE_OUTPUT_MAX = std::size_t {4} << 20U;

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    }
    return value;
}

// Each member of a zip archive (from its local header on): its name, then its data, stored or inflated.
std::vector<std::string> zip_members(std::string_view bytes, std::size_t max)
{
    constexpr std::string_view LOCAL_HEADER = "PK\x03\x04";
    constexpr std::size_t HEADER_SIZE = 30;
    constexpr std::uint32_t STORED = 0;
    constexpr std::uint32_t DEFLATED = 8;
    std::vector<std::string> members;
    std::size_t left = max;
    for (std::size_t at = bytes.find(LOCAL_HEADER); at != std::string_view::npos && left > 0;
         at = bytes.find(LOCAL_HEADER, at + 1)) {
        if (at + HEADER_SIZE > bytes.size()) {
            break;
        }
        const std::uint32_t method = little_endian(bytes, at + 8, 2);
        const std::uint32_t compressed = little_endian(bytes, at + 18, 4);
        const std::size_t name_length = little_endian(bytes, at + 26, 2);
        const std::size_t extra_length = little_endian(bytes, at + 28, 2);
        const std::size_t data = at + HEADER_SIZE + name_length + extra_length;
        if (data > bytes.size()) {
            continue;
        }
        std::string member(bytes.substr(at + HEADER_SIZE, name_length));
        member += '\n';
        // The next member begins after this one's data: a header within it is some of its bytes (read in turn).
        std::size_t data_end = data;
        if (method == STORED) {
            const std::size_t stored = std::min<std::size_t>(compressed, bytes.size() - data);
            member += bytes.substr(data, std::min(left, stored));
            data_end = data + stored;
        } else if (method == DEFLATED) {
            Inflated inflated = inflate_at(bytes, data, false, left, true);
            member += inflated.bytes;
            data_end = data + inflated.read;
        }
        left -= std::min(left, member.size());
        members.push_back(std::move(member));
        at = std::max(at, data_end > 0 ? data_end - 1 : 0);
    }
    return members;
}

// A QSettings value written as "@Variant(...)" or "@ByteArray(...)" in its INI file, from just after its mark, its
// escapes undone as QSettings reads them: the bytes of the value's data stream, or of the byte array and its closing
// parenthesis; and where the value ends (its line's end, or its closing quote).
std::pair<std::string, std::size_t> settings_value_at(std::string_view text, std::size_t from)
{
    std::string bytes;
    std::size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r' || c == '"') {
            break;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            bytes += c;
            ++i;
            continue;
        }
        const char kind = text[i + 1];
        i += 2;
        if (kind == 'x') {
            unsigned value = 0;
            while (i < text.size() && core::ascii_hex_value(text[i])) {
                value = (value << 4U) | static_cast<unsigned>(*core::ascii_hex_value(text[i]));
                ++i;
            }
            bytes += static_cast<char>(value & 0xFFU);
        } else if (kind >= '0' && kind <= '7') {
            unsigned value = static_cast<unsigned>(kind - '0');
            while (i < text.size() && text[i] >= '0' && text[i] <= '7') {
                value = (value << 3U) | static_cast<unsigned>(text[i] - '0');
                ++i;
            }
            bytes += static_cast<char>(value & 0xFFU);
        } else {
            static constexpr std::string_view ESCAPED = "abfnrtv";
            static constexpr std::string_view MEANS = "\a\b\f\n\r\t\v";
            const std::size_t known = ESCAPED.find(kind);
            bytes += known == std::string_view::npos ? kind : MEANS[known];
        }
    }
    return {std::move(bytes), std::min(i, text.size())};
}

// What each "@Variant(...)" or "@DateTime(...)" of a QSettings INI text holds, as text (a date also as ISO 8601 and
// as dd/MM/yyyy), and the bytes of each "@ByteArray(...)" (a QByteArray's, UTF-16 text among them).
std::string settings_variants(std::string_view bytes)
{
    std::string texts;
    for (SettingsValue& value : settings_values(bytes)) {
        if (value.kind == SettingsValue::Kind::byte_array) {
            if (value.bytes.ends_with(')')) {
                value.bytes.pop_back();
            }
            texts += value.bytes;
            texts += '\n';
        } else {
            // QSettings streams a date and time in the format of Qt 5.6, any other value in Qt 4's.
            texts += variant_text(streamed_variant(
                value.bytes, value.kind == SettingsValue::Kind::date_time ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0));
        }
    }
    return texts;
}

// What an engine run on `input` (handed over on its standard input) writes on its output, within `seconds`;
// nothing when it cannot be started.
std::string engine_output(const std::string& program, const std::vector<std::string>& arguments, std::string_view input,
                          double seconds)
{
    const platform::ChildStart started = platform::start_child_process({
        .program = program,
        .arguments = arguments,
        .environment = {{"OMP_THREAD_LIMIT", "1"}},
        .lowered_priority = false,
    });
    if (!started.process) {
        return {};
    }
    platform::ChildProcess& engine = *started.process;
    // The engines read their whole input before they write: no deadlock on the two pipes.
    engine.write_bytes(input);
    engine.close_stdin();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string output;
    while (output.size() < ENGINE_OUTPUT_MAX) {
        const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            break;
        }
        platform::LineRead read = engine.read_line(ENGINE_OUTPUT_MAX, left);
        output += read.bytes;
        if (read.outcome != platform::ReadOutcome::line && read.outcome != platform::ReadOutcome::limit) {
            break;
        }
    }
    if (!engine.wait_for_exit(0.0)) {
        engine.kill();
        engine.wait_for_exit(ENGINE_KILL_WAIT_SECONDS);
    }
    return output;
}

bool is_image(std::string_view bytes)
{
    return bytes.starts_with("\x89PNG\r\n\x1A\n") || bytes.starts_with("\xFF\xD8\xFF") || bytes.starts_with("BM")
        || bytes.starts_with("GIF8") || bytes.starts_with("II*\0") || bytes.starts_with("MM\0*");
}

// The text Tesseract reads on an image, bounded in time and in the image's size; nothing when it is no image Qt
// reads or no engine is there.
std::string ocr_text(std::string_view bytes)
{
    QImage image;
    if (!image.loadFromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
        return {};
    }
    if (image.width() > OCR_LARGEST_SIDE || image.height() > OCR_LARGEST_SIDE) {
        image = image.scaled(OCR_LARGEST_SIDE, OCR_LARGEST_SIDE, Qt::KeepAspectRatio);
    }
    // A small label is read better larger.
    if (image.height() < 400) {
        image = image.scaledToHeight(image.height() * 3, Qt::SmoothTransformation);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return engine_output(identity::DEFAULT_TESSERACT_CMD, {"stdin", "stdout", "--psm", "3"},
                         std::string_view(png.constData(), static_cast<std::size_t>(png.size())), OCR_SECONDS);
}

// The pages (counted from 1) on which pdftotext's `text` has no letter and no digit: pdftotext ends each page with a
// form feed.
std::vector<int> pages_without_text(std::string_view text)
{
    std::vector<int> pages;
    int page = 1;
    bool written = false;
    for (const char c : text) {
        if (c == '\f') {
            if (!written) {
                pages.push_back(page);
            }
            ++page;
            written = false;
        } else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || static_cast<unsigned char>(c) >= 0x80) {
            written = true;
        }
    }
    return pages;
}

// Page `page` of a PDF rendered by pdftoppm as a grey PNG, bounded in time; nothing when it cannot be.
std::string rendered_page(std::string_view pdf, int page)
{
    const std::string number = std::to_string(page);
    return engine_output("pdftoppm", {"-f", number, "-l", number, "-r", std::to_string(PAGE_DPI), "-gray", "-png", "-"},
                         pdf, PAGE_RENDER_SECONDS);
}

// The texts of the QR codes and barcodes zbar finds in an image, one a line; nothing when it is no image Qt reads.
std::string code_texts(std::string_view bytes)
{
    QImage image;
    if (!image.loadFromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
        return {};
    }
    // zbar scans grey pixels ("Y800"), rows without padding.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const auto width = static_cast<std::size_t>(grey.width());
    std::string pixels;
    pixels.reserve(width * static_cast<std::size_t>(grey.height()));
    for (int row = 0; row < grey.height(); ++row) {
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(row)), width);
    }
    constexpr unsigned long Y800 = 'Y' | ('8' << 8U) | ('0' << 16U) | (static_cast<unsigned long>('0') << 24U);
    const std::unique_ptr<zbar::zbar_image_scanner_t, void (*)(zbar::zbar_image_scanner_t*)> scanner(
        zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    const std::unique_ptr<zbar::zbar_image_t, void (*)(zbar::zbar_image_t*)> scanned(zbar::zbar_image_create(),
                                                                                     zbar::zbar_image_destroy);
    if (!scanner || !scanned) {
        return {};
    }
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_set_format(scanned.get(), Y800);
    zbar::zbar_image_set_size(scanned.get(), static_cast<unsigned>(grey.width()), static_cast<unsigned>(grey.height()));
    zbar::zbar_image_set_data(scanned.get(), pixels.data(), pixels.size(), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), scanned.get()) <= 0) {
        return {};
    }
    std::string texts;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(scanned.get()); symbol != nullptr;
         symbol = zbar::zbar_symbol_next(symbol)) {
        texts.append(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
        texts += '\n';
    }
    return texts;
}

// What the readings of one text share: the bytes decoding may still make, whether the engines run, the readings made.
struct ReadingState {
    std::size_t budget = 0;
    ReadingEngines engines = ReadingEngines::run;
    std::vector<TextReading> readings {};
};

void add_readings(std::string_view bytes, const std::string& how, int depth, ReadingState& state);

void add_decoded(std::string decoded, const std::string& how, int depth, ReadingState& state)
{
    std::size_t& budget = state.budget;
    if (decoded.empty() || decoded.size() > budget) {
        return;
    }
    budget -= decoded.size();
    if (depth < READING_DEPTH) {
        add_readings(decoded, how, depth + 1, state);
    } else {
        state.readings.push_back({how, std::move(decoded)});
    }
}

void add_readings(std::string_view bytes, const std::string& how, int depth, ReadingState& state)
{
    std::size_t& budget = state.budget;
    std::vector<TextReading>& readings = state.readings;
    const auto then = [&how](const std::string& step) { return how.empty() ? step : how + ", " + step; };
    readings.push_back({how, std::string(bytes)});
    if (has_byte_outside_utf8(bytes)) {
        readings.push_back({then("code page 850"), from_cp850(bytes)});
    }
    if (bytes.find('\0') != std::string_view::npos) {
        for (const std::size_t shift : {0, 1}) {
            const std::string_view aligned = bytes.substr(std::min(shift, bytes.size()));
            readings.push_back({then("UTF-16LE"), utf16_to_utf8(aligned, QStringDecoder::Utf16LE)});
            readings.push_back({then("UTF-16BE"), utf16_to_utf8(aligned, QStringDecoder::Utf16BE)});
        }
        if (std::string runs = utf32_runs(bytes); !runs.empty()) {
            readings.push_back({then("UTF-32"), std::move(runs)});
        }
        if (std::string dates = streamed_dates(bytes); !dates.empty()) {
            readings.push_back({then("dates as QDataStream writes them"), std::move(dates)});
        }
    }
    if (depth >= READING_DEPTH) {
        return;
    }
    for (std::string& hex : hex_strings(bytes)) {
        add_decoded(std::move(hex), then("hexadecimal string"), depth, state);
    }
    for (std::string& string : ascii85_strings(bytes)) {
        add_decoded(std::move(string), then("ASCII85 string"), depth, state);
    }
    for (std::string& inflated : inflated_streams(bytes, budget)) {
        add_decoded(std::move(inflated), then("inflated stream"), depth, state);
    }
    // Raw deflate data (zlib's deflate without its header, as a program may store it) has no mark: the bytes as a
    // whole, when they are one whole stream.
    if (Inflated raw = inflate_at(bytes, 0, false, budget, true); raw.ended) {
        add_decoded(std::move(raw.bytes), then("raw deflate stream"), depth, state);
    }
    for (std::string& inflated : raw_deflate_streams(bytes, RAW_DEFLATE_OFFSETS, budget)) {
        add_decoded(std::move(inflated), then("raw deflate stream after a header"), depth, state);
    }
    for (std::string& decoded : xz_streams(bytes, budget)) {
        add_decoded(std::move(decoded), then("xz stream"), depth, state);
    }
    Base64Runs base64 = base64_runs(bytes);
    add_decoded(std::move(base64.aligned), then("base64"), depth, state);
    add_decoded(hex_runs(bytes), then("hexadecimal digits"), depth, state);
    add_decoded(separated_hex_runs(bytes), then("hexadecimal pairs with a separator"), depth, state);
    for (std::string& member : zip_members(bytes, budget)) {
        add_decoded(std::move(member), then("zip member"), depth, state);
    }
    add_decoded(settings_variants(bytes), then("QSettings value"), depth, state);
    const bool pdf = bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos;
    for (std::string& text : pdf ? pdf_texts(bytes, budget) : std::vector<std::string> {}) {
        add_decoded(std::move(text), then("PDF as qpdf reads it"), depth, state);
    }
    if (pdf && state.engines == ReadingEngines::run) {
        std::string text = engine_output("pdftotext", {"-q", "-enc", "UTF-8", "-", "-"}, bytes, PDF_TEXT_SECONDS);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(PDF_PAGES_SECONDS);
        for (const int page : pages_without_text(text)) {
            if (std::chrono::steady_clock::now() >= until) {
                break;
            }
            const std::string picture = rendered_page(bytes, page);
            const std::string drawn = "PDF page " + std::to_string(page) + " drawn as a picture";
            add_decoded(ocr_text(picture), then(drawn + ", read by OCR"), depth, state);
            add_decoded(code_texts(picture), then(drawn + ", its codes read by zbar"), depth, state);
        }
        add_decoded(std::move(text), then("PDF text as pdftotext reads it"), depth, state);
    }
    if (state.engines == ReadingEngines::run && is_image(bytes)) {
        add_decoded(ocr_text(bytes), then("image read by OCR"), depth, state);
        add_decoded(code_texts(bytes), then("image's QR codes and barcodes read by zbar"), depth, state);
    }
    // Last, as what they give is mostly what the runs' other bytes make at another alignment: base64 from inside a
    // run, read as its bytes only (reading it in turn would read those other bytes in every way, for the rare text
    // base64 after a slash hides again), and the runs of base64 whose "/", "+" or "=" were escaped (a link's "%2F",
    // JSON's "\/").
    if (!base64.shifted.empty() && base64.shifted.size() <= budget) {
        budget -= base64.shifted.size();
        readings.push_back({then("base64 from inside a run"), std::move(base64.shifted)});
    }
    if (bytes.find_first_of("%\\&") != std::string_view::npos) {
        if (const Base64Unescaped plain = base64_escapes_undone(bytes); !plain.undone.empty()) {
            Base64Runs escaped_base64 = base64_runs(plain.text, &plain.undone);
            add_decoded(std::move(escaped_base64.aligned), then("escapes undone, base64"), depth, state);
            add_decoded(std::move(escaped_base64.shifted), then("escapes undone, base64 from inside a run"), depth,
                        state);
        }
    }
}

} // namespace

std::string unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto escape = text[i] == '+' ? std::optional(std::pair(std::string(" "), std::size_t {1})) : escape_at(text, i);
        if (escape) {
            out += escape->first;
            i += escape->second;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

std::string from_cp850(std::string_view bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("ibm-850", &status), ucnv_close);
    if (U_FAILURE(status)) {
        return {};
    }
    std::u16string text(bytes.size() + 1, u'\0');
    const int32_t length = ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return {};
    }
    text.resize(static_cast<std::size_t>(length));
    return QString::fromStdU16String(text).toStdString();
}

std::vector<std::string> inflated_streams(std::string_view bytes, std::size_t max)
{
    std::vector<std::string> streams;
    std::size_t left = max;
    // What the tries that gave no stream read and made, in proportion to the bytes: once it is spent, the search goes
    // on after what each such try read (a gzip header whose name runs to the end of the text, at every place one
    // begins, would otherwise read the text once per place).
    std::size_t wasted_left = WASTED_WORK_FACTOR * bytes.size() + WASTED_WORK_MIN;
    for (std::size_t i = 0; i + 2 < bytes.size() && left > 0; ++i) {
        const bool gzip = bytes[i] == '\x1F' && bytes[i + 1] == '\x8B' && bytes[i + 2] == '\x08';
        if (!gzip && !zlib_header_at(bytes, i)) {
            continue;
        }
        auto [out, read, ended, made] = inflate_at(bytes, i, gzip, left);
        if (out.empty()) {
            const std::size_t wasted = std::min(wasted_left, read + made);
            wasted_left -= wasted;
            if (wasted_left == 0 && read > 1) {
                i += read - 1;
            }
            continue;
        }
        left -= std::min(left, out.size());
        streams.push_back(std::move(out));
        i += read > 0 ? read - 1 : 0;
    }
    return streams;
}

std::vector<SettingsValue> settings_values(std::string_view text)
{
    static constexpr std::array<std::pair<std::string_view, SettingsValue::Kind>, 3> MARKS
        = {{{"@ByteArray(", SettingsValue::Kind::byte_array},
            {"@Variant(", SettingsValue::Kind::variant},
            {"@DateTime(", SettingsValue::Kind::date_time}}};
    std::vector<SettingsValue> values;
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at)) {
        const auto mark = std::find_if(MARKS.begin(), MARKS.end(),
                                       [&](const auto& known) { return text.substr(at).starts_with(known.first); });
        if (mark == MARKS.end()) {
            ++at;
            continue;
        }
        // The value goes on to its end: a mark within it is some of its bytes, and the next value begins after it.
        auto [bytes, end] = settings_value_at(text, at + mark->first.size());
        values.push_back({mark->second, std::move(bytes)});
        at = end;
    }
    return values;
}

std::vector<TextReading> text_readings(std::string_view bytes, std::size_t decoded_max, ReadingEngines engines)
{
    ReadingState state {.budget = decoded_max, .engines = engines};
    add_readings(bytes, "", 0, state);
    std::vector<TextReading>& readings = state.readings;
    // Each reading with its escapes undone, twice (a JSON text percent-encoded in a URL).
    const std::size_t read = readings.size();
    for (std::size_t i = 0; i < read; ++i) {
        std::string once = unescaped(readings[i].text);
        if (once == readings[i].text) {
            continue;
        }
        std::string twice = unescaped(once);
        const std::string how = readings[i].how.empty() ? "escapes undone" : readings[i].how + ", escapes undone";
        if (twice != once) {
            readings.push_back({how + " twice", std::move(twice)});
        }
        readings.push_back({how, std::move(once)});
    }
    // Quoted-printable apart: its "=" would take the digits after a "=" of any other text.
    for (std::size_t i = 0; i < read; ++i) {
        if (std::string decoded = quoted_printable_undone(readings[i].text); decoded != readings[i].text) {
            const std::string how
                = readings[i].how.empty() ? "quoted-printable undone" : readings[i].how + ", quoted-printable undone";
            readings.push_back({how, std::move(decoded)});
        }
    }
    return std::move(state.readings);
}

} // namespace velmora::sim
