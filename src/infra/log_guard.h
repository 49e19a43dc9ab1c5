#pragma once

// Keeps patient identity out of the program's log files.
//
// - `redact` (core/log_record.h, shared with the updater) replaces by "[PII]" the value of every key=value or
//   key: value pair whose key is an identity key; a text the pattern engine gives up on becomes `UNREADABLE_LINE`.
// - `FilteringSink` wraps any spdlog sink and asks an ordered list of `LogFilter`s about each record before the
//   wrapped sink writes it; a filter may rewrite the formatted message or drop the record. `PiiRedactionFilter`
//   redacts, `RepeatCollapseFilter` drops a text repeated within 300 s and reports the count on its next write.
// - `install_pii_guard` puts one redaction filter and one record shape filter (infra/log_record_shape.h: one
//   record stays one record of bounded size) on every handler of the program's shared sink and of the loggers
//   given; call it once the handlers are attached (a handler attached later carries no guard).
// - `purge_legacy_logs` deletes, once per log file, the log and its rotations written before the guard existed
//   and leaves a marker file beside them; a failed deletion leaves no marker, so the next start purges again.
//
// The module logs nothing itself (but the one notice of a redaction filter that gave up on a line): the purge runs
// before any handler exists, and the caller reports its count.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <QString>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/sink.h>

#include "core/clock.h"
#include "core/log_record.h"

namespace velmora::infra {

using core::REDACTION;
using core::UNREADABLE_LINE;
// Written once per redaction filter, at warning level, before the first such line.
inline constexpr std::string_view UNREADABLE_NOTICE =
    "[T06] filtre anti-PII en échec sur une ligne (moteur de motifs à bout) : les lignes qu'il ne peut analyser "
    "sont remplacées par un texte fixe";
inline constexpr std::string_view PURGE_MARKER_PREFIX = "pii_log_purge_done";
inline constexpr double REPEAT_WINDOW_S = 300.0;
inline constexpr std::size_t REPEAT_MAX_KEYS = 400;

// ---- Redaction (core/log_record.h) ------------------------------------------------------------------------------

using core::redact;
using core::try_redact;

// ---- Filters and the filtering sink ----------------------------------------------------------------------------

// Asked by a `FilteringSink` before its wrapped sink writes a record. Filters run on whichever thread logs.
class LogFilter {
public:
    virtual ~LogFilter() = default;
    // May rewrite `message`, the record's formatted text; answers false to drop the record.
    virtual bool filter(std::string& message) = 0;
    // A warning the filter has to give about itself, handed out once; asked by the sink after `filter`, and
    // written at warning level ahead of the record.
    virtual std::optional<std::string> take_notice() { return std::nullopt; }
};

// Redacts identity values (see `redact`); never drops a record. A line it cannot decide on becomes
// `UNREADABLE_LINE`, and the first such line raises `UNREADABLE_NOTICE`, once per filter.
class PiiRedactionFilter final : public LogFilter {
public:
    bool filter(std::string& message) override;
    std::optional<std::string> take_notice() override;

private:
    enum NoticeState : int { NOTHING_TO_SAY, NOTICE_DUE, NOTICE_GIVEN };
    std::atomic<int> notice_{NOTHING_TO_SAY};
};

struct RepeatCollapseOptions {
    double window_s = REPEAT_WINDOW_S;
    std::size_t max_keys = REPEAT_MAX_KEYS;
    // Wall clock deciding the window; the system clock when null.
    std::shared_ptr<const core::Clock> clock;
};

// Drops a text identical to one written less than `window_s` earlier and counts it; the next occurrence let
// through carries " (+N répétitions supprimées)". Level and logger are no part of the text compared. At most
// `max_keys` texts are remembered: when full, texts older than the window are forgotten, and if that is not
// enough, all of them.
class RepeatCollapseFilter final : public LogFilter {
public:
    explicit RepeatCollapseFilter(RepeatCollapseOptions options = {});
    bool filter(std::string& message) override;

private:
    struct Seen {
        double written_at = 0.0;
        int suppressed = 0;
    };

    const double window_s_;
    const std::size_t max_keys_;
    const std::shared_ptr<const core::Clock> clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Seen> seen_;
};

// A decorator over any spdlog sink: each record the wrapped sink's level accepts goes through the filters in
// order, then reaches the wrapped sink with the (possibly rewritten) message, unless a filter dropped it. A notice
// a filter hands out reaches the wrapped sink first, as a warning of the same logger.
// Pattern and formatter go to the wrapped sink. Filters may be added while records flow.
class FilteringSink final : public spdlog::sinks::sink {
public:
    explicit FilteringSink(spdlog::sink_ptr wrapped);

