#include "core/lines_from_end.h"

#include <algorithm>

namespace velmora::core {

LinesFromEnd::LinesFromEnd(const std::filesystem::path& path, std::size_t block_bytes, std::size_t max_line_bytes)
    : block_bytes_(std::max<std::size_t>(block_bytes, 1))
    , max_line_bytes_(max_line_bytes)
{
    file_ = RegularFileReader::open(path);
    const auto size = file_ ? file_->size() : std::nullopt;
    done_ = !size;
    unread_ = size.value_or(0);
}

bool LinesFromEnd::read_previous_block()
{
    if (unread_ == 0) {
        return false;
    }
    const auto count = static_cast<std::size_t>(std::min<std::uintmax_t>(unread_, block_bytes_));
    const auto block = file_->read(unread_ - count, count);
    if (!block || block->size() != count) {
        return false;
    }
    bytes_read_ += count;
    unread_ -= count;
    held_.insert(0, *block);
    return true;
}

std::optional<std::string> LinesFromEnd::previous_line()
{
    while (!done_) {
        const std::size_t boundary = held_.find_last_of("\r\n");
        // A line feed first in the bytes held may be the second half of a pair whose carriage return is unread.
        const bool settled = boundary != std::string::npos && (boundary > 0 || unread_ == 0);
        if (!settled) {
            if (read_previous_block()) {
                if (held_.size() > max_line_bytes_ && held_.find_first_of("\r\n") == std::string::npos) {
                    skipping_ = true;
                    held_.clear();
                }
                continue;
            }
            done_ = true;
            if (unread_ != 0 || skipping_ || held_.size() > max_line_bytes_ || (at_file_end_ && held_.empty())) {
                return std::nullopt;
            }
            return std::move(held_);
        }
        std::string line = held_.substr(boundary + 1);
        std::size_t line_start = boundary;
        if (held_[boundary] == '\n' && boundary > 0 && held_[boundary - 1] == '\r') {
            --line_start;
        }
        held_.resize(line_start);
        const bool was_skipping = skipping_;
        const bool after_final_boundary = at_file_end_ && line.empty();
        skipping_ = false;
        at_file_end_ = false;
        if (was_skipping || after_final_boundary || line.size() > max_line_bytes_) {
            continue;
        }
        return line;
    }
    return std::nullopt;
}

} // namespace velmora::core
