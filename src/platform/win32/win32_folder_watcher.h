#pragma once

// The folder watcher on Windows. One thread waits on the stop request and on ReadDirectoryChangesW of every
// watched folder (overlapped, one event each, the folder's own files only). A name added or renamed into the
// folder is a creation, a write (size or last-write time) a modification; a name removed or renamed away is
// forgotten. When the system's change buffer overflows, the folder is listed and compared with what the watcher
// knew. A folder the system gives no change notification for (some network shares) is listed at an interval
// instead, as the polling watcher does.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/folder_watcher.h"

namespace velmora::platform::win32 {

// The event a change record gives: `action` is the record's FILE_ACTION_* value, `now` the file's stamp as it
// stands (nothing for a folder or a name gone meanwhile).
std::optional<FolderEventType> event_for_action(std::uint32_t action, const std::optional<FileStamp>& now);

struct Win32FolderWatcherOptions {
    // Time between two listings of a folder without change notification.
    std::chrono::milliseconds poll_interval{100};
    // Forces the listing of every folder (the fallback path, for tests).
    bool poll_only = false;
};

class Win32FolderWatcher final : public FolderWatcher {
public:
    explicit Win32FolderWatcher(Win32FolderWatcherOptions options = {});
    // Stops the thread and waits for it.
    ~Win32FolderWatcher() override;

    Win32FolderWatcher(const Win32FolderWatcher&) = delete;
    Win32FolderWatcher& operator=(const Win32FolderWatcher&) = delete;

    void schedule(std::shared_ptr<FolderEventHandler> handler, const std::filesystem::path& folder) override;
    void start() override;
    void stop() override;
    void join() override;

    // Whether `folder`'s changes come from the system (false: it is listed at an interval). For tests.
    bool notified(const std::filesystem::path& folder) const;

private:
    struct State;

    std::shared_ptr<State> state_;
    std::mutex lifecycle_mutex_;
    std::jthread thread_;
};

} // namespace velmora::platform::win32
