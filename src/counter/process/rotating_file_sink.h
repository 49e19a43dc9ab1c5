#pragma once

// The application log's file handler: appends UTF-8 lines to one file and rotates it by size.
//
// Before a line is written, when the file's size plus the line's length reaches the limit, the file becomes
// "<file>.1", the previous ".1" becomes ".2", and so on up to ".<backups>"; the oldest backup is deleted and a
// fresh file takes the line. An empty file is never rotated, so a line longer than the limit starts no chain of
// empty backups. A rotation step that fails (a backup held open by another process) is skipped and the line is
// still written. Every line is flushed to the file as it is written.

#include <cstddef>
#include <filesystem>
#include <mutex>

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

namespace velmora::counter {

class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens `file` for appending, creating it (and its folder) when missing. Throws spdlog::spdlog_ex when it
    // cannot be opened. `max_bytes` 0 or `backup_count` 0: the file is never rotated.
    RotatingFileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t backup_count);

    // "<file>.<index>".
    static std::filesystem::path backup_path(const std::filesystem::path& file, std::size_t index);

    const std::filesystem::path& file() const { return file_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void rotate();

    const std::filesystem::path file_;
    const std::size_t max_bytes_;
    const std::size_t backup_count_;
    spdlog::details::file_helper file_helper_;
    std::size_t current_size_ = 0;
};

} // namespace velmora::counter
