#include "sim/file_pieces.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::sim {

namespace {

// How much is asked for past what a file held, to see whether it grew.
constexpr std::size_t GROWTH_LOOK_BYTES = std::size_t {64} << 10U;

} // namespace

PiecesRead each_file_piece(int fd, std::size_t piece_bytes, std::size_t overlap_bytes,
                           std::chrono::steady_clock::time_point until,
                           const std::function<void(std::string_view piece)>& take)
{
    return each_file_piece(
        fd, piece_bytes, overlap_bytes, [until] { return std::chrono::steady_clock::now() >= until; }, take);
}

PiecesRead each_file_piece(int fd, std::size_t piece_bytes, std::size_t overlap_bytes,
                           const std::function<bool()>& stop, const std::function<void(std::string_view piece)>& take)
{
    std::string piece;
    off_t offset = 0;
    bool taken = false;
    while (true) {
        // Past a hole, what came before it is no part of what follows.
        const off_t data = lseek(fd, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // Nothing but a hole from here to the end.
            if (!taken) {
                take(std::string_view());
            }
            return PiecesRead::whole;
        }
        if (data > offset) {
            piece.clear();
            offset = data;
        }
        const std::size_t kept = piece.size() > overlap_bytes ? overlap_bytes : piece.size();
        piece.erase(0, piece.size() - kept);
        const std::size_t before = piece.size();
        // As much as the file holds now, up to a piece (a file that grows meanwhile is read on).
        struct stat status { };
        const std::size_t left = fstat(fd, &status) == 0 && status.st_size > offset
            ? static_cast<std::size_t>(status.st_size - offset)
            : GROWTH_LOOK_BYTES;
        const std::size_t wanted = std::min(piece_bytes, std::max(left, GROWTH_LOOK_BYTES));
        piece.resize(before + wanted);
        std::size_t got = 0;
        for (ssize_t n = 0; got < wanted && (n = pread(fd, piece.data() + before + got, wanted - got, offset)) > 0;) {
            got += static_cast<std::size_t>(n);
            offset += n;
        }
        piece.resize(before + got);
        if (got == 0 && taken) {
            return PiecesRead::whole;
        }
        take(piece);
        taken = true;
        if (got < wanted) {
            return PiecesRead::whole;
        }
        if (stop()) {
            return PiecesRead::cut_short;
        }
    }
}

} // namespace velmora::sim
