#include "counter/logwatch/scan_log_location.h"

#include "core/log.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "platform/folders.h"

namespace velmora::counter {
namespace {

// Joins a file name to a Windows folder the way Windows path joining does: no second separator after one
// already there, none after a bare drive ("C:").
std::string join_windows(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    const bool bare_drive = folder.size() == 2 && folder[1] == ':';
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/' && !bare_drive) {
        joined += '\\';
    }
    joined += name;
    return joined;
}

} // namespace

std::string wpharma_dir_setting(const nlohmann::json& station_settings)
{
    if (!station_settings.is_object()) {
        return {};
    }
    const auto it = station_settings.find("wpharma_dir");
    if (it == station_settings.end() || !it->is_string()) {
        return {};
    }
    return core::qt_trimmed_utf8(it->get_ref<const std::string&>());
}

std::vector<std::string> zevevidaz_candidates(std::string_view wpharma_dir)
{
    const std::string folder = core::qt_trimmed_utf8(wpharma_dir);
    std::vector<std::string> candidates;
    if (!folder.empty()) {
        candidates.push_back(join_windows(folder, ZEVEVIDAZ_FILE_NAME));
        candidates.push_back(join_windows(folder, ZEVEVIDAZ_TXT_FILE_NAME));
    }
    for (const char drive : ZEVEVIDAZ_DRIVES) {
        const std::string drive_folder = std::string(1, drive) + ":\\WPHARMA";
        candidates.push_back(join_windows(drive_folder, ZEVEVIDAZ_FILE_NAME));
        candidates.push_back(join_windows(drive_folder, ZEVEVIDAZ_TXT_FILE_NAME));
    }
    return candidates;
}

std::string zevevidaz_fallback(std::string_view wpharma_dir)
{
    const std::string folder = core::qt_trimmed_utf8(wpharma_dir);
    return join_windows(folder.empty() ? ZEVEVIDAZ_DEFAULT_FOLDER : std::string_view(folder), ZEVEVIDAZ_FILE_NAME);
}

ZevevidazChoice choose_zevevidaz_path(std::string_view wpharma_dir,
    const std::function<bool(const std::string& windows_path)>& exists)
{
    for (auto& candidate : zevevidaz_candidates(wpharma_dir)) {
        if (exists && exists(candidate)) {
            return {std::move(candidate), true};
        }
    }
    return {zevevidaz_fallback(wpharma_dir), false};
}

WindowsPathResolver current_windows_path_resolver()
{
    return [](std::string_view windows_path) { return platform::map_windows_path(windows_path); };
}

ZevevidazLocation discover_zevevidaz_path(std::string_view wpharma_dir, const WindowsPathResolver& resolve)
{
    const auto local = [&resolve](const std::string& windows_path) -> std::optional<std::filesystem::path> {
        try {
            return resolve ? resolve(windows_path) : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    };
    const auto exists_on_disk = [&local](const std::string& windows_path) {
        const auto path = local(windows_path);
        std::error_code ec;
        return path && std::filesystem::exists(*path, ec);
    };

    ZevevidazChoice choice = choose_zevevidaz_path(wpharma_dir, exists_on_disk);
    if (!choice.exists) {
        core::logger("velmora")->warn(
            "[ZEVEVIDAZ] Aucun zevevidaz.log existant — surveillance de {} (sera lu dès sa création par RarAzuvuv)",
            choice.path);
    }
    ZevevidazLocation location;
    location.local_path = local(choice.path).value_or(core::path_from_utf8(choice.path));
    location.windows_path = std::move(choice.path);
    location.exists = choice.exists;
    return location;
}

} // namespace velmora::counter
