#include "sim/library_encodings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include <QAssociativeIterable>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSequentialIterable>
#include <QString>
#include <QVariant>
#include <zlib.h>

#include "core/ascii.h"

namespace velmora::sim {

namespace {

// A run of hexadecimal pairs shorter than this is no text.
constexpr std::size_t SEPARATED_HEX_PAIRS_MIN = 6;
constexpr std::size_t UTF32_RUN_MIN = 3;
constexpr std::size_t RAW_DEFLATE_OUTPUT_MIN = 4;
constexpr std::size_t RAW_DEFLATE_CHUNK = 16 * 1024;
// The tries at a raw deflate stream that gives none may read and make this many times the bytes looked into, and this
// much more.
constexpr std::size_t RAW_DEFLATE_WASTE_FACTOR = 16;
constexpr std::size_t RAW_DEFLATE_WASTE_MIN = std::size_t {1} << 20U;

std::string date_forms(const QDate& date)
{
    return (date.toString(Qt::ISODate) + QLatin1Char(' ') + date.toString(QStringLiteral("dd/MM/yyyy"))).toStdString();
}

bool is_text_character(char32_t code)
{
    return (code >= 0x20 && code < 0x7F) || code == '\t' || code == '\n' || code == '\r'
        || (code >= 0xA0 && code < 0x110000 && (code < 0xD800 || code >= 0xE000) && code != 0xFFFE && code != 0xFFFF);
}

void append_code_point(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    out += QString::fromUcs4(&code, 1).toStdString();
}

std::uint64_t number_at(std::string_view bytes, std::size_t at, std::size_t width, bool big_endian)
{
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const auto byte
            = static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + (big_endian ? k : width - 1 - k)]));
        value = (value << 8U) | byte;
    }
    return value;
}

// A run of base64 (either alphabet) or of hexadecimal digits shorter than this is no text.
constexpr std::size_t BASE64_RUN_MIN = 12;
constexpr std::size_t HEX_RUN_MIN = 12;

bool hex_character(char c)
{
    return core::ascii_hex_value(c).has_value();
}

// The run of characters `is_in_run` takes that begins at `from`, joined across the ends of the lines it is wrapped
// in (MIME's base64 in lines of 76, PEM's of 64, xxd's hexadecimal digits of 60): a run goes on after a line's end
// ("\n" or "\r\n", blanks after it) when its part on that line is at least `line_min` long, and as long as the part
// on the line before at least, and the next line begins with one of its characters. Where it ends in `bytes`.
template <class IsInRun>
std::size_t joined_run(std::string_view bytes, std::size_t from, IsInRun is_in_run, std::size_t line_min,
                       std::string& run)
{
    run.clear();
    std::size_t at = from;
    std::size_t line_from = from;
    std::size_t line_before = 0;
    while (true) {
        while (at < bytes.size() && is_in_run(bytes[at])) {
            ++at;
        }
        run.append(bytes.substr(line_from, at - line_from));
        // The lines of a wrapped text are as long as each other but the first (begun within its line) and the
        // last.
        const std::size_t line = at - line_from;
        if (line < line_min || line < line_before) {
            return at;
        }
        line_before = line;
        std::size_t next = at;
        if (next < bytes.size() && bytes[next] == '\r') {
            ++next;
        }
        if (next >= bytes.size() || bytes[next] != '\n') {
            return at;
        }
        ++next;
        while (next < bytes.size() && (bytes[next] == ' ' || bytes[next] == '\t')) {
            ++next;
        }
        if (next >= bytes.size() || !is_in_run(bytes[next])) {
            return at;
        }
        at = line_from = next;
    }
}

// A base64 character's value, both alphabets at once ("+" and "-" are 62, "/" and "_" 63).
unsigned base64_value(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return static_cast<unsigned>(c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned>(c - 'a') + 26;
    }
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0') + 52;
    }
    return c == '+' || c == '-' ? 62 : 63;
}

// The bytes a run of base64 characters stands for from its character `from` on (a last character alone left out).
void append_base64_decoded(std::string_view run, std::size_t from, std::string& out)
{
    unsigned bits = 0;
    unsigned held = 0;
    for (std::size_t i = from; i < run.size(); ++i) {
        bits = (bits << 6U) | base64_value(run[i]);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFFU);
        }
    }
    out += '\n';
}

} // namespace

