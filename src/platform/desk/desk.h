#pragma once

// The simulated desk: one JSON file (named by VELMORA_SIM_DESK) that stands in for the Windows session on a
// machine without Windows. It describes the top-level windows with their controls, the running processes, the
// drive roots and known folders, and an image of the primary screen. The window, screen and process stand-ins
// read it afresh at every call, so a test or the demo changes the desk by rewriting the file.
//
// File layout (every key optional):
//   {
//     "windows": [                                  top-level windows in z-order, topmost first
//       {"handle": 4097, "title": "...", "class": "...", "pid": 1200,
//        "rect": [left, top, right, bottom],         screen pixels, right and bottom exclusive (GetWindowRect)
//        "visible": true,                            default true
//        "hung": false,                              default false: the window's thread answers no message
//        "children": [                               child controls; their own "children" nest further
//          {"handle": 4098, "control_id": 1001, "class": "Edit", "text": "...",
//           "visible": true, "readable": true, "children": [...]}]}],
//     "processes": [{"pid": 1200, "name": "WPHARMA.EXE", "image_path": "C:\\...\\WPHARMA.EXE"},
//                   {"pid": 4, "name": "System", "queryable": false}],
//     "drives": {"C:": "/some/folder", ...},
//     "known_folders": {"ProgramData": "...", "PUBLIC": "...", "LOCALAPPDATA": "...",
//                       "ProgramFiles": "...", "ProgramFiles(x86)": "..."},
//     "screen": {"image": "screen.png", "width": 1920, "height": 1080},
//     "scanner_bursts": [{"id": 1, "device": "\\\\?\\HID#VID_...", "text": "2900000000018\n"}]
//   }                                               what a barcode scanner types (platform/desk/desk_scanner.h)
// Relative paths (screen image, drive roots, known folders) are relative to the folder of the desk file.
// "readable": false stands for a control whose text cannot be read (an elevated RarAzuvuv under UIPI); the
// window's title and class stay readable. Later stand-ins read their own sections through `Desk::section`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "platform/file_signature.h"
#include "platform/folders.h"
#include "platform/window_types.h"

namespace velmora::platform {

// Name of the environment variable that names the desk file.
inline constexpr const char* SIM_DESK_VARIABLE = "VELMORA_SIM_DESK";

// A window or control handle; 0 is never a valid handle.
struct DeskControl {
    WindowHandle handle = 0;
    int control_id = 0;
    std::string class_name{};
    std::string text{};
    bool visible = true;
    bool readable = true;
    std::vector<DeskControl> children{};
};

struct DeskWindow {
    WindowHandle handle = 0;
    std::string title{};
    std::string class_name{};
    ProcessId pid = 0;
    ScreenRect rect{};
    bool visible = true;
    bool hung = false;
    std::vector<DeskControl> children{};
};

struct DeskProcess {
    ProcessId pid = 0;
    std::string name{};
    // Nothing when the process cannot be queried.
    std::optional<std::string> image_path{};
};

struct DeskScreen {
    // Absolute path of the PNG; empty when the desk names none.
    std::filesystem::path image{};
    // The screen size the desk states; nothing leaves it to the image's size.
    std::optional<int> width{};
    std::optional<int> height{};
};

// The desk's drives and known folders are the machine's folder map (platform/folders.h).
struct Desk : FolderMap {
    // The desk file this desk was read from; nothing when no desk is set.
    std::optional<std::filesystem::path> file{};
    std::vector<DeskWindow> windows{};
    std::vector<DeskProcess> processes{};
    DeskScreen screen{};
    // The whole file as parsed (null for an empty desk).
    nlohmann::json raw{};

    bool is_set() const { return file.has_value(); }
    // The raw value under `key`, or null when absent.
    nlohmann::json section(std::string_view key) const;
};

// Builds a desk from the parsed file; never throws. Entries that are not objects, and windows or controls
// without a positive integer handle, are left out. `desk_file` anchors relative paths.
Desk parse_desk(const nlohmann::json& document, const std::filesystem::path& desk_file);

// The desk file named by VELMORA_SIM_DESK, or nothing when the variable is unset or empty.
std::optional<std::filesystem::path> desk_path_from_environment();

// Hands out the current desk, re-parsing the file only when its bytes changed since the last call. The bytes
// are read again only when the file's status cannot vouch for them (platform/file_signature.h): a file that
// rests is looked at, not read, so that the stand-ins polled several times a second cost a `stat` each.
// Thread-safe. An unset, absent, unreadable or broken file gives an empty desk; nothing throws.
class DeskSource {
public:
    using PathProvider = std::function<std::optional<std::filesystem::path>()>;

    // Follows VELMORA_SIM_DESK, read again at each call.
    DeskSource();
    // `clock` (its wall time) dates the reads; the machine's clock when null.
    explicit DeskSource(PathProvider provider, std::shared_ptr<const core::Clock> clock = nullptr);

    // Never null.
    std::shared_ptr<const Desk> current() const;

    // How many times the file's bytes were read.
    int file_reads() const;

private:
    struct Cached {
        std::optional<std::filesystem::path> path {};
        // The file's status just before its bytes were read, and the wall time then.
        std::optional<FileStatus> status {};
        double read_wall_s = 0.0;
        std::optional<std::string> bytes {};
        std::shared_ptr<const Desk> desk {};
    };

    PathProvider provider_;
    std::shared_ptr<const core::Clock> clock_;
    mutable std::mutex mutex_;
    mutable Cached cached_ {};
    mutable int file_reads_ = 0;
};

} // namespace velmora::platform
