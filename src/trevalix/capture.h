#pragma once

// Reads RarAzuvuv's wph*.pdf whole, through one handle that survives the file's deletion, and answers the bytes
// only once two reads in a row are complete PDFs of the same size (at least 200 bytes, "%PDF-" first, "%%EOF"
// within the last 1024 bytes), within 2.0 s of the open. Lines name the file by its base name only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::trevalix {

inline constexpr double POLL_S = 0.005;
inline constexpr double CONFIRM_DELAY_S = 0.02;
inline constexpr double STABLE_TIMEOUT_S = 2.0;
inline constexpr std::size_t MIN_PDF_BYTES = 200;

bool is_valid_pdf(std::string_view data);

// The clock and the pause of a capture; the steady clock and a real sleep by default.
struct CaptureTiming {
    std::function<double()> now{};
    std::function<void(double seconds)> sleep{};
};
CaptureTiming real_capture_timing();

// The file's content once confirmed complete; nothing when it cannot be opened or read, or is not confirmed
// within the budget.
std::optional<std::string> capture_wph_pdf(const std::filesystem::path& path,
                                           const CaptureTiming& timing = real_capture_timing());

// Diagnostics only: writes `data` to "scan_rarazuvuv_<local stamp>.pdf" in `scans_dir`; its path.
std::filesystem::path save_capture(std::string_view data, const std::filesystem::path& scans_dir);

} // namespace velmora::trevalix
