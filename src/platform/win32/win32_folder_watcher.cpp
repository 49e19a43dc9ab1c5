#include "platform/win32/win32_folder_watcher.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/threads.h"

#include <windows.h>

namespace velmora::platform::win32 {
namespace {

constexpr DWORD CHANGE_FILTER = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
// 64 KiB of DWORD-aligned records: the largest buffer a network share accepts.
constexpr std::size_t BUFFER_WORDS = 64 * 1024 / sizeof(DWORD);
// How long start() and schedule() wait for the thread to arm the reads.
constexpr std::chrono::seconds ARMING_BOUND{5};
// The stop and wake events take two of the handles one wait can hold.
constexpr std::size_t MAX_NOTIFIED_PER_WAIT = MAXIMUM_WAIT_OBJECTS - 2;

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr)
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE get() const { return handle_; }
    void reset(HANDLE handle = nullptr)
    {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
        handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE handle_;
};

void deliver(FolderEventHandler& handler, const FolderEvent& event)
{
    try {
        if (event.type == FolderEventType::created) {
            handler.on_created(event);
        } else {
            handler.on_modified(event);
        }
    } catch (const std::exception& error) {
        const std::string line = "folder_watcher: a handler failed: " + std::string(error.what()) + "\n";
        OutputDebugStringA(line.c_str());
    } catch (...) {
        OutputDebugStringA("folder_watcher: a handler failed\n");
    }
}

} // namespace

std::optional<FolderEventType> event_for_action(std::uint32_t action, const std::optional<FileStamp>& now)
{
    if (!now) {
        return std::nullopt;
    }
    switch (action) {
    case FILE_ACTION_ADDED:
    case FILE_ACTION_RENAMED_NEW_NAME:
        return FolderEventType::created;
    case FILE_ACTION_MODIFIED:
        return FolderEventType::modified;
    default:
        return std::nullopt;
    }
}

// One watched folder. Once scheduled, it is read and changed by the watcher's thread only, which arms, completes
// and cancels its reads (a thread's end cancels the reads it started).
struct Watch {
    std::shared_ptr<FolderEventHandler> handler;
    std::filesystem::path folder;
    OwnedHandle directory;
    OwnedHandle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer = std::vector<DWORD>(BUFFER_WORDS);
    bool pending = false;
    // Listed at an interval instead of notified; read by any thread.
    std::atomic<bool> polled = false;
    FolderSnapshot known;

