#include "platform/notifying_folder_watcher.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/system_failure.h"
#include "core/threads.h"

namespace velmora::platform {

namespace notifying_watcher_detail {

constexpr const char* NOTIFY_THREAD_NAME = "folder_watcher";
constexpr const char* NOTIFY_LOGGER_NAME = "velmora";

// What the handler is told about one name of a watched folder.
enum class NameChange { appeared, written, touched, gone };

// The event for `path` given what the watcher knew of it (`known`, updated here) and what the file is now.
std::optional<FolderEventType> decide_event(FolderSnapshot& known, const std::filesystem::path& path,
                                            NameChange change)
{
    if (change == NameChange::gone) {
        known.erase(path);
        return std::nullopt;
    }
    const auto now = stamp_file(path);
    if (!now) {
        // Gone before it could be examined (a scan written and deleted at once): a name that appeared is still
        // a creation, which its reader may yet open; any other change of a file gone is nothing to report.
        known.erase(path);
        return change == NameChange::appeared ? std::optional(FolderEventType::created) : std::nullopt;
    }
    const auto previous = known.find(path);
    const bool same_file = previous != known.end() && previous->second.device == now->device
                           && previous->second.inode == now->inode;
    const bool changed = previous == known.end() || !(previous->second == *now);
    known[path] = *now;
    if (change == NameChange::appeared || !same_file) {
        return FolderEventType::created;
    }
    // A write is always passed on (the reader finds out what is new); a change of attributes only when the
    // size or the modification time moved.
    if (change == NameChange::written || changed) {
        return FolderEventType::modified;
    }
    return std::nullopt;
}

void deliver(FolderEventHandler& handler, const FolderEvent& event)
{
    core::run_guarded(NOTIFY_THREAD_NAME, [&] {
        if (event.type == FolderEventType::created) {
            handler.on_created(event);
        } else {
            handler.on_modified(event);
        }
    });
}

} // namespace notifying_watcher_detail

#if defined(__linux__)

namespace notifying_watcher_detail {

constexpr std::uint32_t WATCH_MASK =
    IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

// A file descriptor closed with its owner.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1)
        : fd_(fd)
    {
    }
    ~UniqueFd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

int checked_fd(int fd, const char* what)
{
    if (fd < 0) {
        throw core::SystemFailure({errno, std::generic_category()},
                                  std::string("suivi des dossiers impossible (") + what + ")");
    }
    return fd;
}

std::optional<NameChange> name_change(std::uint32_t mask)
{
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        return NameChange::gone;
    }
    if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        return NameChange::appeared;
    }
    if ((mask & IN_MODIFY) != 0) {
        return NameChange::written;
    }
    if ((mask & IN_ATTRIB) != 0) {
        return NameChange::touched;
    }
    return std::nullopt;
}

} // namespace notifying_watcher_detail

// What the watcher's thread shares with the watcher object, so that the thread never depends on the object's life.
struct NotifyingFolderWatcher::State {
    struct Watch {
        std::shared_ptr<FolderEventHandler> handler;
        std::filesystem::path folder;
        // Read and written by the watcher's thread only, once the watch is scheduled.
        FolderSnapshot known;
    };

