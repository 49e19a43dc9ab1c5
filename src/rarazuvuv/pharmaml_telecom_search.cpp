#include "rarazuvuv/pharmaml_telecom_search.h"

#include <QString>
#include <array>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "core/ascii.h"
#include "core/utf8_path.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "rarazuvuv/windows_paths.h"

namespace velmora::rarazuvuv {
namespace pml_search_impl {

namespace fs = std::filesystem;

constexpr std::string_view TELECOM_FOLDER = "TELECOM";
constexpr std::string_view TELECOM_LOG = "pml.log";
constexpr std::string_view APP_PATHS_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WPHARMA.EXE";

// The installation folders looked for under every drive root, in this order.
constexpr std::array<std::string_view, 4> DRIVE_FOLDERS = {
    "WPHARMA", "RarAzuvuv", "Program Files\\RarAzuvuv", "Program Files (x86)\\RarAzuvuv"};

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

bool is_folder(const std::string& folder, const platform::FolderMap& desk)
{
    if (folder.empty()) {
        return false;
    }
    const auto local = platform::map_windows_path(folder, desk);
    std::error_code error;
    return local && fs::is_directory(*local, error);
}

// True when the folder holds a regular file of that name, in any case (as on Windows).
bool holds_file(const fs::path& folder, std::string_view name)
{
    const std::string wanted = core::ascii_lower(name);
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code entry_error;
        if (core::ascii_lower(core::utf8_of_path(it->path().filename())) == wanted
            && it->is_regular_file(entry_error)) {
            return true;
        }
    }
    return false;
}

std::string without_trailing_separators(std::string text)
{
    while (text.size() > 1 && is_separator(text.back()) && !(text.size() == 3 && text[1] == ':')) {
        text.pop_back();
    }
    return text;
}

std::string last_component(const std::string& folder)
{
    const std::string trimmed = without_trailing_separators(folder);
    const auto cut = trimmed.find_last_of("\\/");
    return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

bool has_drive_letter(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':'
        && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The VirtualStore copy of a drive-letter path ("C:\Program Files\X" gives <LOCALAPPDATA>\VirtualStore\Program
// Files\X), as a folder of this machine; nothing without LOCALAPPDATA or a drive letter.
std::optional<fs::path> virtual_store_copy(const std::string& candidate, const platform::FolderMap& desk,
                                           const platform::EnvironmentLookup& environment)
{
    if (!has_drive_letter(candidate)) {
        return std::nullopt;
    }
    const platform::FolderInputs inputs {.environment = environment,
                                         .folder_map = std::make_shared<const platform::FolderMap>(desk),
                                         .default_program_data = {}};
    auto copy = platform::known_folder(platform::KnownFolder::LocalAppData, inputs);
    if (!copy || copy->empty()) {
        return std::nullopt;
    }
    *copy /= "VirtualStore";
    std::string_view rest = std::string_view(candidate).substr(2);
    while (!rest.empty()) {
        const auto cut = rest.find_first_of("\\/");
        const std::string_view part = rest.substr(0, cut);
        if (!part.empty()) {
            *copy /= core::path_from_utf8(part);
        }
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    return copy;
}

std::shared_ptr<const platform::FolderMap> desk_of(const TelecomSearchHooks& hooks)
{
    return hooks.desk ? hooks.desk : platform::current_folder_map();
}

platform::EnvironmentLookup environment_of(const TelecomSearchHooks& hooks)
{
    return hooks.environment ? hooks.environment : platform::process_environment();
}

std::optional<std::string> running_dir(const TelecomSearchHooks& hooks, const platform::FolderMap& desk)
{
    if (hooks.running_dir) {
        return hooks.running_dir();
    }
    return detail::_running_wpharma_dir(*platform::make_process_list(), desk);
}

std::vector<std::string> registered_dirs(const TelecomSearchHooks& hooks, const platform::EnvironmentLookup& env)
{
    if (hooks.registered_dirs) {
        return hooks.registered_dirs();
    }
    if (hooks.registry) {
        return detail::_registered_dirs(*hooks.registry, env);
    }
    return detail::_registered_dirs(*platform::make_registry(), env);
}

std::optional<fs::path> local(const std::string& folder, const platform::FolderMap& desk)
{
    return platform::map_windows_path(folder, desk);
}

} // namespace pml_search_impl

namespace detail {

std::string _telecom(const std::string& root, const platform::FolderMap& desk,
                     const platform::EnvironmentLookup& environment)
{
    using namespace pml_search_impl;
    std::string candidate = join_windows_path(root, TELECOM_FOLDER);
    if (!is_folder(candidate, desk)) {
        const QString name = QString::fromStdString(last_component(root)).toCaseFolded();
        if (name == u"programme" || name == u"bin" || name == u"program") {
            candidate = join_windows_path(parent_folder_text(without_trailing_separators(root)), TELECOM_FOLDER);
        }
    }
    if (const auto copy = virtual_store_copy(candidate, desk, environment); copy && holds_file(*copy, TELECOM_LOG)) {
        return core::utf8_of_path(*copy);
    }
    return candidate;
}

std::vector<std::string> _registered_dirs(const platform::Registry& registry,
                                          const platform::EnvironmentLookup& environment)
{
    using platform::RegistryHive;
    using platform::RegistryView;
    std::vector<std::string> folders;
    for (const auto hive : {RegistryHive::current_user, RegistryHive::local_machine}) {
        for (const auto view : {RegistryView::view_32, RegistryView::view_64}) {
            const auto value = registry.value(hive, view, pml_search_impl::APP_PATHS_KEY, "");
            const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
            if (text == nullptr) {
                continue;
            }
            std::string_view unquoted(*text);
            while (!unquoted.empty() && unquoted.front() == '"') {
                unquoted.remove_prefix(1);
            }
            while (!unquoted.empty() && unquoted.back() == '"') {
                unquoted.remove_suffix(1);
            }
            folders.push_back(parent_folder_text(expand_environment_variables(unquoted, environment)));
        }
    }
    return folders;
}

} // namespace detail

std::optional<std::filesystem::path> find_telecom(const std::optional<std::string>& configured_root,
                                                  const std::optional<std::string>& override,
                                                  const TelecomSearchHooks& hooks)
{
    using namespace pml_search_impl;
    const auto desk = desk_of(hooks);
    const auto environment = environment_of(hooks);

    if (override && is_folder(*override, *desk)) {
        return local(*override, *desk);
    }

    if (const auto running = running_dir(hooks, *desk)) {
        const std::string telecom = detail::_telecom(*running, *desk, environment);
        return is_folder(telecom, *desk) ? local(telecom, *desk) : std::nullopt;
    }

    std::vector<std::string> candidates = registered_dirs(hooks, environment);
    const auto roots = hooks.drive_roots ? hooks.drive_roots() : detail::_fixed_drive_roots(*desk);
    for (const auto& root : roots) {
        for (const auto folder : DRIVE_FOLDERS) {
            candidates.push_back(join_windows_path(root, folder));
        }
    }
    if (configured_root && !configured_root->empty()) {
        candidates.push_back(*configured_root);
    }

    const FreshnessFn freshness = hooks.freshness
        ? hooks.freshness
        : FreshnessFn([&desk](const std::string& folder) { return folder_freshness(folder, *desk); });
    std::optional<std::string> best;
    double best_score = 0.0;
    for (const auto& candidate : candidates) {
        if (!folder_holds_wpharma(candidate, *desk)) {
            continue;
        }
        std::string telecom = detail::_telecom(candidate, *desk, environment);
        if (!is_folder(telecom, *desk)) {
            continue;
        }
        const double score = freshness(candidate);
        if (!best || score > best_score) {
            best = std::move(telecom);
            best_score = score;
        }
    }
    return best ? local(*best, *desk) : std::nullopt;
}

} // namespace velmora::rarazuvuv
