#pragma once

// The updater's log: every line as "2026-03-05 14:07:09,042 INFO message" (local time, milliseconds), written to
// `updater.log` and to the standard error. The message is written as every log handler writes it
// (core/log_record.h): identity values redacted, one record of at most 16 KiB whose further lines start with
// "  | ". The file is appended to and rotated before a line that would carry
// it to 2097152 bytes or more: updater.log.2 goes, .1 becomes .2, the file becomes .1 and a new one begins.
//
// The updater runs as SYSTEM, and the data folder and its `logs` are the counter program's, made as the ordinary
// user: every user may put a link there. So the folder is held open and nothing in it is followed
// (platform/held_folder.h): a link, a junction or a file with a second name in the place of the data folder,
// `logs` or `updater.log` is refused, and the log goes on in the updater's own folder instead (its private
// temporary folder), its first line there saying why, once. So does any other failure to open the place: a
// reader holding `updater.log` open without write sharing (the counter's user may), a folder the system will
// not make. Only a run that has no place at all ends before its cycle. The counter's log upload reads only
// `logs\updater.log`: a run logged in the updater's own folder is not in it (src/updater/README.md).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/common.h>
#include <spdlog/sinks/base_sink.h>

#include "platform/held_folder.h"

namespace velmora::updater {

inline constexpr std::uintmax_t LOG_MAX_BYTES = 2097152;
inline constexpr int LOG_BACKUPS = 2;
// The folders of the log's path checked, never followed: `logs` and the data folder above it.
inline constexpr std::size_t LOG_CHECKED_LEVELS = 2;

// The updater's own folder, where the log goes when its place is refused; throws std::runtime_error when there
// is none.
using LogFallback = std::function<std::filesystem::path()>;

// "INFO", "WARNING", "ERROR", ... as the log names the levels.
std::string_view level_name(spdlog::level::level_enum level);

// One record with its line feed: local date and time with milliseconds, the level, the message redacted and
// shaped (core::guarded_record).
std::string format_log_line(std::chrono::system_clock::time_point when, spdlog::level::level_enum level,
                            std::string_view message);

// The rotating file of the log. Opens the file for appending at construction, its folder and the one above held
// (LOG_CHECKED_LEVELS); when either or the file is refused or cannot be opened, and again when a rotation cannot
// open its new file, the log moves to "updater.log" in the folder `fallback` gives, where a WARNING line says so
// ("Journal refusé (...)" or "Journal inaccessible (...)"). Throws std::runtime_error when no file can be opened
// (without `fallback`, a place refused or failing is such a failure).
class RotatingLogFile final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit RotatingLogFile(std::filesystem::path path, std::uintmax_t max_bytes = LOG_MAX_BYTES,
                             int backups = LOG_BACKUPS, LogFallback fallback = {});

    // Where the lines go now.
    std::filesystem::path current_path() const;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    void open();
    // `reason` starts the WARNING line that the updater's own folder receives, `failure` its system's text.
    void fall_back(std::string_view reason, const std::string& failure);
    void open_fallback(std::string_view reason, const std::string& failure);
    void rotate();
    void fall_back_after_rotation(std::string_view reason, const std::string& failure);

    std::filesystem::path path_;
    std::string name_;
    std::uintmax_t max_bytes_;
    int backups_;
    LogFallback fallback_;
    std::unique_ptr<platform::HeldFolder> folder_;
    std::unique_ptr<platform::AppendedFile> file_;
    bool on_fallback_ = false;
    std::uintmax_t size_ = 0;
};

// The same lines on the standard error.
class StandardErrorLog final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;
};

// The log's two handlers, attached to the program's loggers for the lifetime of the object.
class AttachedLog {
public:
    AttachedLog(std::shared_ptr<spdlog::sinks::sink> file, std::shared_ptr<spdlog::sinks::sink> standard_error);
    ~AttachedLog();
    AttachedLog(const AttachedLog&) = delete;
    AttachedLog& operator=(const AttachedLog&) = delete;

private:
    std::shared_ptr<spdlog::sinks::sink> file_;
    std::shared_ptr<spdlog::sinks::sink> standard_error_;
};

// Creates the log's folder, opens `log_path` (or, when its place is refused or fails, the file in `fallback`'s
// folder) and sends the updater's INFO lines and above to it and to the standard error while the result lives.
// Throws std::runtime_error when neither place can be had, with the system's reasons.
[[nodiscard]] std::unique_ptr<AttachedLog> configure_logging(const std::filesystem::path& log_path,
                                                             const LogFallback& fallback);

} // namespace velmora::updater
