#pragma once
// What the counter may change outside its session folder: the temporary folder it would otherwise have inherited
// and the home folder's configuration, data and cache folders. A snapshot of their files (size and time of the last
// change, down to a depth) taken before the run and compared after it gives the files new or changed meanwhile,
// for the identity check to look into. On a shared machine another program may change them too: a change alone
// says nothing, what it holds does.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders.h"

namespace velmora::sim {

struct WatchedFolder {
    std::filesystem::path folder{};
    // How deep below the folder files are watched (1: its own files only).
    int depth = 1;
};

// The folders watched for an environment: the inherited TMPDIR (else /tmp) two levels deep, $HOME's .config and
// .local/share three levels deep, and its .cache one level deep (the compiler cache lives there).
std::vector<WatchedFolder> outside_folders(const platform::EnvironmentLookup& environment);

class OutsideWatch {
public:
    // Takes the snapshot; the folders under `skipped` (the run's own output) are left out.
    OutsideWatch(std::vector<WatchedFolder> folders, std::vector<std::filesystem::path> skipped);

    // The files new or changed since the snapshot, in path order.
    std::vector<std::filesystem::path> changed() const;

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type changed{};
    };
    std::map<std::filesystem::path, Seen> snapshot() const;

    const std::vector<WatchedFolder> folders_;
    const std::vector<std::filesystem::path> skipped_;
    const std::map<std::filesystem::path, Seen> before_;
};

} // namespace velmora::sim
