#pragma once

// A text file's lines read from the last to the first, a block at a time from the end, so that looking for the
// last line of some kind in a large log reads only the log's tail and keeps at most one line in memory. Each byte
// read is looked at once and copied at most twice (into its block, then into its line), however long the lines,
// and the bytes read can be capped so that a search gives up at a bound rather than read the whole file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regular_file.h"

namespace velmora::core {

class LinesFromEnd {
public:
    static constexpr std::size_t DEFAULT_BLOCK_BYTES = 64U * 1024U;
    static constexpr std::size_t DEFAULT_MAX_LINE_BYTES = 1024U * 1024U;

    // A file that cannot be opened (missing, a folder, unreadable) or is not a regular file (a pipe, a device: never
    // waited on) has no line. `block_bytes` is at least 1. At most `max_bytes_read` bytes of the file's end are
    // read: the lines that start before them are never given.
    explicit LinesFromEnd(const std::filesystem::path& path, std::size_t block_bytes = DEFAULT_BLOCK_BYTES,
                          std::size_t max_line_bytes = DEFAULT_MAX_LINE_BYTES,
                          std::uintmax_t max_bytes_read = UINTMAX_MAX);
    LinesFromEnd(const LinesFromEnd&) = delete;
    LinesFromEnd& operator=(const LinesFromEnd&) = delete;

    // The line before the one given last (the file's last line first), as raw bytes without its boundary, or
    // nothing once the first line was given, the bytes allowed were read or a read failed. Lines end at a line
    // feed, a carriage return or the pair of both (one boundary); an empty line between two boundaries is an empty
    // text and no line follows a final boundary. A line longer than the maximum is skipped whole: its bytes are
    // read but never kept.
    std::optional<std::string> previous_line();

    // The bytes read from the file so far.
    std::uintmax_t bytes_read() const { return bytes_read_; }

private:
    // Reads the block before the bytes read so far into `block_`; false at the file's start, at the bytes allowed,
    // or on a read failure (then `failed_`).
    bool read_previous_block();
    // The line made of `head` and the pieces kept after it, or nothing when it was too long.
    std::optional<std::string> line_from(std::string_view head);
    // Keeps the rest of the block as a piece of the line being read (the part before the line's later pieces).
    void keep_block_in_line();

    std::optional<RegularFileReader> file_;
    const std::size_t block_bytes_;
    const std::size_t max_line_bytes_;
    // Where reading stops: the file's start, or the first byte of the tail allowed.
    std::uintmax_t first_readable_ = 0;
    // Where the bytes read start in the file: everything before is still unread.
    std::uintmax_t unread_ = 0;
    // The start of the block read last, up to the end of the line to give next (its bytes after it were given).
    std::string block_;
    // The line's later pieces, read before `block_`, the last first; with their size.
    std::vector<std::string> line_pieces_;
    std::size_t line_piece_bytes_ = 0;
    std::uintmax_t bytes_read_ = 0;
    // Inside a line longer than the maximum, whose bytes are dropped until its start is found.
    bool skipping_ = false;
    bool at_file_end_ = true;
    bool failed_ = false;
    bool done_ = false;
};

} // namespace velmora::core
