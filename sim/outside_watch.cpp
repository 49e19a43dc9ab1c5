#include "sim/outside_watch.h"

#include <algorithm>

#include "core/ascii.h"

namespace velmora::sim {

namespace {

// A folder with more files than this is watched in part only: the snapshot stays quick.
constexpr std::size_t WATCHED_FILES_MAX = 50000;

bool is_under_any(const std::filesystem::path& path, const std::vector<std::filesystem::path>& folders)
{
    return std::any_of(folders.begin(), folders.end(), [&path](const std::filesystem::path& folder) {
        const auto rest = path.lexically_relative(folder);
        return !rest.empty() && *rest.begin() != "..";
    });
}

// Whether an entry's name is the program's: "velmora" in any case (velmora-desk, velmora-<user>, velmora_wp).
bool names_the_program(const std::filesystem::path& name)
{
    return core::ascii_lower(name.string()).find("velmora") != std::string::npos;
}

} // namespace

std::vector<WatchedFolder> outside_folders(const platform::EnvironmentLookup& environment)
{
    const auto value = [&environment](const char* name) {
        const auto found = environment ? environment(name) : std::nullopt;
        return found && !found->empty() ? found : std::nullopt;
    };
    std::vector<WatchedFolder> folders {{std::filesystem::path(value("TMPDIR").value_or("/tmp"))}};
    if (const auto home = value("HOME")) {
        const std::filesystem::path root(*home);
        folders.push_back({root / ".config"});
        folders.push_back({root / ".local" / "share"});
        folders.push_back({root / ".cache"});
    }
    return folders;
}

OutsideWatch::OutsideWatch(std::vector<WatchedFolder> folders, std::vector<std::filesystem::path> skipped)
    : folders_(std::move(folders)), skipped_(std::move(skipped)), before_(snapshot())
{ }

std::map<std::filesystem::path, OutsideWatch::Seen> OutsideWatch::snapshot() const
{
    std::map<std::filesystem::path, Seen> seen;
    for (const WatchedFolder& watched : folders_) {
        std::error_code error;
        std::size_t files = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 watched.folder, std::filesystem::directory_options::skip_permission_denied, error);
             !error && it != std::filesystem::recursive_directory_iterator() && files < WATCHED_FILES_MAX;
             it.increment(error)) {
            const std::filesystem::path& path = it->path();
            if (is_under_any(path, skipped_) || (it.depth() == 0 && !names_the_program(path.filename()))) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_directory(error) && it.depth() + 1 >= watched.depth) {
                it.disable_recursion_pending();
            }
            if (it->is_symlink(error) || !it->is_regular_file(error)) {
                continue;
            }
            ++files;
            seen[path] = Seen {.size = it->file_size(error), .changed = it->last_write_time(error)};
        }
    }
    return seen;
}

std::vector<std::filesystem::path> OutsideWatch::changed() const
{
    std::vector<std::filesystem::path> changed;
    for (const auto& [path, now] : snapshot()) {
        const auto before = before_.find(path);
        if (before == before_.end() || before->second.size != now.size || before->second.changed != now.changed) {
            changed.push_back(path);
        }
    }
    return changed;
}

} // namespace velmora::sim
