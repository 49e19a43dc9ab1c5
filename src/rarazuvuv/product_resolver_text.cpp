#include "rarazuvuv/product_resolver_text.h"

#include <cmath>

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include "core/values.h"

namespace velmora::rarazuvuv {

namespace {

bool continuation_byte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// Local date and time of a wall-clock reading, held as a UTC date and time so that two of them subtract as
// naive local times do (no zone, no daylight-saving shift).
QDateTime naive_local(double wall_seconds)
{
    const auto local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(wall_seconds * 1000.0)),
                                                      QTimeZone::systemTimeZone());
    return QDateTime(local.date(), local.time(), QTimeZone::utc());
}

const QRegularExpression& iso_local_pattern()
{
    static const QRegularExpression pattern(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?)?$)");
    return pattern;
}

std::optional<QDateTime> read_naive_iso(const std::string& text)
{
    const auto match = iso_local_pattern().match(QString::fromStdString(text));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int milliseconds = 0;
    if (match.hasCaptured(7)) {
        milliseconds = (match.captured(7) + QStringLiteral("000000")).left(6).toInt() / 1000;
    }
    const QTime time(match.hasCaptured(4) ? match.captured(4).toInt() : 0,
                     match.hasCaptured(5) ? match.captured(5).toInt() : 0,
                     match.hasCaptured(6) ? match.captured(6).toInt() : 0, milliseconds);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

std::size_t character_count(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        if (!continuation_byte(c)) {
            ++count;
        }
    }
    return count;
}

std::string first_characters(std::string_view text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (!continuation_byte(text[index])) {
            if (seen == count) {
                return std::string(text.substr(0, index));
            }
            ++seen;
        }
    }
    return std::string(text);
}

std::string local_iso_seconds(double wall_seconds)
{
    return naive_local(wall_seconds)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        .toStdString();
}

std::optional<double> map_age_hours(const nlohmann::json& generated_at, double now_wall_seconds)
{
    if (!generated_at.is_string()) {
        return std::nullopt;
    }
    const auto generated = read_naive_iso(generated_at.get<std::string>());
    if (!generated) {
        return std::nullopt;
    }
    const QDateTime now = naive_local(now_wall_seconds);
    const double seconds = static_cast<double>(generated->msecsTo(now)) / 1000.0;
    return core::round_half_even(seconds / 3600.0, 1);
}

} // namespace velmora::rarazuvuv
