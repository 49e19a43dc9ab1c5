#pragma once

// The program's data folder, the Windows known folders and fixed Windows paths, resolved on this machine.
// Each answer is a pure function of its inputs (environment, folder map, default folder); the wrappers without
// arguments read the real environment and this machine's folder map (the current simulated desk's).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/known_folder.h"

namespace velmora::platform {

// Name of the program's folder under ProgramData.
inline constexpr const char* DATA_FOLDER_NAME = "Velmora";


// The value of an environment variable, or nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Where Windows drives and known folders lie on this machine. The simulated desk is one (platform/desk/desk.h).
struct FolderMap {
    // Keyed by upper-case drive ("C:").
    std::map<std::string, std::filesystem::path> drives{};
    // Keyed by the folder's name in upper case ("PROGRAMDATA", "PROGRAMFILES(X86)").
    std::map<std::string, std::filesystem::path> known_folders{};
};

struct FolderInputs {
    // Empty: no variable is set.
    EnvironmentLookup environment{};
    // Null: no folder map (no desk is set).
    std::shared_ptr<const FolderMap> folder_map{};
    // ProgramData when neither the environment nor the desk names it.
    std::filesystem::path default_program_data{};
};

// Name of the known folder as the environment and the desk spell it: "PUBLIC", "LOCALAPPDATA",
// "ProgramData", "ProgramFiles", "ProgramFiles(x86)".
std::string_view known_folder_name(KnownFolder folder);

// "Velmora" under, in order: the environment's ProgramData (or PROGRAMDATA), the folder map's known folder
// "ProgramData", `default_program_data`. An empty variable counts as unset; a Windows path in a variable is
// mapped through the map's drives and skipped when its drive is not mapped.
std::filesystem::path data_dir(const FolderInputs& inputs);

// The known folder from the folder map when it names it, else from the environment variable of the same name
// (also in upper case); nothing when neither gives it.
std::optional<std::filesystem::path> known_folder(KnownFolder folder, const FolderInputs& inputs);

// A Windows absolute path ("C:\ProgramData\Velmora\x.json", drive letter in any case, "\" or "/") as a path
// on this machine under the map's root of that drive; ".." never climbs above the drive root. Nothing when
// the drive is not mapped. Any other text is returned as it is.
std::optional<std::filesystem::path> map_windows_path(std::string_view windows_path, const FolderMap& folders);

// The real inputs: the process environment, this system's folder map and its ProgramData. On Windows, every drive
// the system has is its own root and the known folders are the system's, so a Windows path maps to itself; here,
// the current simulated desk's folders (null when none is set) and the user's generic data folder.
FolderInputs current_folder_inputs();
EnvironmentLookup process_environment();
// Sets an environment variable, both UTF-8, for this process and the programs it starts. On Windows through the
// wide API: the C runtime's narrow one (qputenv's) reads the bytes in the ANSI code page, so an accented folder
// would reach a child program as another name.
void set_process_environment(const std::string& name, const std::string& value);
std::filesystem::path data_dir();
std::optional<std::filesystem::path> known_folder(KnownFolder folder);
std::optional<std::filesystem::path> map_windows_path(std::string_view windows_path);
// The folder map of current_folder_inputs(); an empty map when there is none.
std::shared_ptr<const FolderMap> current_folder_map();

} // namespace velmora::platform
