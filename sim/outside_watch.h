#pragma once
// What the counter may write outside its session folder: the system's two temporary folders (/tmp, /var/tmp, and
// the inherited TMPDIR when it is another) and its shared-memory folder (/dev/shm). The counter's HOME, XDG folders
// and TMPDIR are the session's, so a program that follows them writes nothing there; one that does anyway is seen
// here. The folders are watched with inotify, at any depth (a folder made meanwhile is watched as soon as it shows),
// from before the counter starts until it has ended: every file made or changed there meanwhile, whatever its name,
// is looked into when it is closed or moved in, and at the end if it changed since (a shared-memory file written
// through its mapping, a file still open), so a file written and removed during the run counts too. A file larger
// than 8 MiB is not read (its name is checked). The machine is shared: the simulation's own output folders (this
// run's and another's, marked by SIM_OUTPUT_MARK or holding a session's desk file) are left out; what another
// program writes there meanwhile is looked into as well, since inotify does not tell who wrote.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/folders.h"

namespace velmora::sim {

// The file that marks a folder as a simulation's output (written first in every run's output folder).
inline constexpr const char* SIM_OUTPUT_MARK = ".simulated-counter-output";

// The folders watched for an environment: /tmp, /var/tmp, the inherited TMPDIR when it is another, /dev/shm.
std::vector<std::filesystem::path> outside_folders(const platform::EnvironmentLookup& environment);

class OutsideWatch {
public:
    // What a text holds that must not be there (the identity check), as leak lines; `where` names the file, or the
    // file's name ("the name of <file>") when `bytes` is its name.
    using Look = std::function<std::vector<std::string>(const std::string& where, std::string_view bytes)>;

    // Starts watching; the folders under `skipped` are left out.
    OutsideWatch(std::vector<std::filesystem::path> folders, std::vector<std::filesystem::path> skipped, Look look);
    ~OutsideWatch();
    OutsideWatch(const OutsideWatch&) = delete;
    OutsideWatch& operator=(const OutsideWatch&) = delete;

    // Whether inotify watches the folders (else only the entries there at the end are seen).
    bool watching() const { return inotify_ >= 0; }

    struct Seen {
        // Every entry made or changed meanwhile (removed since or not), in path order.
        std::vector<std::filesystem::path> entries {};
        // What `look` found in them, and in their names.
        std::vector<std::string> leaks {};
    };
    // Stops watching, looks once more into the files still there; what was seen. Once.
    Seen finish();

private:
    void run(std::stop_token stop);
    void add_folder(const std::filesystem::path& folder, bool made_meanwhile);
    void read_events();
    void note(const std::filesystem::path& entry, bool look_now);
    void look_into(const std::filesystem::path& file);
    bool left_out(const std::filesystem::path& entry) const;

    const std::vector<std::filesystem::path> folders_;
    const std::vector<std::filesystem::path> skipped_;
    const Look look_;
    int inotify_ = -1;
    int wake_ = -1;
    // Touched by the watching thread only, then by finish() once it is joined.
    std::map<int, std::filesystem::path> watched_ {};
    std::set<std::filesystem::path> entries_ {};
    std::set<std::filesystem::path> changed_since_look_ {};
    std::map<std::filesystem::path, std::set<std::string>> leaks_ {};
    std::jthread thread_ {};
};

} // namespace velmora::sim
