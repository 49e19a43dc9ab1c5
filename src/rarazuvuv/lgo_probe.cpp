#include "rarazuvuv/lgo_probe.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/ascii.h"
#include "core/utf8_path.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "platform/registry.h"

namespace velmora::rarazuvuv {
namespace {

namespace fs = std::filesystem;

// The folder on this machine; nothing for an empty text or an unmapped drive.
std::optional<fs::path> local_folder(const std::string& folder, const platform::FolderMap& desk)
{
    if (folder.empty()) {
        return std::nullopt;
    }
    return platform::map_windows_path(folder, desk);
}

double seconds_since_epoch(fs::file_time_type time)
{
    const auto system_time = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration<double>(system_time.time_since_epoch()).count();
}

// The entries directly inside `folder` named `name` without regard to case, as Windows finds them.
std::vector<fs::path> entries_named(const fs::path& folder, std::string_view name)
{
    std::vector<fs::path> found;
    const auto wanted = core::ascii_lower(name);
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        if (core::ascii_lower(core::utf8_of_path(it->path().filename())) == wanted) {
            found.push_back(it->path());
        }
    }
    return found;
}

// Modification time of what the path names (links followed); nothing on any file-system error.
std::optional<double> modified_seconds(const fs::path& path)
{
    std::error_code error;
    const auto time = fs::last_write_time(path, error);
    if (error) {
        return std::nullopt;
    }
    return seconds_since_epoch(time);
}

// The newest of the volatile files directly inside the folder, names compared without regard to case as on
// Windows; one that cannot be examined is passed over. 0.0 when there is none.
double newest_volatile_file(const fs::path& folder)
{
    double newest = 0.0;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const auto name = core::ascii_lower(core::utf8_of_path(it->path().filename()));
        const bool is_volatile = std::any_of(detail::VOLATILE.begin(), detail::VOLATILE.end(),
                                             [&](std::string_view v) { return core::ascii_lower(v) == name; });
        if (is_volatile) {
            newest = std::max(newest, modified_seconds(it->path()).value_or(0.0));
        }
    }
    return newest;
}

// The newest regular file directly inside the folder; a file-system error ends the listing.
double newest_root_file(const fs::path& folder)
{
    double newest = 0.0;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const bool regular = it->is_regular_file(error);
        if (error) {
            break;
        }
        if (!regular) {
            continue;
        }
        const auto modified = modified_seconds(it->path());
        if (!modified) {
            break;
        }
        newest = std::max(newest, *modified);
    }
    return newest;
}

std::shared_ptr<const platform::FolderMap> desk_or_current(const std::shared_ptr<const platform::FolderMap>& desk)
{
    return desk ? desk : platform::current_folder_map();
}

std::vector<ProcessEntry> process_entries(const platform::ProcessList& processes)
{
    std::vector<ProcessEntry> entries;
    for (auto& process : processes.processes()) {
        entries.push_back({std::move(process.name), process.image_path.value_or(std::string())});
    }
    return entries;
}

} // namespace

namespace detail {

std::vector<std::string> _fixed_drive_roots(const platform::FolderMap& desk)
{
    std::vector<std::string> roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root{letter, ':', '\\'};
        const auto local = platform::map_windows_path(root, desk);
        std::error_code error;
        if (local && std::filesystem::is_directory(*local, error)) {
            roots.push_back(std::move(root));
        }
    }
    return roots;
}

std::vector<std::string> _fixed_drive_roots()
{
    return _fixed_drive_roots(*platform::current_folder_map());
}

std::optional<std::string> _running_wpharma_dir(const std::vector<ProcessEntry>& proc_iter,
                                                const platform::FolderMap& desk)
{
    try {
        const auto wanted = core::ascii_lower(WPHARMA_EXE);
        for (const auto& entry : proc_iter) {
            if (entry.exe_path.empty() || core::ascii_lower(entry.name) != wanted) {
                continue;
            }
            auto folder = parent_folder_text(entry.exe_path);
            // A process whose folder no longer holds the executable (moved, renamed) is not RarAzuvuv's folder.
            if (!folder.empty() && folder_holds_wpharma(folder, desk)) {
                return folder;
            }
        }
    } catch (const std::exception&) {
        // The walk gives up: no running instance is known.
    }
    return std::nullopt;
}