std::string variant_text(const QVariant& value, int depth)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QDate>()) {
        return date_forms(value.toDate()) + '\n';
    }
    if (type == QMetaType::fromType<QDateTime>()) {
        return date_forms(value.toDateTime().date()) + '\n';
    }
    if (type == QMetaType::fromType<QByteArray>()) {
        return value.toByteArray().toStdString() + '\n';
    }
    if (type == QMetaType::fromType<QString>()) {
        return value.toString().toStdString() + '\n';
    }
    std::string texts;
    if (depth > 0 && value.canConvert<QVariantMap>()) {
        const QAssociativeIterable map = value.value<QAssociativeIterable>();
        for (auto it = map.begin(); it != map.end(); ++it) {
            texts += variant_text(it.key(), depth - 1);
            texts += variant_text(it.value(), depth - 1);
        }
        return texts;
    }
    if (depth > 0 && value.canConvert<QVariantList>()) {
        for (const QVariant& item : value.value<QSequentialIterable>()) {
            texts += variant_text(item, depth - 1);
        }
        return texts;
    }
    return value.toString().toStdString() + '\n';
}

std::string streamed_dates(std::string_view bytes)
{
    static const std::uint64_t FIRST_DAY = static_cast<std::uint64_t>(QDate(1850, 1, 1).toJulianDay());
    static const std::uint64_t LAST_DAY = static_cast<std::uint64_t>(QDate(2100, 12, 31).toJulianDay());
    constexpr std::size_t WIDTH = 8;
    std::string dates;
    for (std::size_t at = 0; at + WIDTH <= bytes.size(); ++at) {
        // Five zero bytes lead (big-endian) or end (little-endian) every day of those years.
        if (bytes[at] != '\0' && bytes[at + WIDTH - 1] != '\0') {
            continue;
        }
        for (const bool big_endian : {true, false}) {
            const std::uint64_t day = number_at(bytes, at, WIDTH, big_endian);
            if (day >= FIRST_DAY && day <= LAST_DAY) {
                dates += QDate::fromJulianDay(static_cast<qint64>(day)).toString(Qt::ISODate).toStdString();
                dates += '\n';
            }
        }
    }
    return dates;
}

std::string utf32_runs(std::string_view bytes)
{
    std::string runs;
    for (const bool big_endian : {false, true}) {
        for (std::size_t shift = 0; shift < 4; ++shift) {
            std::string run;
            std::size_t length = 0;
            const auto close_run = [&] {
                if (length >= UTF32_RUN_MIN) {
                    runs += run;
                    runs += '\n';
                }
                run.clear();
                length = 0;
            };
            for (std::size_t at = shift; at + 4 <= bytes.size(); at += 4) {
                const auto code = static_cast<char32_t>(number_at(bytes, at, 4, big_endian));
                if (!is_text_character(code)) {
                    close_run();
                    continue;
                }
                append_code_point(run, code);
                ++length;
            }
            close_run();
        }
    }
    return runs;
}

std::string separated_hex_runs(std::string_view bytes)
{
    const auto pair_at = [&bytes](std::size_t at) -> std::optional<char> {
        if (at + 2 > bytes.size()) {
            return std::nullopt;
        }
        const auto high = core::ascii_hex_value(bytes[at]);
        const auto low = core::ascii_hex_value(bytes[at + 1]);
        if (!high || !low) {
            return std::nullopt;
        }
        return static_cast<char>((*high << 4) | *low);
    };
    std::string decoded;
    for (std::size_t i = 0; i + 5 <= bytes.size();) {
        const auto first = pair_at(i);
        const char separator = bytes[i + 2];
        if (!first || core::ascii_hex_value(separator) || separator == '\n' || !pair_at(i + 3)
            || (i > 0 && core::ascii_hex_value(bytes[i - 1]))) {
            ++i;
            continue;
        }
        std::string run(1, *first);
        std::size_t at = i + 3;
        for (auto next = pair_at(at); next && (at + 2 >= bytes.size() || !core::ascii_hex_value(bytes[at + 2]));
             next = pair_at(at)) {
            run += *next;
            at += 2;
            if (at >= bytes.size() || bytes[at] != separator) {
                break;
            }
            ++at;
        }
        if (run.size() >= SEPARATED_HEX_PAIRS_MIN) {
            decoded += run;
            decoded += '\n';
        }
        i = std::max(at, i + 1);
    }
    return decoded;
}

std::vector<std::string> raw_deflate_streams(std::string_view bytes, std::size_t offsets, std::size_t max)
{
    std::vector<std::string> streams;
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return streams;
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ended(&stream, inflateEnd);
    std::array<char, RAW_DEFLATE_CHUNK> chunk {};
    std::size_t left = max;
    // What the tries that give no stream read and make, in proportion to the bytes: once it is spent, no other place
    // is tried (a stream that goes on to the text's end without ending, valid from many places, would otherwise be
    // read once per place).
    std::size_t wasted_left = RAW_DEFLATE_WASTE_FACTOR * bytes.size() + RAW_DEFLATE_WASTE_MIN;
    for (std::size_t from = 1; from < std::min(offsets, bytes.size()) && left > 0 && wasted_left > 0; ++from) {
        inflateReset(&stream);
        // zlib reads its input through a pointer to non-const bytes, and never writes through it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + from));
        stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size() - from, UINT32_MAX));
        std::string out;
        int status = Z_OK;
        while (status == Z_OK && out.size() < left) {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = static_cast<uInt>(chunk.size());
            status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_OK || status == Z_STREAM_END) {
                out.append(chunk.data(), chunk.size() - stream.avail_out);
            }
            if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
                break;
            }
        }
        if (status != Z_STREAM_END || out.size() < RAW_DEFLATE_OUTPUT_MIN) {
            wasted_left -= std::min<std::size_t>(wasted_left, stream.total_in + out.size());
            continue;
        }
        out.resize(std::min(out.size(), left));
        left -= out.size();
        streams.push_back(std::move(out));
        // What follows that stream is no start of another within it.
        from += stream.total_in - 1;
    }
    return streams;
}

