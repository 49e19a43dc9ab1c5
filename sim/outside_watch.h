#pragma once
// What the counter may change outside its session folder: the temporary folder it would otherwise have inherited
// and the home folder's configuration, data and cache folders, where a program writes by default. A snapshot of the
// entries there that bear the program's name (a file or folder whose name holds "velmora", in any case, and what
// such a folder holds, down to a depth) taken before the run and compared after it gives the files new or changed
// meanwhile, for the identity check to look into. Other programs' files are left alone: on a shared machine they
// change, and may hold any name, whatever the counter does.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders.h"

namespace velmora::sim {

struct WatchedFolder {
    std::filesystem::path folder {};
    // How deep below the folder files are watched (1: its own files only).
    int depth = 3;
};

// The folders watched for an environment, three levels deep: the inherited TMPDIR (else /tmp), and $HOME's .config,
// .local/share and .cache.
std::vector<WatchedFolder> outside_folders(const platform::EnvironmentLookup& environment);

class OutsideWatch {
public:
    // Takes the snapshot; the folders under `skipped` (the run's own output) are left out.
    OutsideWatch(std::vector<WatchedFolder> folders, std::vector<std::filesystem::path> skipped);

    // The files bearing the program's name new or changed since the snapshot, in path order.
    std::vector<std::filesystem::path> changed() const;

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type changed {};
    };
    std::map<std::filesystem::path, Seen> snapshot() const;

    const std::vector<WatchedFolder> folders_;
    const std::vector<std::filesystem::path> skipped_;
    const std::map<std::filesystem::path, Seen> before_;
};

} // namespace velmora::sim
