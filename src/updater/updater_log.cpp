#include "updater/updater_log.h"

#include <array>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "core/calendar_time.h"
#include "core/log.h"
#include "core/log_record.h"
#include "core/system_failure.h"
#include "core/utf8_path.h"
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

RotatingLogFile::RotatingLogFile(std::filesystem::path path, std::uintmax_t max_bytes, int backups,
                                 LogFallback fallback)
    : path_(std::move(path)), name_(core::utf8_of_path(path_.filename())), max_bytes_(max_bytes), backups_(backups),
      fallback_(std::move(fallback))
{
    open();
}

std::filesystem::path RotatingLogFile::current_path() const
{
    return folder_ ? folder_->path() / path_.filename() : path_;
}

void RotatingLogFile::open()
{
    try {
        folder_ = platform::hold_folder(path_.parent_path(), LOG_CHECKED_LEVELS);
        file_ = folder_->append(name_);
        size_ = file_->size_at_opening();
    } catch (const platform::RefusedEntry& refused) {
        fall_back("Journal refusé (", refused.what());
    } catch (const std::system_error& error) {
        // Held open by a reader without write sharing, a folder the system will not make...: any place that
        // cannot be had sends the log to the updater's own folder, as a refused one does.
        fall_back("Journal inaccessible (", core::system_error_text(error));
    }
}

void RotatingLogFile::fall_back(std::string_view reason, const std::string& failure)
{
    file_.reset();
    folder_.reset();
    if (!fallback_) {
        throw std::runtime_error(failure);
    }
    open_fallback(reason, failure);
}

void RotatingLogFile::open_fallback(std::string_view reason, const std::string& failure)
{
    try {
        folder_ = platform::hold_folder(fallback_(), 0);
        file_ = folder_->append(name_);
        size_ = file_->size_at_opening();
    } catch (const std::exception& error) {
        file_.reset();
        folder_.reset();
        throw std::runtime_error(failure + " ; aucun autre emplacement pour le journal : " + error.what());
    }
    on_fallback_ = true;
    const std::string notice = format_log_line(std::chrono::system_clock::now(), spdlog::level::warn,
                                               std::string(reason) + failure + ") : journal de l'updater écrit dans "
                                                   + core::utf8_of_path(current_path()));
    std::cerr << notice;
    try {
        file_->write(notice);
        size_ += notice.size();
    } catch (const std::system_error&) {
        // The line goes with the next ones, whose write tells nothing either.
    }
}

void RotatingLogFile::rotate()
{
    file_.reset();
    const auto numbered = [this](int index) { return name_ + "." + std::to_string(index); };
    folder_->remove(numbered(backups_));
    for (int index = backups_ - 1; index >= 1; --index) {
        if (folder_->holds(numbered(index))) {
            folder_->rename(numbered(index), numbered(index + 1));
        }
    }
    folder_->rename(name_, numbered(1));
    size_ = 0;
    try {
        file_ = folder_->append(name_);
    } catch (const platform::RefusedEntry& refused) {
        // Put in the new file's place between the rename and the opening.
        fall_back_after_rotation("Journal refusé (", refused.what());
    } catch (const std::system_error& error) {
        fall_back_after_rotation("Journal inaccessible (", core::system_error_text(error));
    }
}

void RotatingLogFile::fall_back_after_rotation(std::string_view reason, const std::string& failure)
{
    file_.reset();
    if (on_fallback_ || !fallback_) {
        return; // the lines have nowhere to go
    }
    try {
        open_fallback(reason, failure);
    } catch (const std::runtime_error&) {
        file_.reset();
    }
}

void RotatingLogFile::sink_it_(const spdlog::details::log_msg& message)
{
    const std::string line = format_log_line(message.time, message.level,
                                             std::string_view(message.payload.data(), message.payload.size()));
    if (folder_ && size_ + line.size() >= max_bytes_) {
        rotate();
    }
    if (!file_) {
        return; // a rotation could not begin a new file: the line has nowhere to go
    }
    try {
        file_->write(line);
    } catch (const std::system_error&) {
        return; // nowhere to tell it but the standard error, which has the line already
    }
    size_ += line.size();
}

void RotatingLogFile::flush_()
{
    // Each line is written through to the system as it comes.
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

std::unique_ptr<AttachedLog> configure_logging(const std::filesystem::path& log_path, const LogFallback& fallback)
{
    auto file = std::make_shared<RotatingLogFile>(log_path, LOG_MAX_BYTES, LOG_BACKUPS, fallback);
    auto standard_error = std::make_shared<StandardErrorLog>();
    file->set_level(spdlog::level::info);
    standard_error->set_level(spdlog::level::info);
    updater_log()->flush_on(spdlog::level::info);
    return std::make_unique<AttachedLog>(std::move(file), std::move(standard_error));
}

} // namespace velmora::updater