    State()
        : inotify(notifying_watcher_detail::checked_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC), "inotify_init1"))
        , wake(notifying_watcher_detail::checked_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), "eventfd"))
    {
    }

    std::shared_ptr<Watch> watch_of(int descriptor) const
    {
        const std::lock_guard lock(mutex);
        const auto it = watches.find(descriptor);
        return it == watches.end() ? nullptr : it->second;
    }

    std::vector<std::shared_ptr<Watch>> all_watches() const
    {
        const std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Watch>> copy;
        for (const auto& [descriptor, watch] : watches) {
            copy.push_back(watch);
        }
        return copy;
    }

    // The kernel dropped events: each folder is listed again and compared with what the watcher knew.
    void rescan_all()
    {
        for (const auto& watch : all_watches()) {
            FolderSnapshot current = snapshot_folder(watch->folder);
            const auto events = folder_changes(watch->known, current);
            watch->known = std::move(current);
            for (const auto& event : events) {
                notifying_watcher_detail::deliver(*watch->handler, event);
            }
        }
    }

    void forget_watch(int descriptor)
    {
        std::shared_ptr<Watch> gone;
        {
            const std::lock_guard lock(mutex);
            const auto it = watches.find(descriptor);
            if (it == watches.end()) {
                return;
            }
            gone = it->second;
            watches.erase(it);
        }
        core::logger(notifying_watcher_detail::NOTIFY_LOGGER_NAME)
            ->warn("[WATCHER] {} is no longer watched (folder removed or unmounted)", gone->folder.string());
    }

    void handle(const inotify_event& event)
    {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            rescan_all();
            return;
        }
        if ((event.mask & IN_IGNORED) != 0) {
            forget_watch(event.wd);
            return;
        }
        if (event.len == 0 || (event.mask & IN_ISDIR) != 0) {
            return;
        }
        const auto change = notifying_watcher_detail::name_change(event.mask);
        const auto watch = watch_of(event.wd);
        if (!change || !watch) {
            return;
        }
        const std::filesystem::path path = watch->folder / std::string(event.name);
        if (const auto type = notifying_watcher_detail::decide_event(watch->known, path, *change)) {
            notifying_watcher_detail::deliver(*watch->handler, FolderEvent{.type = *type, .src_path = path});
        }
    }

    // Reads what the kernel has queued; false once nothing is left.
    bool read_events()
    {
        alignas(inotify_event) char buffer[16384];
        const ssize_t length = ::read(inotify.get(), buffer, sizeof buffer);
        if (length <= 0) {
            return false;
        }
        const auto size = static_cast<std::size_t>(length);
        std::size_t offset = 0;
        while (offset + sizeof(inotify_event) <= size) {
            // Records are aligned for inotify_event; the name follows the fixed part, padded with NULs to `len`.
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset); // NOLINT: kernel record
            const std::size_t record = sizeof(inotify_event) + event->len;
            if (offset + record > size) {
                break;
            }
            handle(*event);
            offset += record;
        }
        return true;
    }

    void drain_wake() const
    {
        std::uint64_t count = 0;
        while (::read(wake.get(), &count, sizeof count) > 0) {
        }
    }

    void run()
    {
        while (!stop_requested.is_set()) {
            pollfd fds[2] = {{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw core::SystemFailure({errno, std::generic_category()}, "suivi des dossiers interrompu (poll)");
            }
            if ((fds[1].revents & POLLIN) != 0) {
                drain_wake();
            }
            if (stop_requested.is_set()) {
                break;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                while (read_events()) {
                }
            }
        }
    }

    void request_stop()
    {
        stop_requested.set();
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
    }

    const notifying_watcher_detail::UniqueFd inotify;
    const notifying_watcher_detail::UniqueFd wake;
    mutable std::mutex mutex;
    std::map<int, std::shared_ptr<Watch>> watches;
    core::Event stop_requested;
};

NotifyingFolderWatcher::NotifyingFolderWatcher()
    : state_(std::make_shared<State>())
{
}

void NotifyingFolderWatcher::schedule(std::shared_ptr<FolderEventHandler> handler, const std::filesystem::path& folder)
{
    check_watch_request(handler.get(), folder);
    // What the folder holds now is known before the first event can arrive.
    auto watch = std::make_shared<State::Watch>(
        State::Watch{.handler = std::move(handler), .folder = folder, .known = snapshot_folder(folder)});
    const std::lock_guard lock(state_->mutex);
    const int descriptor =
        ::inotify_add_watch(state_->inotify.get(), folder.c_str(), notifying_watcher_detail::WATCH_MASK);
    if (descriptor < 0) {
        throw core::errno_failure(errno, "impossible de suivre le dossier", folder);
    }
    state_->watches[descriptor] = std::move(watch);
}

void NotifyingFolderWatcher::stop()
{
    state_->request_stop();
}

#else

struct NotifyingFolderWatcher::State {};

NotifyingFolderWatcher::NotifyingFolderWatcher()
{
    throw core::SystemFailure(std::make_error_code(std::errc::function_not_supported), "suivi des dossiers impossible");
}

void NotifyingFolderWatcher::schedule(std::shared_ptr<FolderEventHandler>, const std::filesystem::path&) {}

void NotifyingFolderWatcher::stop() {}

#endif

NotifyingFolderWatcher::~NotifyingFolderWatcher()
{
    stop();
    join();
}

void NotifyingFolderWatcher::start()
{
#if defined(__linux__)
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable()) {
        return;
    }
    state_->stop_requested.clear();
    state_->drain_wake();
    thread_ = core::start_thread(notifying_watcher_detail::NOTIFY_THREAD_NAME,
                                 [state = state_](std::stop_token) { state->run(); });
#endif
}

void NotifyingFolderWatcher::join()
{
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

std::unique_ptr<FolderWatcher> make_folder_watcher()
{
    try {
        return std::make_unique<NotifyingFolderWatcher>();
    } catch (const std::system_error& error) {
        core::logger(notifying_watcher_detail::NOTIFY_LOGGER_NAME)
            ->info("[WATCHER] No change notification ({}): folders are listed every 100 ms",
                   core::system_error_text(error));
        return std::make_unique<PollingFolderWatcher>();
    }
}

} // namespace velmora::platform
