#pragma once

// RarAzuvuv's scan log "zevevidaz.log": one line per box scanned into the sale in progress. The tailing thread
// reads the new lines every 0.4 s and hands each box to the basket session (`add_product` with the resolved
// product code, the label and the quantity); the folder watcher's callback reads them as soon as RarAzuvuv writes,
// and reads a re-created log from its first line. Lines that were in the log before the thread was built are
// never read.
//
// The thread and the folder watcher's callback are the shell every log watcher shares (log_watcher_shell.h): the
// thread is never joined and does not hold the process open, and the callables handed to it must stay valid for
// as long as it runs (capture shared ownership, not a reference to an object that may die first).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QRegularExpression>

#include "counter/logwatch/log_watcher_shell.h"

namespace velmora::counter {

// One scan-log line: a letter, the date, the time, "LiveEdit:", then the label, RarAzuvuv's product identifier
// (1 to 10 digits) and the quantity. Compared without regard to case; the label runs up to the last place from
// which the code and the quantity match to the end of the line.
inline constexpr std::string_view LINE_RE =
    R"(^[A-Z]\s+\d{2}/\d{2}/\d{4}\s+\d{2}:\d{2}:\d{2}\s+LiveEdit:\s*nom:\s*(?P<n>.*?),\s*CIP:\s*(?P<cip>\d{1,10})\s*,\s*qte:\s*(?P<qty>\d+)\s*$)";

// LINE_RE compiled once, case-insensitive, matching the whole text.
const QRegularExpression& line_re();

struct ScanLine {
    // The product label, blanks at both ends removed.
    std::string label{};
    // RarAzuvuv's product identifier as written (leading zeros kept).
    std::string code{};
    long long quantity = 0;

    bool operator==(const ScanLine&) const = default;
};

// The box of one scan-log line (blanks around the line ignored), or nothing when the line is not a scan line.
// A quantity too large for a 64-bit integer makes the line unreadable.
std::optional<ScanLine> extract_cip7_from_line(std::string_view line);

// The basket session's `add_product`.
using AddProduct = std::function<void(const std::string& cip, const std::string& nom, long long qty)>;
// The product resolver's `resolve`: RarAzuvuv's identifier to the program's product code, or nothing.
using ResolveProduct = std::function<std::optional<std::string>(const std::string& raw_code)>;

inline constexpr double ZEVEVIDAZ_POLL_SECONDS = 0.4;
inline constexpr double ZEVEVIDAZ_ERROR_PAUSE_SECONDS = 1.0;

struct ZevevIdazThreadOptions {
    // Empty: no code can be resolved, and every line is skipped.
    ResolveProduct resolver{};
    // Empty: the pause waits on the stop event.
    PollPause pause{};
};

// start(), stop(), wait_stopped() and path() are the shell's.
class ZevevIdazThread : public LogWatcherShell {
public:
    ZevevIdazThread(std::filesystem::path path, AddProduct add_product, ZevevIdazThreadOptions options = {});
    ZevevIdazThread(const ZevevIdazThread&) = delete;
    ZevevIdazThread& operator=(const ZevevIdazThread&) = delete;
};

// The folder watcher's callback for the scan log's folder: a modification of the log reads its new lines at once;
// a creation reads the new log from its first line. Events for other files of the folder are ignored. What the
// resolver or the session throws ends the event's batch and reaches the folder watcher.
class ZevevIdazWatchdogHandler final : public FollowedLogEventHandler {
public:
    explicit ZevevIdazWatchdogHandler(const ZevevIdazThread& zevevidaz_thread);
};

} // namespace velmora::counter
