// The folder resolution's inputs on Windows: the process environment, and a folder map in which every drive the
// system has is its own root and the known folders are the system's (SHGetKnownFolderPath), so that a Windows
// path resolves to itself, normalised. ProgramData defaults to the system's own.

#include "platform/folders.h"

#include "core/ascii.h"
#include "core/utf8_path.h"
#include "platform/win32/wide_text.h"

#include <cstdlib>

#include <windows.h>

namespace velmora::platform {
namespace {

std::shared_ptr<const FolderMap> system_folder_map()
{
    auto folders = std::make_shared<FolderMap>();
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if ((drives & (1UL << letter)) != 0) {
            const std::string drive {static_cast<char>('A' + letter), ':'};
            folders->drives.emplace(drive, core::path_from_utf8(drive + "\\"));
        }
    }
    for (const auto folder : {KnownFolder::Public, KnownFolder::LocalAppData, KnownFolder::ProgramData,
                              KnownFolder::ProgramFiles, KnownFolder::ProgramFilesX86}) {
        if (auto path = system_known_folder(folder)) {
            folders->known_folders.emplace(core::ascii_upper(known_folder_name(folder)), std::move(*path));
        }
    }
    return folders;
}

} // namespace

void set_process_environment(const std::string& name, const std::string& value)
{
    const std::wstring wide_name = win32::widen(name);
    const std::wstring wide_value = win32::widen(value);
    // The process's own block, which every program it starts inherits, and the C runtime's wide copy of it.
    SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
    _wputenv_s(wide_name.c_str(), wide_value.c_str());
}

EnvironmentLookup process_environment()
{
    return [](const std::string& name) -> std::optional<std::string> {
        const std::wstring wide_name = win32::widen(name);
        const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (size == 0) {
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
        }
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
        return win32::narrow(value);
    };
}

FolderInputs current_folder_inputs()
{
    auto folders = system_folder_map();
    const auto known = folders->known_folders.find(core::ascii_upper(known_folder_name(KnownFolder::ProgramData)));
    std::filesystem::path program_data
        = known != folders->known_folders.end() ? known->second : std::filesystem::path(L"C:\\ProgramData");
    return {.environment = process_environment(),
            .folder_map = std::move(folders),
            .default_program_data = std::move(program_data)};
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
    return map_windows_path(windows_path, *system_folder_map());
}

} // namespace velmora::platform
