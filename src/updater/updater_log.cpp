#include "updater/updater_log.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "core/calendar_time.h"
#include "core/log.h"
#include "core/log_record.h"
#include "updater/updater_frame.h"

namespace velmora::updater {

std::string_view level_name(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug:
        return "DEBUG";
    case spdlog::level::info:
        return "INFO";
    case spdlog::level::warn:
        return "WARNING";
    case spdlog::level::err:
        return "ERROR";
    case spdlog::level::critical:
        return "CRITICAL";
    default:
        return "NOTSET";
    }
}

std::string format_log_line(std::chrono::system_clock::time_point when, spdlog::level::level_enum level,
                            std::string_view message)
{
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto millis = duration_cast<milliseconds>(when - seconds).count();
    const std::time_t stamp = system_clock::to_time_t(seconds);
    const std::tm local = core::local_calendar_time(stamp).value_or(std::tm {});
    std::array<char, 40> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
    std::array<char, 8> fraction{};
    std::snprintf(fraction.data(), fraction.size(), ",%03d", static_cast<int>(millis));
    std::string line(text.data(), length);
    line += fraction.data();
    line += ' ';
    line += level_name(level);
    line += ' ';
    line += core::guarded_record(message);
    line += '\n';
    return line;
}

RotatingLogFile::RotatingLogFile(std::filesystem::path path, std::uintmax_t max_bytes, int backups)
    : path_(std::move(path))
    , max_bytes_(max_bytes)
    , backups_(backups)
{
    open();
}

void RotatingLogFile::open()
{
    file_.open(path_, std::ios::binary | std::ios::app);
    if (!file_.is_open()) {
        throw std::runtime_error("cannot open " + path_.string() + ": " + std::strerror(errno));
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    size_ = error ? 0 : size;
}

void RotatingLogFile::rotate()
{
    file_.close();
    std::error_code ignored;
    const auto numbered = [this](int index) {
        auto name = path_;
        name += "." + std::to_string(index);
        return name;
    };
    std::filesystem::remove(numbered(backups_), ignored);
    for (int index = backups_ - 1; index >= 1; --index) {
        if (std::filesystem::exists(numbered(index), ignored)) {
            std::filesystem::rename(numbered(index), numbered(index + 1), ignored);
        }
    }
    std::filesystem::rename(path_, numbered(1), ignored);
    file_.open(path_, std::ios::binary | std::ios::app);
    size_ = 0;
}

void RotatingLogFile::sink_it_(const spdlog::details::log_msg& message)
{
    const std::string line = format_log_line(message.time, message.level,
                                             std::string_view(message.payload.data(), message.payload.size()));
    if (size_ + line.size() >= max_bytes_) {
        rotate();
    }
    if (!file_.is_open()) {
        return; // a rotation could not begin a new file: the line has nowhere to go
    }
    file_.write(line.data(), static_cast<std::streamsize>(line.size()));
    file_.flush();
    size_ += line.size();
}

void RotatingLogFile::flush_()
{
    file_.flush();
}

void StandardErrorLog::sink_it_(const spdlog::details::log_msg& message)
{
    std::cerr << format_log_line(message.time, message.level,
                                 std::string_view(message.payload.data(), message.payload.size()));
}

void StandardErrorLog::flush_()
{
    std::cerr.flush();
}

AttachedLog::AttachedLog(std::shared_ptr<spdlog::sinks::sink> file, std::shared_ptr<spdlog::sinks::sink> standard_error)
    : file_(std::move(file))
    , standard_error_(std::move(standard_error))
{
    const auto shared = core::shared_log_sink();
    shared->add_sink(file_);
    shared->add_sink(standard_error_);
}

AttachedLog::~AttachedLog()
{
    const auto shared = core::shared_log_sink();
    shared->remove_sink(file_);
    shared->remove_sink(standard_error_);
}

std::unique_ptr<AttachedLog> configure_logging(const std::filesystem::path& log_path)
{
    std::error_code error;
    std::filesystem::create_directories(log_path.parent_path(), error);
    if (error) {
        throw std::runtime_error("cannot create " + log_path.parent_path().string() + ": " + error.message());
    }
    auto file = std::make_shared<RotatingLogFile>(log_path);
    auto standard_error = std::make_shared<StandardErrorLog>();
    file->set_level(spdlog::level::info);
    standard_error->set_level(spdlog::level::info);
    updater_log()->flush_on(spdlog::level::info);
    return std::make_unique<AttachedLog>(std::move(file), std::move(standard_error));
}

} // namespace velmora::updater
