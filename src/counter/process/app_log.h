#pragma once

// The counter program's application log, set up once per process right after the single-instance lock.
//
// Two handlers are attached to the program's shared sink (core::shared_log_sink), through which every logger of
// core::logger writes: the logger "velmora_wp_feedback" returned here, "velmora" and its children
// ("velmora.trevalix", "velmora.entretien") all reach the very same two handler objects:
// - the standard output, level INFO, added first;
// - the rotating UTF-8 file "velmora_wp_feedback.log" in the data folder, level DEBUG, rotated at 10485760 bytes
//   into ".1" (newest) to ".3" (oldest).
// Both write "<local time %Y-%m-%d %H:%M:%S>  <message>": no level, no logger name, no fractions of a second.
//
// On its way the set-up has the log guard delete the logs written before the guard existed (before the file is
// opened), then puts the guard's redaction and record shape filters on both handlers (a record is written as one
// record: its further lines behind "  | ", at most 16 KiB), and reports under "[T06]".

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <spdlog/common.h>
#include <spdlog/logger.h>

#include "core/log.h"

#include "infra/log_guard.h"

namespace velmora::counter {

inline constexpr const char* APP_LOGGER_NAME = "velmora_wp_feedback";

// The program's own logger, APP_LOGGER_NAME.
inline std::shared_ptr<spdlog::logger> app_log()
{
    return core::logger(APP_LOGGER_NAME);
}
inline constexpr const char* LOG_FILE_NAME = "velmora_wp_feedback.log";
inline constexpr std::size_t LOG_MAX_BYTES = 10485760;
inline constexpr std::size_t LOG_BACKUP_COUNT = 3;
// Time (local, to the second), two blanks, the message.
inline constexpr const char* LOG_PATTERN = "%Y-%m-%d %H:%M:%S  %v";

// The personal-data guard as the set-up uses it.
struct LogGuard {
    // Deletes, once per log file, the log and its rotations written before the guard existed.
    std::function<infra::PurgeResult(const std::filesystem::path& log_file)> purge_legacy_logs{};
    // Puts the redaction and record shape filters on every handler of the shared sink and of the logger given.
    std::function<void(const std::shared_ptr<spdlog::logger>& logger)> install_pii_guard{};
};

// The guard of src/infra/log_guard.h over the program's shared sink.
LogGuard default_log_guard();

struct AppLogOptions {
    // LOG_DIR, created with its parents when missing; empty: platform::data_dir().
    std::filesystem::path log_dir{};
    std::size_t max_bytes = LOG_MAX_BYTES;
    std::size_t backup_count = LOG_BACKUP_COUNT;
    // Where the standard-output handler writes; null: the process's standard output. Its level and pattern are
    // set here.
    spdlog::sink_ptr console{};
    // Nothing: the guard is missing from the build; the log opens unguarded and says so at ERROR.
    std::optional<LogGuard> guard = default_log_guard();
};

// LOG_FILE: "velmora_wp_feedback.log" in `log_dir`.
std::filesystem::path log_file_path(const std::filesystem::path& log_dir);

// Sets the application log up and returns the logger "velmora_wp_feedback" (level DEBUG). When the shared sink
// already has handlers, returns the logger at once: nothing is added, purged or logged a second time. Failing to
// create the folder throws (std::filesystem_error); a log file that cannot be had (counter/process/
// rotating_file_sink.h) is said once on the error stream and the program goes on without it.
std::shared_ptr<spdlog::logger> setup_logging(const AppLogOptions& options = {});

// Why the log file could not be had, as told on the error stream ("[LOG] Journal inaccessible (...) : ..."), or
// nothing while it is written. On Windows nobody reads that stream: the start-up report carries it.
using LogFileFailure = std::function<std::optional<std::string>()>;

// setup_logging, and the reader of its file's failure (one that answers nothing when the log was set up before).
struct AppLog {
    std::shared_ptr<spdlog::logger> logger;
    LogFileFailure file_failure;
};
AppLog setup_application_log(const AppLogOptions& options = {});

// Flushes and removes every handler from the shared sink; lines go nowhere again and a later set-up starts anew.
// For tests, and for the very end of the process.
void detach_log_handlers();

} // namespace velmora::counter