bool base64_character(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/' || c == '-' || c == '_';
}

Base64Runs base64_runs(std::string_view bytes, const std::vector<std::size_t>* around)
{
    Base64Runs decoded;
    std::string run;
    std::size_t next_around = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (!base64_character(bytes[i])) {
            ++i;
            continue;
        }
        std::size_t end = joined_run(bytes, i, base64_character, BASE64_RUN_MIN, run);
        // Its padding ends it.
        std::size_t padding = 0;
        for (; padding < 2 && end < bytes.size() && bytes[end] == '='; ++padding) {
            ++end;
        }
        bool held = around == nullptr;
        for (; around != nullptr && next_around < around->size() && (*around)[next_around] < end; ++next_around) {
            held = held || (*around)[next_around] >= i;
        }
        if (held && run.size() + padding >= BASE64_RUN_MIN) {
            append_base64_decoded(run, 0, decoded.aligned);
            // Padded base64 is four characters a group from its first: ending the run, it begins at the one
            // alignment its length gives.
            std::array<bool, 4> decoded_from = {true, false, false, false};
            if (padding > 0) {
                decoded_from = {true, true, true, true};
                decoded_from[(run.size() + padding) % 4] = false;
            }
            for (std::size_t k = 1; k + BASE64_RUN_MIN <= run.size(); ++k) {
                if (!decoded_from[k % 4] && std::isalnum(static_cast<unsigned char>(run[k - 1])) == 0) {
                    decoded_from[k % 4] = true;
                    append_base64_decoded(run, k, decoded.shifted);
                }
            }
        }
        i = end;
    }
    return decoded;
}

std::string hex_runs(std::string_view bytes)
{
    std::string decoded;
    std::string run;
    for (std::size_t i = 0; i < bytes.size();) {
        if (!hex_character(bytes[i])) {
            ++i;
            continue;
        }
        i = joined_run(bytes, i, hex_character, HEX_RUN_MIN, run);
        if (run.size() >= HEX_RUN_MIN) {
            for (std::size_t k = 0; k + 1 < run.size(); k += 2) {
                decoded
                    += static_cast<char>((*core::ascii_hex_value(run[k]) << 4) | *core::ascii_hex_value(run[k + 1]));
            }
            decoded += '\n';
        }
    }
    return decoded;
}

std::vector<std::string> ascii85_strings(std::string_view bytes)
{
    constexpr std::uint64_t BASE = 85;
    constexpr std::uint64_t LARGEST_GROUP = 0xFFFFFFFFU;
    std::vector<std::string> strings;
    std::size_t close = 0;
    for (std::size_t open = bytes.find("<~"); open != std::string_view::npos; open = bytes.find("<~", open + 2)) {
        if (close < open + 2 && (close = bytes.find("~>", open + 2)) == std::string_view::npos) {
            break;
        }
        std::string decoded;
        std::uint64_t group = 0;
        int held = 0;
        std::size_t i = open + 2;
        const auto append_group = [&decoded, &group](int count) {
            for (int k = 0; k < count; ++k) {
                decoded += static_cast<char>((group >> (24U - 8U * static_cast<unsigned>(k))) & 0xFFU);
            }
        };
        for (; i < close; ++i) {
            const char c = bytes[i];
            if (std::isspace(static_cast<unsigned char>(c)) != 0) {
                continue;
            }
            if (c == 'z' && held == 0) {
                decoded.append(4, '\0');
                continue;
            }
            if (c < '!' || c > 'u') {
                break;
            }
            group = group * BASE + static_cast<std::uint64_t>(c - '!');
            if (++held == 5) {
                if (group > LARGEST_GROUP) {
                    break;
                }
                append_group(4);
                group = 0;
                held = 0;
            }
        }
        if (i < close) {
            // What lies between this mark and that character holds no other string.
            open = i - 2;
            continue;
        }
        if (held > 1) {
            for (int k = held; k < 5; ++k) {
                group = group * BASE + (BASE - 1);
            }
            append_group(held - 1);
        }
        if (!decoded.empty()) {
            strings.push_back(std::move(decoded));
        }
        open = close;
    }
    return strings;
}

} // namespace velmora::sim
