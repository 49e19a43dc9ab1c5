#pragma once

// Where RarAzuvuv writes its scan log "zevevidaz.log": the file the basket watcher follows. RarAzuvuv may run
// from any drive, so the path is chosen once at start among its remembered installation folder and the folder
// WPHARMA of drives C: to H:, and kept for the whole run.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::counter {

inline constexpr std::string_view ZEVEVIDAZ_FILE_NAME = "zevevidaz.log";
inline constexpr std::string_view ZEVEVIDAZ_TXT_FILE_NAME = "zevevidaz.log.txt";
// Drives whose folder WPHARMA is searched, in this order.
inline constexpr std::string_view ZEVEVIDAZ_DRIVES = "CDEFGH";
inline constexpr std::string_view ZEVEVIDAZ_DEFAULT_FOLDER = "C:\\WPHARMA";

// RarAzuvuv's installation folder from the station settings (key "wpharma_dir"), trimmed; the empty text when
// absent, null or not a text.
std::string wpharma_dir_setting(const nlohmann::json& station_settings);

// The Windows paths to try, in order: the two file names in `wpharma_dir` (when not empty), then the two file
// names in the folder WPHARMA of each drive. At most 14.
std::vector<std::string> zevevidaz_candidates(std::string_view wpharma_dir);

// The path watched when no candidate exists: "zevevidaz.log" in `wpharma_dir`, or in C:\WPHARMA when empty.
std::string zevevidaz_fallback(std::string_view wpharma_dir);

struct ZevevidazChoice {
    // Windows path, as logged and reported.
    std::string path{};
    bool exists = false;
};

// The first candidate for which `exists` answers true, else the fallback with exists false.
ZevevidazChoice choose_zevevidaz_path(std::string_view wpharma_dir,
    const std::function<bool(const std::string& windows_path)>& exists);

// Maps a Windows path to a path of this machine; nothing when it cannot be reached (drive not mapped).
using WindowsPathResolver = std::function<std::optional<std::filesystem::path>(std::string_view windows_path)>;

// The resolver of the running program: the drives of the current simulated desk.
WindowsPathResolver current_windows_path_resolver();

struct ZevevidazLocation {
    // The Windows path chosen (the text of the start-up log line and the installation report).
    std::string windows_path{};
    // Where to watch on this machine; the Windows text itself when its drive is not mapped.
    std::filesystem::path local_path{};
    bool exists = false;
};

// Chooses the scan log to watch for this run. A candidate exists when it resolves to something on disk. When none
// exists, logs the WARNING "[ZEVEVIDAZ] Aucun zevevidaz.log existant — ..." naming the fallback. Never throws.
ZevevidazLocation discover_zevevidaz_path(std::string_view wpharma_dir, const WindowsPathResolver& resolve);

} // namespace velmora::counter
