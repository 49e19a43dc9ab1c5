#pragma once

// A text file's lines read from the last to the first, a block at a time from the end, so that looking for the
// last line of some kind in a large log reads only the log's tail and keeps at most one line in memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/regular_file.h"

namespace velmora::core {

class LinesFromEnd {
public:
    static constexpr std::size_t DEFAULT_BLOCK_BYTES = 64U * 1024U;
    static constexpr std::size_t DEFAULT_MAX_LINE_BYTES = 1024U * 1024U;

    // A file that cannot be opened (missing, a folder, unreadable) or is not a regular file (a pipe, a device: never
    // waited on) has no line. `block_bytes` is at least 1.
    explicit LinesFromEnd(const std::filesystem::path& path, std::size_t block_bytes = DEFAULT_BLOCK_BYTES,
                          std::size_t max_line_bytes = DEFAULT_MAX_LINE_BYTES);
    LinesFromEnd(const LinesFromEnd&) = delete;
    LinesFromEnd& operator=(const LinesFromEnd&) = delete;

    // The line before the one given last (the file's last line first), as raw bytes without its boundary, or
    // nothing once the first line was given or a read failed. Lines end at a line feed, a carriage return or the
    // pair of both (one boundary); an empty line between two boundaries is an empty text and no line follows a
    // final boundary. A line longer than the maximum is skipped whole: its bytes are read but never kept.
    std::optional<std::string> previous_line();

    // The bytes read from the file so far.
    std::uintmax_t bytes_read() const { return bytes_read_; }

private:
    // Reads the block before the bytes held; false at the file's start or on a read failure.
    bool read_previous_block();

    std::optional<RegularFileReader> file_;
    const std::size_t block_bytes_;
    const std::size_t max_line_bytes_;
    // Where the bytes held start in the file: everything before is still unread.
    std::uintmax_t unread_ = 0;
    // The bytes from `unread_` up to the end of the line to give next.
    std::string held_;
    std::uintmax_t bytes_read_ = 0;
    // Inside a line longer than the maximum, whose bytes are dropped until its start is found.
    bool skipping_ = false;
    bool at_file_end_ = true;
    bool done_ = false;
};

} // namespace velmora::core
