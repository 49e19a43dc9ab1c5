// The folder resolution's pure functions, the same on every system; the wrappers that read this system's inputs are
// each side's (platform/desk/desk_folders.cpp, platform/win32/win32_folders.cpp).

#include "platform/folders.h"

#include "core/ascii.h"
#include "core/utf8_path.h"

#include <vector>

namespace velmora::platform {

namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// "C:", "C:\..." or "C:/...": a drive letter, a colon, then nothing or a separator.
bool is_windows_absolute(std::string_view text)
{
    const bool letter = !text.empty() && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    return letter && text.size() >= 2 && text[1] == ':' && (text.size() == 2 || is_separator(text[2]));
}

// A non-empty variable, tried as spelt and then in upper case (Windows names are case-insensitive).
std::optional<std::string> variable(const EnvironmentLookup& environment, std::string_view name)
{
    if (!environment) {
        return std::nullopt;
    }
    for (const std::string& spelling : {std::string(name), core::ascii_upper(name)}) {
        if (auto value = environment(spelling); value && !value->empty()) {
            return value;
        }
    }
    return std::nullopt;
}

// A folder named by the environment: a Windows path goes through the folder map's drives.
std::optional<std::filesystem::path> local_folder(const std::string& value,
                                                  const std::shared_ptr<const FolderMap>& folders)
{
    if (!is_windows_absolute(value)) {
        return core::path_from_utf8(value);
    }
    return map_windows_path(value, folders ? *folders : FolderMap {});
}

std::optional<std::filesystem::path> mapped_known_folder(const std::shared_ptr<const FolderMap>& folders,
                                                         KnownFolder folder)
{
    if (!folders) {
        return std::nullopt;
    }
    const auto it = folders->known_folders.find(core::ascii_upper(known_folder_name(folder)));
    return it == folders->known_folders.end() ? std::nullopt : std::optional(it->second);
}

} // namespace

std::string_view known_folder_name(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::Public:
        return "PUBLIC";
    case KnownFolder::LocalAppData:
        return "LOCALAPPDATA";
    case KnownFolder::ProgramData:
        return "ProgramData";
    case KnownFolder::ProgramFiles:
        return "ProgramFiles";
    case KnownFolder::ProgramFilesX86:
        return "ProgramFiles(x86)";
    }
    return {};
}

std::filesystem::path data_dir(const FolderInputs& inputs)
{
    std::optional<std::filesystem::path> program_data;
    if (const auto value = variable(inputs.environment, known_folder_name(KnownFolder::ProgramData))) {
        program_data = local_folder(*value, inputs.folder_map);
    }
    if (!program_data) {
        program_data = mapped_known_folder(inputs.folder_map, KnownFolder::ProgramData);
    }
    return program_data.value_or(inputs.default_program_data) / core::path_from_utf8(DATA_FOLDER_NAME);
}

std::optional<std::filesystem::path> known_folder(KnownFolder folder, const FolderInputs& inputs)
{
    if (auto mapped = mapped_known_folder(inputs.folder_map, folder)) {
        return mapped;
    }
    if (const auto value = variable(inputs.environment, known_folder_name(folder))) {
        return local_folder(*value, inputs.folder_map);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> map_windows_path(std::string_view windows_path, const FolderMap& folders)
{
    if (!is_windows_absolute(windows_path)) {
        return core::path_from_utf8(windows_path);
    }
    const auto root = folders.drives.find(core::ascii_upper(windows_path.substr(0, 2)));
    if (root == folders.drives.end()) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = windows_path.substr(2);
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end])) {
            ++end;
        }
        const std::string_view part = rest.substr(0, end);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
    }
    std::filesystem::path local = root->second;
    for (const auto part : parts) {
        local /= core::path_from_utf8(part);
    }
    return local;
}

std::shared_ptr<const FolderMap> current_folder_map()
{
    auto folders = current_folder_inputs().folder_map;
    return folders ? folders : std::make_shared<const FolderMap>();
}

} // namespace velmora::platform
