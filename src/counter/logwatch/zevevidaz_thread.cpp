#include "counter/logwatch/zevevidaz_thread.h"

#include <limits>
#include <utility>

#include <QString>

#include "core/log.h"
#include "counter/process/app_log.h"

namespace velmora::counter {
namespace {

constexpr const char* ZEVEVIDAZ_THREAD_NAME = "zevevidaz_tail";

// The value of a run of decimal digits (any script's), or nothing when it does not fit in 64 bits.
std::optional<long long> digits_value(const QString& digits)
{
    long long value = 0;
    for (const QChar c : digits) {
        const int digit = c.digitValue();
        if (digit < 0 || value > (std::numeric_limits<long long>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::string> resolve_code(const std::string& raw_code, const ResolveProduct& resolver)
{
    if (!resolver) {
        return std::nullopt;
    }
    auto resolved = resolver(raw_code);
    if (!resolved) {
        core::logger(APP_LOGGER_NAME)->debug("[ZEVEVIDAZ] Unresolved product_id: {}", raw_code);
    }
    return resolved;
}

// Hands the box of one scan-log line to the session once its code resolves.
void handle_scan_line(const std::string& line, const ResolveProduct& resolver, const AddProduct& add_product)
{
    const auto scan = extract_cip7_from_line(line);
    if (!scan || scan->code.empty()) {
        return;
    }
    const auto resolved = resolve_code(scan->code, resolver);
    if (!resolved || resolved->empty()) {
        return;
    }
    add_product(*resolved, scan->label, scan->quantity);
}

} // namespace

const QRegularExpression& line_re()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QString::fromUtf8(LINE_RE.data(), static_cast<qsizetype>(LINE_RE.size()))),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

std::optional<ScanLine> extract_cip7_from_line(std::string_view line)
{
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed();
    const auto match = line_re().match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto quantity = digits_value(match.captured(QStringLiteral("qty")));
    if (!quantity) {
        return std::nullopt;
    }
    return ScanLine{
        .label = match.captured(QStringLiteral("n")).trimmed().toStdString(),
        .code = match.captured(QStringLiteral("cip")).trimmed().toStdString(),
        .quantity = *quantity,
    };
}

ZevevIdazThread::ZevevIdazThread(std::filesystem::path path, AddProduct add_product, ZevevIdazThreadOptions options)
    : LogWatcherShell(std::move(path),
                      [add = std::move(add_product), resolver = std::move(options.resolver)](const std::string& line) {
                          handle_scan_line(line, resolver, add);
                      },
                      {.thread_name = ZEVEVIDAZ_THREAD_NAME,
                       .poll_seconds = ZEVEVIDAZ_POLL_SECONDS,
                       .error_pause_seconds = ZEVEVIDAZ_ERROR_PAUSE_SECONDS,
                       .started_line = "[ZEVEVIDAZ] Tailing thread started: ",
                       .error_line = "[ZEVEVIDAZ] Error: ",
                       .pause = std::move(options.pause)})
{
}

ZevevIdazWatchdogHandler::ZevevIdazWatchdogHandler(const ZevevIdazThread& zevevidaz_thread)
    : FollowedLogEventHandler(zevevidaz_thread)
{
}

} // namespace velmora::counter
