#pragma once

// Where RarAzuvuv writes its PharmaML telecom logs: the TELECOM folder of the installation in use, or its per-user
// VirtualStore copy when Windows redirected RarAzuvuv's writes there.
//
// Folders are Windows path texts ("C:\WPHARMA") as RarAzuvuv, the registry and the settings hold them; on this
// machine they reach the disk through the simulated desk's drive mapping. The answer is the folder on this
// machine, ready to be listed. Nothing here keeps state, logs or writes.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/registry.h"
#include "rarazuvuv/lgo_probe.h"

namespace velmora::rarazuvuv {

// The sources the search reads; each empty member takes the system's own (on this machine, the desk's).
struct TelecomSearchHooks {
    // Drives, known folders and files; null: the system's (platform::current_folder_map).
    std::shared_ptr<const platform::FolderMap> desk {};
    // The folder of the running WPHARMA.EXE, or nothing; empty: the installation probe on the desk's processes.
    std::function<std::optional<std::string>()> running_dir{};
    // The drive roots ("C:\") in letter order; empty: the installation probe's.
    std::function<std::vector<std::string>()> drive_roots{};
    // Empty: the installation probe's folder_freshness on the desk.
    FreshnessFn freshness{};
    // The installation folders App Paths registers; empty: detail::_registered_dirs over `registry`.
    std::function<std::vector<std::string>()> registered_dirs{};
    // The registry App Paths is read from; null: the desk's registry.
    std::shared_ptr<const platform::Registry> registry{};
    // LOCALAPPDATA (VirtualStore) and the variables of App Paths values; empty: the process environment.
    platform::EnvironmentLookup environment{};
};

// The TELECOM folder to read, or nothing:
//  1. `override`, when it names an existing folder, as it is;
//  2. when RarAzuvuv runs, the TELECOM folder of its folder if that exists, else nothing: a running instance
//     decides alone;
//  3. otherwise, among the registered folders, then "WPHARMA", "RarAzuvuv", "Program Files\RarAzuvuv" and
//     "Program Files (x86)\RarAzuvuv" under every drive root, then `configured_root`, those holding WPHARMA.EXE
//     whose TELECOM folder exists: the TELECOM folder of the freshest, the first among equals.
std::optional<std::filesystem::path> find_telecom(const std::optional<std::string>& configured_root = std::nullopt,
                                                  const std::optional<std::string>& override = std::nullopt,
                                                  const TelecomSearchHooks& hooks = {});

namespace detail {

// The TELECOM folder of one installation folder (it need not exist): "TELECOM" inside `root`; when that is no
// folder and `root` is named "programme", "bin" or "program" (any case), "TELECOM" beside it. Its VirtualStore
// copy under LOCALAPPDATA replaces it when the copy holds pml.log (a drive-letter path only, the letter dropped).
std::string _telecom(const std::string& root, const platform::FolderMap& desk,
                     const platform::EnvironmentLookup& environment);

// The folders of the WPHARMA.EXE that App Paths registers: HKEY_CURRENT_USER then HKEY_LOCAL_MACHINE, each in the
// 32-bit then the 64-bit view; the default value, its surrounding double quotes removed and its variables
// expanded, gives the folder holding it. A key or value that cannot be read, or is not text, gives nothing.
std::vector<std::string> _registered_dirs(const platform::Registry& registry,
                                          const platform::EnvironmentLookup& environment);

} // namespace detail

} // namespace velmora::rarazuvuv
