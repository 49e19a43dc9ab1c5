#pragma once

// Change notification for the files of a folder (ReadDirectoryChangesW on Windows, through the program's file-
// system watcher). A handler is scheduled on one folder, without its sub-folders; once the watcher is started, it
// calls the handler on the watcher's own thread with a creation or a modification event carrying the path of the
// file. At shutdown the watcher is stopped, then waited for.
//
// This machine's watcher polls: it lists each watched folder at a short interval and compares the size, the
// modification time and the identity (device and inode) of every file with the previous listing. A file that
// appears, or that is replaced by another file under the same name, gives a creation event; a file whose size or
// modification time changed gives a modification event. Deletions and moves are not reported.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmora::platform {

enum class FolderEventType { created, modified };

struct FolderEvent {
    FolderEventType type = FolderEventType::modified;
    // The path of the file, as the watched folder joined with the file name.
    std::filesystem::path src_path{};

    bool operator==(const FolderEvent&) const = default;
};

// Receives the events of a folder. Both callbacks run on the watcher's thread; what they throw is caught and
// logged by the watcher, which goes on watching.
class FolderEventHandler {
public:
    virtual ~FolderEventHandler() = default;
    virtual void on_created(const FolderEvent& event);
    virtual void on_modified(const FolderEvent& event);
};

class FolderWatcher {
public:
    virtual ~FolderWatcher() = default;

    // Watches the files directly in `folder` (not its sub-folders) for `handler`. Throws std::runtime_error
    // (std::filesystem::filesystem_error) when the folder is not an existing directory, or the handler is null.
    virtual void schedule(std::shared_ptr<FolderEventHandler> handler, const std::filesystem::path& folder) = 0;
    // Starts the watcher's thread; does nothing while it runs.
    virtual void start() = 0;
    // Asks the thread to end and returns at once.
    virtual void stop() = 0;
    // Waits for the thread to end (after stop()). Does nothing when it is not running.
    virtual void join() = 0;
};

// What the polling watcher compares between two listings of a folder.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    // Device and inode of the file; 0 where the platform gives none.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileStamp&) const = default;
};

using FolderSnapshot = std::map<std::filesystem::path, FileStamp>;

// The stamp of one file; nothing when it is not a regular file or cannot be read.
std::optional<FileStamp> stamp_file(const std::filesystem::path& file);

// What every watcher checks before it schedules a folder: throws std::invalid_argument for a null handler and
// std::filesystem::filesystem_error when `folder` is not an existing directory.
void check_watch_request(const FolderEventHandler* handler, const std::filesystem::path& folder);

// The regular files directly in `folder` with their stamps; an empty listing when the folder cannot be read.
// A file that vanishes while it is listed is left out.
FolderSnapshot snapshot_folder(const std::filesystem::path& folder);

// The events that turn `before` into `after`, in path order: a path new in `after`, or whose identity changed,
// is created; a path whose size or modification time changed is modified; a path gone is not reported.
std::vector<FolderEvent> folder_changes(const FolderSnapshot& before, const FolderSnapshot& after);

struct PollingFolderWatcherOptions {
    // Time between two listings of the watched folders.
    std::chrono::milliseconds interval{100};
};

class PollingFolderWatcher final : public FolderWatcher {
public:
    explicit PollingFolderWatcher(PollingFolderWatcherOptions options = {});
    // Stops the thread and waits for it.
    ~PollingFolderWatcher() override;

    PollingFolderWatcher(const PollingFolderWatcher&) = delete;
    PollingFolderWatcher& operator=(const PollingFolderWatcher&) = delete;

    void schedule(std::shared_ptr<FolderEventHandler> handler, const std::filesystem::path& folder) override;
    void start() override;
    void stop() override;
    void join() override;

private:
    struct State;

    std::shared_ptr<State> state_;
    std::mutex lifecycle_mutex_;
    std::jthread thread_;
};

// The file-system watcher the program uses: the one the system's change notification drives, or the polling
// one where the system gives none.
std::unique_ptr<FolderWatcher> make_folder_watcher();

} // namespace velmora::platform
