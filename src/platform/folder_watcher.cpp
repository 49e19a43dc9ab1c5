#include "platform/folder_watcher.h"

#include <utility>

#include "core/exception_barrier.h"
#include "core/threads.h"

namespace velmora::platform {
namespace {

constexpr const char* WATCHER_THREAD_NAME = "folder_watcher";

} // namespace

// What the watcher's thread shares with the watcher object, so that the thread never depends on the object's life.
struct PollingFolderWatcher::State {
    struct Watch {
        std::shared_ptr<FolderEventHandler> handler;
        std::filesystem::path folder;
        // Read and written by the watcher's thread only, once the watch is scheduled.
        FolderSnapshot snapshot;
    };

    explicit State(PollingFolderWatcherOptions watcher_options)
        : options(watcher_options)
    {
    }

    std::vector<std::shared_ptr<Watch>> watches_copy() const
    {
        const std::lock_guard lock(mutex);
        return watches;
    }

    void poll_once()
    {
        for (const auto& watch : watches_copy()) {
            FolderSnapshot current = snapshot_folder(watch->folder);
            const auto events = folder_changes(watch->snapshot, current);
            watch->snapshot = std::move(current);
            for (const auto& event : events) {
                core::run_guarded(WATCHER_THREAD_NAME, [&] {
                    if (event.type == FolderEventType::created) {
                        watch->handler->on_created(event);
                    } else {
                        watch->handler->on_modified(event);
                    }
                });
            }
        }
    }

    void run()
    {
        const double interval_seconds = std::chrono::duration<double>(options.interval).count();
        while (!stop.is_set()) {
            poll_once();
            stop.wait(interval_seconds);
        }
    }

    const PollingFolderWatcherOptions options;
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Watch>> watches;
    core::Event stop;
};

PollingFolderWatcher::PollingFolderWatcher(PollingFolderWatcherOptions options)
    : state_(std::make_shared<State>(options))
{
}

PollingFolderWatcher::~PollingFolderWatcher()
{
    stop();
    join();
}

void PollingFolderWatcher::schedule(std::shared_ptr<FolderEventHandler> handler, const std::filesystem::path& folder)
{
    check_watch_request(handler.get(), folder);
    auto watch = std::make_shared<State::Watch>(
        State::Watch{.handler = std::move(handler), .folder = folder, .snapshot = snapshot_folder(folder)});
    const std::lock_guard lock(state_->mutex);
    state_->watches.push_back(std::move(watch));
}

void PollingFolderWatcher::start()
{
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable()) {
        return;
    }
    state_->stop.clear();
    thread_ = core::start_thread(WATCHER_THREAD_NAME, [state = state_](std::stop_token) { state->run(); });
}

void PollingFolderWatcher::stop()
{
    state_->stop.set();
}

void PollingFolderWatcher::join()
{
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

} // namespace velmora::platform
