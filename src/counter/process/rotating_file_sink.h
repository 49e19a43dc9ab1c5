#pragma once

// The application log's file handler: appends UTF-8 lines to one file and rotates it by size.
//
// Before a line is written, when the file's size plus the line's length reaches the limit, the file becomes
// "<file>.1", the previous ".1" becomes ".2", and so on up to ".<backups>"; the oldest backup is deleted and a
// fresh file takes the line. An empty file is never rotated, so a line longer than the limit starts no chain of
// empty backups. A rotation step that fails (a backup held open by another process) is skipped and the line is
// still written. Every line is handed to the system as it is written.
//
// The log lies in the data folder, which other accounts may write. Its folder is held for the sink's life
// (platform/held_folder.h) and the file opened, renamed and removed in it by its names, never through a link, a
// junction, a second name (a hard link of a file elsewhere), a pipe or a device, and never waiting for a reader;
// on Windows by its wide name. What stands at the log's name and is no file of the log's own (a link, a junction, a
// second name, a pipe) is removed, the entry itself and never what it leads to, and a new file takes its place. When
// the log cannot be had (a folder at its name, a folder that cannot be opened), the program goes on without it and
// says so once on the error stream, and keeps that line for the start-up report (failure()).

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "platform/held_folder.h"

namespace velmora::counter {

class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens `file` for appending, creating it (and its folder) when missing. Never throws for the file: when it
    // cannot be had, one line on `errors` says so and the lines go nowhere. `max_bytes` 0 or `backup_count` 0:
    // the file is never rotated.
    RotatingFileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t backup_count);
    RotatingFileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t backup_count, std::ostream& errors);

    // "<file>.<index>".
    static std::filesystem::path backup_path(const std::filesystem::path& file, std::size_t index);

    const std::filesystem::path& file() const { return file_; }

    // Whether lines reach the file.
    bool writes_file() const;
    // The line told on the error stream when the file could not be had ("[LOG] Journal inaccessible (...) : le
    // programme continue sans <name>"), or nothing. Any thread.
    std::optional<std::string> failure() const;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void open_current();
    void rotate();
    std::string numbered(std::size_t index) const;
    void tell_unwritable(const std::string& why);

    const std::filesystem::path file_;
    const std::string name_;
    const std::size_t max_bytes_;
    const std::size_t backup_count_;
    std::ostream& errors_;
    std::unique_ptr<platform::HeldFolder> folder_;
    std::unique_ptr<platform::AppendedFile> out_;
    std::size_t current_size_ = 0;
    mutable std::mutex failure_mutex_;
    // The line told, under failure_mutex_; set once.
    std::optional<std::string> failure_;
};

} // namespace velmora::counter
