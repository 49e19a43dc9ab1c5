/*
 * Walks a file backwards by blocks and hands out at most one line per call. previous_line cuts
 * block_ at its last boundary; when it holds none, the block is set aside as a piece and the one
 * before it is read, until a boundary or the file's start completes the line. unread_ only falls,
 * so a finished walk cannot be restarted.
 */
#include "core/lines_from_end.h"

#include <algorithm>
#include <utility>

namespace velmora::core {

LinesFromEnd::LinesFromEnd(const std::filesystem::path& path, std::size_t block_bytes, std::size_t max_line_bytes,
                           std::uintmax_t max_bytes_read)
    : block_bytes_(std::max<std::size_t>(block_bytes, 1)), max_line_bytes_(max_line_bytes)
{
    file_ = RegularFileReader::open(path);
    const auto size = file_ ? file_->size() : std::nullopt;
    done_ = !size;
    unread_ = size.value_or(0);
    // With 100 bytes and a cap of 30, reading stops at offset 70.
    first_readable_ = unread_ > max_bytes_read ? unread_ - max_bytes_read : 0;
}

bool LinesFromEnd::read_previous_block()
{
    if (unread_ <= first_readable_) {
        return false;
    }
    const auto count = static_cast<std::size_t>(std::min<std::uintmax_t>(unread_ - first_readable_, block_bytes_));
    auto block = file_->read(unread_ - count, count);
    // A short read, as when the file shrank meanwhile, is a failure: its bytes would not join up
    // with the later pieces.
    if (!block || block->size() != count) {
        failed_ = true;
        return false;
    }
    bytes_read_ += count;
    unread_ -= count;
    block_ = std::move(*block);
    return true;
}

void LinesFromEnd::keep_block_in_line()
{
    if (!skipping_ && line_piece_bytes_ + block_.size() <= max_line_bytes_) {
        line_piece_bytes_ += block_.size();
        line_pieces_.push_back(std::move(block_));
    } else {
        skipping_ = true;
        line_pieces_.clear();
        line_piece_bytes_ = 0;
    }
    block_.clear();
}

std::optional<std::string> LinesFromEnd::line_from(std::string_view head)
{
    if (skipping_ || head.size() + line_piece_bytes_ > max_line_bytes_) {
        return std::nullopt;
    }
    std::string line;
    line.reserve(head.size() + line_piece_bytes_);
    line.append(head);
    // Pieces were pushed from the end backwards: with 2-byte blocks, cdefgh is kept as gh, ef, cd
    // and joined as cd, ef, gh.
    for (auto piece = line_pieces_.rbegin(); piece != line_pieces_.rend(); ++piece) {
        line.append(*piece);
    }
    return line;
}

std::optional<std::string> LinesFromEnd::previous_line()
{
    while (!done_) {
        const std::size_t boundary = block_.find_last_of("\r\n");
        if (boundary == std::string::npos) {
            keep_block_in_line();
            if (read_previous_block()) {
                continue;
            }
            done_ = true;
            // At the file's start the bytes kept are its first line; at the bytes allowed or after a failed read,
            // only the end of a line whose start was never read.
            if (unread_ != 0 || failed_) {
                return std::nullopt;
            }
            auto line = line_from({});
            if (!line || (at_file_end_ && line->empty())) {
                return std::nullopt;
            }
            return line;
        }
        // Copied out first: the head is a view into block_, which is cut and perhaps replaced
        // below.
        auto line = line_from(std::string_view(block_).substr(boundary + 1));
        const bool line_feed = block_[boundary] == '\n';
        block_.resize(boundary);
        // A line feed is one boundary with the carriage return just before it, which may be the previous block's
        // last byte.
        if (line_feed && (!block_.empty() || read_previous_block()) && block_.back() == '\r') {
            block_.pop_back();
        }
        line_pieces_.clear();
        line_piece_bytes_ = 0;
        skipping_ = false;
        // Only the first boundary found can be the file's final one: a followed by two line feeds
        // gives one empty line, then a.
        const bool after_final_boundary = at_file_end_ && line && line->empty();
        at_file_end_ = false;
        if (line && !after_final_boundary) {
            return line;
        }
    }
    return std::nullopt;
}

} // namespace velmora::core
