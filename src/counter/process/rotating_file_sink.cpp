#include "counter/process/rotating_file_sink.h"

#include <iostream>
#include <new>
#include <system_error>
#include <utility>

#include "core/entry_kind.h"
#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "platform/link_entry.h"

namespace velmora::counter {

namespace {

std::filesystem::path log_folder_of(const std::filesystem::path& file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

} // namespace

RotatingFileSink::RotatingFileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t backup_count)
    : RotatingFileSink(std::move(file), max_bytes, backup_count, std::cerr)
{ }

RotatingFileSink::RotatingFileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t backup_count,
                                   std::ostream& errors)
    : file_(std::move(file)), name_(core::utf8_of_path(file_.filename())), max_bytes_(max_bytes),
      backup_count_(backup_count), errors_(errors)
{
    try {
        folder_ = platform::hold_folder(log_folder_of(file_), 0);
        open_current();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        folder_.reset();
        tell_unwritable(core::exception_text(std::current_exception()));
    }
}

std::filesystem::path RotatingFileSink::backup_path(const std::filesystem::path& file, std::size_t index)
{
    auto name = file;
    name += core::path_from_utf8("." + std::to_string(index));
    return name;
}

bool RotatingFileSink::writes_file() const
{
    return out_ != nullptr;
}

std::optional<std::string> RotatingFileSink::failure() const
{
    const std::lock_guard lock(failure_mutex_);
    return failure_;
}

std::string RotatingFileSink::numbered(std::size_t index) const
{
    return name_ + "." + std::to_string(index);
}

// Throws platform::RefusedEntry or std::system_error when the file cannot be had.
void RotatingFileSink::open_current()
{
    try {
        out_ = folder_->append(name_);
    } catch (const platform::RefusedEntry&) {
        // A link, a second name or a pipe put at the log's name: that entry goes (never what it leads to) and a
        // file of the log's own is made. A folder there stays, and the opening below is refused again.
        if (!folder_->remove(name_) && core::entry_kind(file_) == core::EntryKind::link) {
            // A junction, whose entry is a folder's: the link itself goes by its name in the folder held.
            static_cast<void>(platform::remove_link_entry(file_));
        }
        out_ = folder_->append(name_);
    }
    current_size_ = static_cast<std::size_t>(out_->size_at_opening());
}

void RotatingFileSink::tell_unwritable(const std::string& why)
{
    out_.reset();
    std::string line = "[LOG] Journal inaccessible (" + core::capped_for_log(why) + ") : le programme continue sans "
        + name_;
    {
        const std::lock_guard lock(failure_mutex_);
        if (failure_) {
            return;
        }
        failure_ = line;
    }
    errors_ << line << '\n' << std::flush;
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg)
{
    if (!out_) {
        return;
    }
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    const bool rotating = max_bytes_ > 0 && backup_count_ > 0;
    if (rotating && current_size_ > 0 && current_size_ + line.size() >= max_bytes_) {
        rotate();
        if (!out_) {
            return;
        }
    }
    try {
        out_->write(std::string_view(line.data(), line.size()));
        current_size_ += line.size();
    } catch (const std::system_error&) {
        // A full disk, say: this line is lost, and the next ones are tried again.
    }
}

void RotatingFileSink::flush_()
{
    // Each line was handed to the system as it was written.
}

void RotatingFileSink::rotate()
{
    // Closed first: on Windows an open log cannot be renamed.
    out_.reset();
    folder_->remove(numbered(backup_count_));
    for (auto index = backup_count_; index > 1; --index) {
        if (folder_->holds(numbered(index - 1))) {
            folder_->rename(numbered(index - 1), numbered(index));
        }
    }
    // After a failed rename the current file is opened again and keeps growing; no line is lost.
    folder_->rename(name_, numbered(1));
    try {
        open_current();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        tell_unwritable(core::exception_text(std::current_exception()));
    }
}

} // namespace velmora::counter
