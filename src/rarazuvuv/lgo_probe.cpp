#include "rarazuvuv/lgo_probe.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/ascii.h"
#include "platform/folders.h"

namespace velmora::rarazuvuv {
namespace {

namespace fs = std::filesystem;

// The folder on this machine; nothing when its drive is not mapped.
std::optional<fs::path> local_folder(const std::string& folder, const platform::Desk& desk)
{
    if (folder.empty()) {
        return std::nullopt;
    }
    return platform::map_windows_path(folder, desk);
}

struct RootFile {
    std::string lower_name;
    double modified = 0.0;
};

double seconds_since_epoch(fs::file_time_type time)
{
    const auto system_time = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration<double>(system_time.time_since_epoch()).count();
}

// The regular files at the root of a folder; empty when it cannot be read.
std::vector<RootFile> root_files(const fs::path& folder)
{
    std::vector<RootFile> files;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return files;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error)) {
            continue;
        }
        const auto modified = it->last_write_time(entry_error);
        if (entry_error) {
            continue;
        }
        files.push_back({core::ascii_lower(it->path().filename().string()), seconds_since_epoch(modified)});
    }
    return files;
}

std::string join_windows(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') {
        joined += '\\';
    }
    joined += name;
    return joined;
}

std::shared_ptr<const platform::Desk> desk_or_current(const std::shared_ptr<const platform::Desk>& desk)
{
    if (desk) {
        return desk;
    }
    return platform::DeskSource().current();
}

} // namespace

std::string parent_folder_text(std::string_view file_path)
{
    const auto cut = file_path.find_last_of("\\/");
    if (cut == std::string_view::npos) {
        return {};
    }
    return std::string(file_path.substr(0, cut));
}

bool folder_holds_wpharma(const std::string& folder, const platform::Desk& desk)
{
    const auto local = local_folder(folder, desk);
    if (!local) {
        return false;
    }
    const auto wanted = core::ascii_lower(WPHARMA_EXE);
    const auto files = root_files(*local);
    return std::any_of(files.begin(), files.end(), [&](const RootFile& f) { return f.lower_name == wanted; });
}

double folder_freshness(const std::string& folder, const platform::Desk& desk)
{
    const auto local = local_folder(folder, desk);
    if (!local) {
        return 0.0;
    }
    const auto files = root_files(*local);
    std::optional<double> newest_volatile;
    double newest_any = 0.0;
    for (const auto& file : files) {
        newest_any = std::max(newest_any, file.modified);
        const bool is_volatile = std::any_of(std::begin(VOLATILE_FILES), std::end(VOLATILE_FILES),
            [&](std::string_view name) { return core::ascii_lower(name) == file.lower_name; });
        if (is_volatile) {
            newest_volatile = std::max(newest_volatile.value_or(0.0), file.modified);
        }
    }
    return newest_volatile.value_or(newest_any);
}

double folder_freshness(const std::string& folder)
{
    return folder_freshness(folder, *platform::DeskSource().current());
}

std::optional<std::string> running_wpharma_exe(const platform::ProcessList& processes)
{
    const auto wanted = core::ascii_lower(WPHARMA_EXE);
    for (const auto& process : processes.processes()) {
        if (core::ascii_lower(process.name) == wanted && process.image_path && !process.image_path->empty()) {
            return process.image_path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> discover_wpharma_dir(const DiscoverOptions& options)
{
    const auto desk = desk_or_current(options.desk);

    std::optional<std::string> running_exe;
    if (options.running) {
        running_exe = options.running();
    } else if (options.processes) {
        running_exe = running_wpharma_exe(*options.processes);
    } else {
        running_exe = running_wpharma_exe(platform::DeskProcessList(std::make_shared<const platform::DeskSource>()));
    }
    if (running_exe) {
        auto folder = parent_folder_text(*running_exe);
        if (!folder.empty()) {
            return folder;
        }
    }

    std::vector<std::string> candidates;
    if (options.candidates) {
        candidates = *options.candidates;
    } else {
        for (const auto& [drive, root] : desk->drives) {
            auto folder = join_windows(drive + "\\", WPHARMA_FOLDER);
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
        ranked.emplace_back(freshness(folder), std::move(folder));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return ranked.front().second;
}

} // namespace velmora::rarazuvuv
