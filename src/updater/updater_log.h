#pragma once

// The updater's log: every line as "2026-03-05 14:07:09,042 INFO message" (local time, milliseconds), written to
// `updater.log` and to the standard error. The message is written as every log handler writes it
// (core/log_record.h): identity values redacted, one record of at most 16 KiB whose further lines start with
// "  | ". The file is appended to and rotated before a line that would carry
// it to 2097152 bytes or more: updater.log.2 goes, .1 becomes .2, the file becomes .1 and a new one begins.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/common.h>
#include <spdlog/sinks/base_sink.h>

namespace velmora::updater {

inline constexpr std::uintmax_t LOG_MAX_BYTES = 2097152;
inline constexpr int LOG_BACKUPS = 2;

// "INFO", "WARNING", "ERROR", ... as the log names the levels.
std::string_view level_name(spdlog::level::level_enum level);

// One record with its line feed: local date and time with milliseconds, the level, the message redacted and
// shaped (core::guarded_record).
std::string format_log_line(std::chrono::system_clock::time_point when, spdlog::level::level_enum level,
                            std::string_view message);

// The rotating file of the log. Opens the file for appending at construction; throws std::runtime_error when
// it cannot.
class RotatingLogFile final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit RotatingLogFile(std::filesystem::path path, std::uintmax_t max_bytes = LOG_MAX_BYTES,
                             int backups = LOG_BACKUPS);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    void open();
    void rotate();

    std::filesystem::path path_;
    std::uintmax_t max_bytes_;
    int backups_;
    std::ofstream file_;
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

// Creates the log's folder, opens `log_path` and sends the updater's INFO lines and above to it and to the
// standard error while the result lives. Throws std::runtime_error (folder or file unusable), with the
// system's reason.
[[nodiscard]] std::unique_ptr<AttachedLog> configure_logging(const std::filesystem::path& log_path);

} // namespace velmora::updater
