#pragma once
// A file read a piece at a time, each piece with the end of the one before (so a text cut in two is seen whole), the
// holes of a sparse file skipped (they hold nothing but zeros: a sparse file of hundreds of megabytes is read at the
// speed of what it holds).
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace velmora::sim {

enum class PiecesRead { whole, cut_short };

// Hands each piece of the open file `fd` to `take`, from its start to its end, or until `until` has passed after a
// piece (then cut_short).
PiecesRead each_file_piece(int fd, std::size_t piece_bytes, std::size_t overlap_bytes,
                           std::chrono::steady_clock::time_point until,
                           const std::function<void(std::string_view piece)>& take);
// The same, until `stop()` says so after a piece.
PiecesRead each_file_piece(int fd, std::size_t piece_bytes, std::size_t overlap_bytes,
                           const std::function<bool()>& stop, const std::function<void(std::string_view piece)>& take);

} // namespace velmora::sim