    void log(const spdlog::details::log_msg& msg) override;
    void flush() override;
    void set_pattern(const std::string& pattern) override;
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

    const spdlog::sink_ptr& wrapped() const { return wrapped_; }
    void append_filter(std::shared_ptr<LogFilter> filter);
    void prepend_filter(std::shared_ptr<LogFilter> filter);
    // Puts `filter` at `position` in the list, or last when the list is shorter.
    void insert_filter(std::size_t position, std::shared_ptr<LogFilter> filter);

    // Where the first filter of that type sits in the list, if any.
    template <typename Filter> std::optional<std::size_t> filter_position() const
    {
        const auto active = filters();
        for (std::size_t i = 0; i < active->size(); ++i) {
            if (dynamic_cast<const Filter*>((*active)[i].get()) != nullptr) {
                return i;
            }
        }
        return std::nullopt;
    }

    template <typename Filter> bool has_filter() const { return filter_position<Filter>().has_value(); }

private:
    using FilterList = std::vector<std::shared_ptr<LogFilter>>;
    std::shared_ptr<const FilterList> filters() const;

    const spdlog::sink_ptr wrapped_;
    mutable std::mutex filters_mutex_;
    std::shared_ptr<const FilterList> filters_;
};

// `wrapped` behind a `FilteringSink` that carries a redaction filter, then a record shape filter
// (infra/log_record_shape.h).
std::shared_ptr<FilteringSink> make_redacting_sink(spdlog::sink_ptr wrapped);

// ---- Installing the guard --------------------------------------------------------------------------------------
// The install functions rewrite sink lists in place: call them during the log set-up, before other threads log.
// A plain sink is replaced in its list by a `FilteringSink` around it; a sink already wrapped gets the filter
// added; a distributing sink (spdlog dist_sink) is not wrapped itself, its own sinks are guarded instead. Within
// one call, a sink found in several lists is wrapped once and the same wrapper takes its place in each list.

// Guards every sink of the list: each handler carries a redaction filter, then a record shape filter. Returns how
// many handlers received a new redaction filter. The redaction filter goes first on a handler, so that it reads
// each message as it was written; the shape filter follows it at once, ahead of any repeat collapse, so that
// only redacted and bounded texts are remembered.
std::size_t install_pii_guard(std::vector<spdlog::sink_ptr>& sinks);

// A logger given as itself or by its registered name (a name not registered has no handlers).
using LoggerRef = std::variant<std::shared_ptr<spdlog::logger>, std::string>;

// Guards the sinks of `root` (the program's shared sink, see core::shared_log_sink), then the sinks of each
// logger in order. Returns the number of handlers that received a new redaction filter; a second call with the
// same loggers returns 0.
std::size_t install_pii_guard(spdlog::sinks::dist_sink_mt& root, const std::vector<LoggerRef>& loggers);
// The same with the program's shared sink as root.
std::size_t install_pii_guard(const std::vector<LoggerRef>& loggers = {});

// Puts a `RepeatCollapseFilter` on one handler (wrapping it in place when it is a plain sink). Returns false and
// changes nothing when the handler already carries one.
bool install_repeat_collapse(spdlog::sink_ptr& handler, RepeatCollapseOptions options = {});

// ---- Purge of the logs written before the guard ---------------------------------------------------------------

// "pii_log_purge_done.<log file name>.txt" in the log's folder ("." when the path has none). Both "/" and "\"
// separate path components.
std::filesystem::path purge_marker_path(const std::filesystem::path& log_file);

// Deletes one file; answers false when it could not (held open by another process, access denied, a folder).
using RemoveFile = std::function<bool(const std::filesystem::path&)>;
bool remove_log_file(const std::filesystem::path& path);

struct PurgeResult {
    int deleted = 0;   // files deleted by this call
    bool done = false; // no deletion failed
};

// Once per log file: when no marker exists, deletes every entry of the log's folder named exactly like the log
// or like it followed by "." (its rotations .1 to .3 and any other such name), then writes the marker unless a
// deletion failed. A folder that cannot be listed gives {0, false}; an existing marker gives {0, true} at once.
// Call it before any handler opens the log file.
PurgeResult purge_legacy_logs(const std::filesystem::path& log_file, const RemoveFile& remove_file = remove_log_file);

} // namespace velmora::infra
