// The folder resolution's inputs on this machine: the process environment, the current simulated desk's folder
// map, and the user's generic data folder standing for ProgramData.

#include "platform/desk/desk.h"
#include "platform/folders.h"
#include "platform/qt/standard_folders.h"

#include <cstdlib>

namespace velmora::platform {

EnvironmentLookup process_environment()
{
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    };
}

void set_process_environment(const std::string& name, const std::string& value)
{
    ::setenv(name.c_str(), value.c_str(), 1);
}

FolderInputs current_folder_inputs()
{
    auto desk = DeskSource().current();
    return {.environment = process_environment(),
            .folder_map = desk->is_set() ? std::move(desk) : nullptr,
            .default_program_data = generic_data_folder()};
}

std::filesystem::path data_dir()
{
    return data_dir(current_folder_inputs());
}

std::optional<std::filesystem::path> known_folder(KnownFolder folder)
{
    return known_folder(folder, current_folder_inputs());
}

std::optional<std::filesystem::path> map_windows_path(std::string_view windows_path)
{
    return map_windows_path(windows_path, *DeskSource().current());
}

} // namespace velmora::platform