    Watch(std::shared_ptr<FolderEventHandler> watch_handler, std::filesystem::path watch_folder, bool poll_only)
        : handler(std::move(watch_handler))
        , folder(std::move(watch_folder))
        , known(snapshot_folder(folder))
    {
        if (!poll_only && event.get() != nullptr) {
            directory.reset(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                                nullptr));
        }
        polled = directory.get() == nullptr;
    }
    ~Watch() { cancel(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Starts the next read; a folder that refuses it is listed from now on.
    void arm()
    {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event.get();
        pending = ReadDirectoryChangesW(directory.get(), buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                                        FALSE, CHANGE_FILTER, nullptr, &overlapped, nullptr)
                  != 0;
        if (!pending) {
            fall_back_to_listing();
        }
    }

    void cancel()
    {
        if (pending) {
            CancelIoEx(directory.get(), &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(directory.get(), &overlapped, &ignored, TRUE);
            pending = false;
        }
    }

    void fall_back_to_listing()
    {
        cancel();
        directory.reset();
        polled = true;
    }

    void rescan()
    {
        FolderSnapshot current = snapshot_folder(folder);
        const auto events = folder_changes(known, current);
        known = std::move(current);
        for (const auto& change : events) {
            deliver(*handler, change);
        }
    }

    // The read has completed: its records are delivered and the next read armed.
    void complete()
    {
        DWORD bytes = 0;
        const bool ok = GetOverlappedResult(directory.get(), &overlapped, &bytes, FALSE) != 0;
        pending = false;
        if (!ok) {
            // The folder went away or the share dropped its notification: listing goes on where it can.
            fall_back_to_listing();
            return;
        }
        if (bytes == 0) {
            // The system's buffer overflowed: what changed is found by listing.
            rescan();
        } else {
            deliver_records(bytes);
        }
        arm();
    }

    void deliver_records(DWORD bytes)
    {
        const auto* start = reinterpret_cast<const unsigned char*>(buffer.data());
        std::size_t offset = 0;
        while (offset + sizeof(FILE_NOTIFY_INFORMATION) <= bytes) {
            FILE_NOTIFY_INFORMATION record;
            std::memcpy(&record, start + offset, sizeof record);
            const std::size_t name_offset = offset + offsetof(FILE_NOTIFY_INFORMATION, FileName);
            if (name_offset + record.FileNameLength > bytes) {
                break;
            }
            std::wstring name(record.FileNameLength / sizeof(wchar_t), L'\0');
            std::memcpy(name.data(), start + name_offset, name.size() * sizeof(wchar_t));
            on_record(record.Action, folder / name);
            if (record.NextEntryOffset == 0) {
                break;
            }
            offset += record.NextEntryOffset;
        }
    }

    void on_record(DWORD action, const std::filesystem::path& path)
    {
        if (action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME) {
            known.erase(path);
            return;
        }
        const auto now = stamp_file(path);
        if (now) {
            known[path] = *now;
        }
        if (const auto type = event_for_action(action, now)) {
            deliver(*handler, FolderEvent{.type = *type, .src_path = path});
        }
    }
};

struct Win32FolderWatcher::State {
    explicit State(Win32FolderWatcherOptions watcher_options)
        : options(watcher_options)
    {
    }

    std::vector<std::shared_ptr<Watch>> current_watches() const
    {
        const std::lock_guard lock(mutex);
        return watches;
    }

    void run()
    {
        auto last_listing = std::chrono::steady_clock::now();
        for (;;) {
            std::uint64_t asked = 0;
            {
                const std::lock_guard lock(mutex);
                asked = arming_asked;
            }
            const auto current = current_watches();
            std::vector<HANDLE> handles{stop.get(), wake.get()};
            std::vector<Watch*> notified;
            bool any_polled = false;
            for (const auto& watch : current) {
                if (!watch->polled && !watch->pending && notified.size() < MAX_NOTIFIED_PER_WAIT) {
                    watch->arm();
                }
                if (watch->pending && notified.size() < MAX_NOTIFIED_PER_WAIT) {
                    handles.push_back(watch->event.get());
                    notified.push_back(watch.get());
                }
                any_polled = any_polled || !watch->pending;
            }
            report_armed(asked);
            const DWORD timeout = any_polled ? static_cast<DWORD>(options.poll_interval.count()) : INFINITE;
            const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
            if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) {
                break;
            }
            if (woken >= WAIT_OBJECT_0 + 2 && woken < WAIT_OBJECT_0 + handles.size()) {
                notified[woken - WAIT_OBJECT_0 - 2]->complete();
            }
            if (any_polled && std::chrono::steady_clock::now() - last_listing >= options.poll_interval) {
                last_listing = std::chrono::steady_clock::now();
                for (const auto& watch : current) {
                    if (!watch->pending) {
                        watch->rescan();
                    }
                }
            }
        }
        for (const auto& watch : current_watches()) {
            watch->cancel();
        }
        {
            const std::lock_guard lock(mutex);
            running = false;
        }
        report_armed(UINT64_MAX);
    }

    // The folders' reads are armed up to request `asked`: changes made from now on are seen.
    void report_armed(std::uint64_t asked)
    {
        {
            const std::lock_guard lock(mutex);
            arming_done = std::max(arming_done, asked);
        }
        armed.notify_all();
    }

    // Asks the running thread to arm the reads of the folders scheduled so far and waits (bounded) until it did:
    // a change right after start() or schedule() returns is not lost.
    void arm_and_wait()
    {
        std::unique_lock lock(mutex);
        const std::uint64_t ticket = ++arming_asked;
        SetEvent(wake.get());
        armed.wait_for(lock, ARMING_BOUND, [&] { return arming_done >= ticket; });
    }

    const Win32FolderWatcherOptions options;
    OwnedHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OwnedHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    mutable std::mutex mutex;
    std::condition_variable armed;
    std::vector<std::shared_ptr<Watch>> watches;
    std::uint64_t arming_asked = 0;
    std::uint64_t arming_done = 0;
    bool running = false;
};

Win32FolderWatcher::Win32FolderWatcher(Win32FolderWatcherOptions options)
    : state_(std::make_shared<State>(options))
{
}

Win32FolderWatcher::~Win32FolderWatcher()
{
    stop();
    join();
}

void Win32FolderWatcher::schedule(std::shared_ptr<FolderEventHandler> handler, const std::filesystem::path& folder)
{
    check_watch_request(handler.get(), folder);
    auto watch = std::make_shared<Watch>(std::move(handler), folder, state_->options.poll_only);
    {
        const std::lock_guard lock(state_->mutex);
        state_->watches.push_back(std::move(watch));
        if (!state_->running) {
            return;
        }
    }
    state_->arm_and_wait();
}

void Win32FolderWatcher::start()
{
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable()) {
        return;
    }
    ResetEvent(state_->stop.get());
    {
        const std::lock_guard state_lock(state_->mutex);
        state_->running = true;
        state_->arming_done = 0;
        state_->arming_asked = 0;
    }
    // Named and behind the exception barrier; a thread that cannot be made is logged there and refused here.
    thread_ = core::start_thread("folder_watcher", [state = state_](std::stop_token) { state->run(); });
    if (!thread_.joinable()) {
        const std::lock_guard state_lock(state_->mutex);
        state_->running = false;
        throw std::runtime_error("folder watcher: its thread could not be started");
    }
    state_->arm_and_wait();
}

void Win32FolderWatcher::stop()
{
    SetEvent(state_->stop.get());
}

void Win32FolderWatcher::join()
{
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

bool Win32FolderWatcher::notified(const std::filesystem::path& folder) const
{
    for (const auto& watch : state_->current_watches()) {
        if (watch->folder == folder) {
            return !watch->polled;
        }
    }
    return false;
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::unique_ptr<FolderWatcher> make_folder_watcher()
{
    return std::make_unique<win32::Win32FolderWatcher>();
}

} // namespace velmora::platform
