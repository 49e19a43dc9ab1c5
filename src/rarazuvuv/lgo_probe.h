#pragma once

// Where RarAzuvuv lives on this workstation: the folder of the running WPHARMA.EXE, else the freshest of the
// WPHARMA folders at the root of the fixed drives (and the folder remembered from an earlier start).
// Folders are Windows path texts ("C:\WPHARMA"), as the settings store them; they are resolved on this machine
// through the desk's drive mapping. Nothing here throws.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desk.h"
#include "platform/processes.h"

namespace velmora::rarazuvuv {

inline constexpr std::string_view WPHARMA_EXE = "WPHARMA.EXE";
inline constexpr std::string_view WPHARMA_FOLDER = "WPHARMA";

// Files RarAzuvuv rewrites while it runs: their modification time tells a live folder from a stale copy.
inline constexpr std::string_view VOLATILE_FILES[] = {
    "integration.log", "zevevidaz.log", "zevevidaz.log.txt", "WPHARMA.INI"};

// Seconds since 1970 that rank a folder; higher is fresher.
using FreshnessFn = std::function<double(const std::string& folder)>;
// Full image path of a running WPHARMA.EXE, or nothing when none runs (or it cannot be queried).
using RunningExeFn = std::function<std::optional<std::string>()>;

struct DiscoverOptions {
    // The folder remembered from an earlier start; nothing or empty: none.
    std::optional<std::string> cached{};
    // Folders to rank instead of "<drive>\WPHARMA" on every drive; nothing: the drives of the desk.
    std::optional<std::vector<std::string>> candidates{};
    // Empty: the process list below is asked.
    RunningExeFn running{};
    // Empty: folder_freshness on the desk below.
    FreshnessFn freshness{};
    // Where a running WPHARMA.EXE is looked for; null: the desk's process list.
    std::shared_ptr<const platform::ProcessList> processes{};
    // Drives and path mapping; null: the current simulated desk.
    std::shared_ptr<const platform::Desk> desk{};
};

// The folder part of a Windows (or local) file path: everything before its last "\" or "/"; empty when it
// holds neither.
std::string parent_folder_text(std::string_view file_path);

// True when the folder (a Windows path text or a local path) holds a file named WPHARMA.EXE, in any case.
bool folder_holds_wpharma(const std::string& folder, const platform::Desk& desk);

// The newest modification time (seconds since 1970) of the volatile files in the folder, else of any file at
// its root; 0.0 when there is none or the folder cannot be read.
double folder_freshness(const std::string& folder, const platform::Desk& desk);
double folder_freshness(const std::string& folder);

// The image path of the first running process named WPHARMA.EXE (any case) whose path can be read.
std::optional<std::string> running_wpharma_exe(const platform::ProcessList& processes);

// RarAzuvuv's active folder, or nothing when no folder qualifies:
//  1. the folder of a running WPHARMA.EXE, whatever `cached` says;
//  2. otherwise the candidates ("<drive>\WPHARMA" of every drive holding WPHARMA.EXE, when not given), plus
//     `cached` when it is not empty, not already a candidate and holds WPHARMA.EXE, ranked by freshness,
//     highest first (ties keep their order): the first one;
//  3. nothing when there is no candidate.
std::optional<std::string> discover_wpharma_dir(const DiscoverOptions& options = {});

} // namespace velmora::rarazuvuv