std::optional<std::string> _running_wpharma_dir(const platform::ProcessList& processes, const platform::FolderMap& desk)
{
    try {
        return _running_wpharma_dir(process_entries(processes), desk);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> _running_wpharma_dir()
{
    return _running_wpharma_dir(*platform::make_process_list(), *platform::current_folder_map());
}

std::string _format_version(std::uint32_t ms, std::uint32_t ls)
{
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFFu) + "." + std::to_string(ls >> 16) + "."
        + std::to_string(ls & 0xFFFFu);
}

std::vector<platform::UninstallEntry> _iter_uninstall_entries(const platform::Registry& registry)
{
    return platform::uninstall_entries(registry);
}

std::vector<platform::UninstallEntry> _iter_uninstall_entries()
{
    return _iter_uninstall_entries(*platform::make_registry());
}

} // namespace detail

bool folder_holds_wpharma(const std::string& folder, const platform::FolderMap& desk)
{
    const auto local = local_folder(folder, desk);
    if (!local) {
        return false;
    }
    for (const auto& path : entries_named(*local, WPHARMA_EXE)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            return true;
        }
    }
    return false;
}

double folder_freshness(const std::string& wdir, const platform::FolderMap& desk)
{
    const auto local = local_folder(wdir, desk);
    if (!local) {
        return 0.0;
    }
    double score = newest_volatile_file(*local);
    if (score == 0.0) {
        score = newest_root_file(*local);
    }
    return score;
}

double folder_freshness(const std::string& wdir)
{
    return folder_freshness(wdir, *platform::current_folder_map());
}

std::optional<std::string> discover_wpharma_dir(const DiscoverOptions& options)
{
    const auto desk = desk_or_current(options.desk);

    std::optional<std::string> running = options.running;
    if (!running) {
        running = options.processes ? detail::_running_wpharma_dir(*options.processes, *desk)
                                    : detail::_running_wpharma_dir(*platform::make_process_list(), *desk);
    }
    if (running && !running->empty()) {
        return running;
    }

    std::vector<std::string> candidates;
    if (options.candidates) {
        candidates = *options.candidates;
    } else {
        for (const auto& root : detail::_fixed_drive_roots(*desk)) {
            auto folder = join_windows_path(root, WPHARMA_FOLDER);
            if (folder_holds_wpharma(folder, *desk)) {
                candidates.push_back(std::move(folder));
            }
        }
    }
    const auto& cached = options.cached;
    if (cached && !cached->empty() && std::find(candidates.begin(), candidates.end(), *cached) == candidates.end()
        && folder_holds_wpharma(*cached, *desk)) {
        candidates.push_back(*cached);
    }
    if (candidates.empty()) {
        return std::nullopt;
    }

    const FreshnessFn freshness = options.freshness
        ? options.freshness
        : FreshnessFn([&desk](const std::string& folder) { return folder_freshness(folder, *desk); });
    std::vector<std::pair<double, std::string>> ranked;
    ranked.reserve(candidates.size());
    for (auto& folder : candidates) {
        const double score = freshness(folder);
        ranked.emplace_back(score, std::move(folder));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return ranked.front().second;
}

std::string wpharma_version(const std::string& wpharma_dir, const VersionGetter& get_info)
{
    if (wpharma_dir.empty()) {
        return std::string(UNKNOWN_VERSION);
    }
    try {
        const auto exe_path = join_windows_path(wpharma_dir, WPHARMA_EXE);
        const auto info = get_info ? get_info(exe_path) : platform::make_version_resources()->fixed_info(exe_path);
        if (info) {
            return detail::_format_version(info->product_version_ms, info->product_version_ls);
        }
    } catch (const std::exception&) {
        // An unreadable version is reported as unknown.
    }
    return std::string(UNKNOWN_VERSION);
}

std::string installed_velmora_version(const InstalledVersionOptions& options)
{
    const auto entries = options.entries ? *options.entries
        : options.registry                ? detail::_iter_uninstall_entries(*options.registry)
                                          : detail::_iter_uninstall_entries();
    return platform::highest_installed_version(entries, options.display_name)
        .value_or(std::string(UNKNOWN_VERSION));
}

} // namespace velmora::rarazuvuv
