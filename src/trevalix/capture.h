#pragma once

// Reads RarAzuvuv's wph*.pdf whole, through one handle that survives the file's deletion, and answers the bytes
// only once two reads in a row are complete PDFs of the same size (at least 200 bytes, "%PDF-" first, "%%EOF"
// within the last 1024 bytes), within 2.0 s of the open. Each read takes at most one byte more than the spool
// accepts, so a larger file is given up at its first read and never held in memory whole; a stop asked by the
// watcher's owner ends the capture between two reads (or two pieces of one). A CaptureCandidate is one file's
// judgement, read once at a time, so that several are judged together (capture_judge.h). Lines name the file by
// its base name only.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/shared_file_read.h"
#include "trevalix/spool.h"

namespace velmora::trevalix {

inline constexpr double POLL_S = 0.005;
inline constexpr double CONFIRM_DELAY_S = 0.02;
inline constexpr double STABLE_TIMEOUT_S = 2.0;
inline constexpr std::size_t MIN_PDF_BYTES = 200;
// The largest file captured: what the spool takes.
inline constexpr std::size_t CAPTURE_MAX_BYTES = SPOOL_MAX_PDF_BYTES;

bool is_valid_pdf(std::string_view data);

// The clock and the pause of a capture; the steady clock and a real sleep by default.
struct CaptureTiming {
    std::function<double()> now{};
    std::function<void(double seconds)> sleep{};
};
CaptureTiming real_capture_timing();

// Whether the path leads to something other than a regular file (a pipe, a device, a socket, a folder), a link
// being followed: such a thing named like a scan is no scan. A path that leads to nothing (the file already
// deleted) or whose kind cannot be told is not one.
bool leads_to_a_non_file(const std::filesystem::path& path);

// One wph*.pdf under judgement: opened at its sighting through a handle that survives its deletion, then read
// once at a time, by whoever judges it, until it is confirmed complete or given up.
class CaptureCandidate {
public:
    // What a read has judged: nothing yet (read again at next_read()), or judged, with the content once confirmed.
    struct Outcome {
        bool judged = false;
        std::optional<std::string> data {};
    };

    // Opens the file at `now` (a failure is logged, and the first read judges the file given up).
    CaptureCandidate(const std::filesystem::path& path, double now);

    // One read at `now`: the content when it is a complete PDF of the same size as at the previous read; given up
    // when it cannot be read, is larger than CAPTURE_MAX_BYTES, is not confirmed within STABLE_TIMEOUT_S of the
    // opening or `stop` is requested. The handle is closed once judged.
    Outcome read_once(double now, const std::stop_token& stop);

    // When the next read is due: POLL_S after a read that is no whole PDF, CONFIRM_DELAY_S after one that is.
    double next_read() const { return next_read_; }

private:
    std::string name_;
    std::optional<platform::SharedReadFile> file_;
    double opened_at_;
    double deadline_;
    double next_read_;
    int attempts_ = 0;
    std::size_t last_size_ = 0;
    std::optional<std::size_t> last_valid_size_;
};

// The file's content once confirmed complete; nothing when it cannot be opened or read, is larger than
// CAPTURE_MAX_BYTES, is not confirmed within the budget or `stop` is requested first. One candidate read until
// judged, pausing through `timing` between two reads.
std::optional<std::string> capture_wph_pdf(const std::filesystem::path& path,
                                           const CaptureTiming& timing = real_capture_timing(),
                                           const std::stop_token& stop = {});

} // namespace velmora::trevalix
