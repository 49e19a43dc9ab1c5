#include "counter/process/rotating_file_sink.h"

#include <system_error>
#include <utility>

#include "core/utf8_path.h"

namespace velmora::counter {

RotatingFileSink::RotatingFileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t backup_count)
    : file_(std::move(file))
    , max_bytes_(max_bytes)
    , backup_count_(backup_count)
{
    file_helper_.open(core::utf8_of_path(file_), false);
    current_size_ = file_helper_.size();
}

std::filesystem::path RotatingFileSink::backup_path(const std::filesystem::path& file, std::size_t index)
{
    auto name = file;
    name += "." + std::to_string(index);
    return name;
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    const bool rotating = max_bytes_ > 0 && backup_count_ > 0;
    if (rotating && current_size_ > 0 && current_size_ + line.size() >= max_bytes_) {
        rotate();
    }
    file_helper_.write(line);
    file_helper_.flush();
    current_size_ += line.size();
}

void RotatingFileSink::flush_()
{
    file_helper_.flush();
}

void RotatingFileSink::rotate()
{
    file_helper_.close();
    std::error_code ignored;
    for (auto index = backup_count_; index > 1; --index) {
        const auto source = backup_path(file_, index - 1);
        if (std::filesystem::exists(source, ignored)) {
            const auto target = backup_path(file_, index);
            std::filesystem::remove(target, ignored);
            std::filesystem::rename(source, target, ignored);
        }
    }
    const auto newest = backup_path(file_, 1);
    std::filesystem::remove(newest, ignored);
    std::filesystem::rename(file_, newest, ignored);
    // After a failed rename the current file is reopened and keeps growing; no line is lost.
    file_helper_.open(core::utf8_of_path(file_), false);
    current_size_ = file_helper_.size();
}

} // namespace velmora::counter
