#include "sim/library_encodings.h"

#include <algorithm>
#include <array>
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
    for (std::size_t from = 1; from < std::min(offsets, bytes.size()) && left > 0; ++from) {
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

} // namespace velmora::sim
