#pragma once

// Where RarAzuvuv lives on this workstation, and the two version texts the per-counter reports carry.
//
// The folder: the folder of the running WPHARMA.EXE; else, among the WPHARMA folders holding WPHARMA.EXE at a
// drive root (plus the folder remembered from an earlier start), the one whose volatile files were modified
// last, ties going to the lower drive letter. The versions: WPHARMA.EXE's product version from its fixed version
// information, and the highest version of the counter program that Windows lists as installed; "unknown" when
// either cannot be read.
//
// Folders are Windows path texts ("C:\WPHARMA"), as the settings store them, never re-cased; on this machine they
// reach the disk through the simulated desk's drive mapping. Nothing here keeps state, logs or throws, except
// that a caller's freshness function may throw through `discover_wpharma_dir`.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders.h"
#include "platform/installed_versions.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "rarazuvuv/windows_paths.h"

namespace velmora::rarazuvuv {

// RarAzuvuv's executable: the file that makes a folder a RarAzuvuv folder, and the process looked for.
inline constexpr std::string_view WPHARMA_EXE = "WPHARMA.EXE";
// Name of a RarAzuvuv folder at a drive root.
inline constexpr std::string_view WPHARMA_FOLDER = "WPHARMA";
// The version text when a version cannot be read; it goes to the main server as it is.
inline constexpr std::string_view UNKNOWN_VERSION = "unknown";
// The display name under which the counter program is installed.
inline constexpr std::string_view VELMORA_DISPLAY_NAME = "Velmora";

// Seconds since 1970 (fractions included) of a folder's latest activity; higher is fresher, 0.0 nothing read.
using FreshnessFn = std::function<double(const std::string& folder)>;

// A running process as the probe sees it; either text is empty when the process list does not give it.
struct ProcessEntry {
    std::string name{};
    std::string exe_path{};
};

namespace detail {

// Files RarAzuvuv rewrites while it runs, in the order they are looked at.
inline constexpr std::array<std::string_view, 4> VOLATILE = {
    "integration.log", "zevevidaz.log", "zevevidaz.log.txt", "WPHARMA.INI"};

// The roots ("C:\") of the drive letters A to Z whose root exists as a directory, in letter order; no test of the
// drive type.
std::vector<std::string> _fixed_drive_roots(const platform::FolderMap& desk);
std::vector<std::string> _fixed_drive_roots();

// The folder of the first process named WPHARMA.EXE (whole name, any case) with an executable path whose folder
// holds WPHARMA.EXE; nothing when none does. Entries are taken in the given order.
std::optional<std::string> _running_wpharma_dir(const std::vector<ProcessEntry>& proc_iter,
                                                const platform::FolderMap& desk);
// The same over a process list (ascending process ids); the desk's processes and drives without arguments.
std::optional<std::string> _running_wpharma_dir(const platform::ProcessList& processes,
                                                const platform::FolderMap& desk);
std::optional<std::string> _running_wpharma_dir();

// "a.b.c.d" from the two halves of a fixed product version: the upper then lower 16 bits of each.
std::string _format_version(std::uint32_t ms, std::uint32_t ls);

// The order of installed versions (shared with the updater).
inline platform::VersionKey _vtuple(std::optional<std::string_view> value)
{
    return platform::version_key(value);
}

// The Uninstall entries of both Uninstall keys, native view first; the desk's registry without argument.
std::vector<platform::UninstallEntry> _iter_uninstall_entries(const platform::Registry& registry);
std::vector<platform::UninstallEntry> _iter_uninstall_entries();

} // namespace detail

// True when the folder holds a file named WPHARMA.EXE (any case, as on Windows).
bool folder_holds_wpharma(const std::string& folder, const platform::FolderMap& desk);

// The latest modification time among the volatile files of the folder; only when none gives a time, the latest
// among the regular files directly inside it. 0.0 when nothing can be read (a missing folder included).
double folder_freshness(const std::string& wdir, const platform::FolderMap& desk);
double folder_freshness(const std::string& wdir);

struct DiscoverOptions {
    // The folder remembered from an earlier start; nothing or empty: none.
    std::optional<std::string> cached{};
    // Folders ranked instead of the drive search, in their order, not tested for WPHARMA.EXE.
    std::optional<std::vector<std::string>> candidates{};
    // Replaces the process probe: nothing runs the probe, a non-empty folder is the answer at once, the empty
    // text says no instance runs.
    std::optional<std::string> running{};
    // Empty: folder_freshness on the desk below.
    FreshnessFn freshness{};
    // Where a running WPHARMA.EXE is looked for; null: the system's (platform::make_process_list).
    std::shared_ptr<const platform::ProcessList> processes{};
    // Drives and path mapping; null: the system's (platform::current_folder_map).
    std::shared_ptr<const platform::FolderMap> desk {};
};

// RarAzuvuv's active folder, or nothing when no folder qualifies:
//  1. the folder of a running WPHARMA.EXE, whatever else says;
//  2. otherwise the candidates ("<root>WPHARMA" of every drive root holding WPHARMA.EXE, when not given), plus
//     `cached` when it is not empty, not already a candidate (exact text) and holds WPHARMA.EXE, ranked by
//     freshness, highest first, ties keeping their order: the first one.
std::optional<std::string> discover_wpharma_dir(const DiscoverOptions& options = {});

// A file's fixed version information; nothing (or an exception) when it cannot be read.
using VersionGetter = std::function<std::optional<platform::FixedVersionInfo>(const std::string& exe_path)>;

// WPHARMA.EXE's product version in `wpharma_dir` ("7.20.3.1"); "unknown" for an empty folder text or any failure
// to read. `get_info` empty: the system's version resources (platform::make_version_resources).
std::string wpharma_version(const std::string& wpharma_dir, const VersionGetter& get_info = {});

struct InstalledVersionOptions {
    // Replaces the registry walk when given.
    std::optional<std::vector<platform::UninstallEntry>> entries{};
    std::string display_name = std::string(VELMORA_DISPLAY_NAME);
    // The registry walked when `entries` is not given; null: the system's (platform::make_registry).
    std::shared_ptr<const platform::Registry> registry{};
};

// The highest installed version of the counter program as its Uninstall entry stores it, or "unknown".
std::string installed_velmora_version(const InstalledVersionOptions& options = {});

} // namespace velmora::rarazuvuv
