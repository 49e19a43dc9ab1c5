#pragma once

// Reads RarAzuvuv's wph*.pdf whole, through one handle that survives the file's deletion, and answers the bytes
// only once two reads in a row are complete PDFs of the same size (at least 200 bytes, "%PDF-" first, "%%EOF"
// within the last 1024 bytes), within 2.0 s of the open. Each read takes at most one byte more than the spool
// accepts, so a larger file is given up at its first read and never held in memory whole; a stop asked by the
// watcher's owner ends the capture between two reads (or two pieces of one). Lines name the file by its base
// name only.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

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

// The file's content once confirmed complete; nothing when it cannot be opened or read, is larger than
// CAPTURE_MAX_BYTES, is not confirmed within the budget or `stop` is requested first.
std::optional<std::string> capture_wph_pdf(const std::filesystem::path& path,
                                           const CaptureTiming& timing = real_capture_timing(),
                                           const std::stop_token& stop = {});

} // namespace velmora::trevalix
