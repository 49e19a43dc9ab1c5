#pragma once

// The folder watcher that the system's change notification drives (inotify on this machine): the watcher's
// thread sleeps until the kernel reports a change in a watched folder, so a line RarAzuvuv writes reaches the
// handler at once instead of at the next listing.
//
// Each event is checked against the identity (device and inode) the watcher last saw under that name: a file
// created or moved in under a watched name is a creation, and so is a modification of a file whose identity
// changed; a file removed or moved away is forgotten, so that a log re-created under the same name is reported
// as created even when the new file gets the old inode number. When the kernel's event queue overflows, each
// folder is listed again and compared with what the watcher knew. A file created or moved in and gone again
// before the watcher could examine it is still reported as created. Deletions and moves away are not reported.
//
// A watched folder that is removed stops being watched (one warning line); the log watchers' own polling goes
// on reading their files.

#include <memory>
#include <mutex>
#include <thread>

#include "platform/folder_watcher.h"

namespace velmora::platform {

class NotifyingFolderWatcher final : public FolderWatcher {
public:
    // Throws std::system_error when the system gives no change notification (no instance left, or none on this
    // platform).
    NotifyingFolderWatcher();
    // Stops the thread and waits for it.
    ~NotifyingFolderWatcher() override;

    NotifyingFolderWatcher(const NotifyingFolderWatcher&) = delete;
    NotifyingFolderWatcher& operator=(const NotifyingFolderWatcher&) = delete;

    // Also throws std::system_error when the system refuses to watch the folder (too many watches).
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

} // namespace velmora::platform
