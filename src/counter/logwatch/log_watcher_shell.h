#pragma once

// What both log watchers (the scan log's and the integration log's) are made of: the followed log's shared tailer,
// the polling thread that reads its new lines, and the folder watcher's callback that reads them as soon as
// RarAzuvuv writes. A watcher brings what one line does and the words of its two log lines.
//
// The polling thread is never joined and does not hold the process open: it runs detached, owns what it touches
// through shared ownership, and stop() only sets its stop event. The line handler is only lent to it and to the
// folder watcher's callback: the shell's end stops the thread, waits for the batch in progress and takes the
// handler back, so that what the handler holds (the basket session, hence the program's objects) is released by
// the shell's owner, never by the thread ending after it. Until then the handler must stay valid (capture shared
// ownership, not a reference to an object that may die first).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "counter/logwatch/file_tailer.h"
#include "platform/folder_watcher.h"

namespace velmora::counter {

// A pause of the polling thread; the default waits on the thread's stop event, so that stop() cuts it short.
using PollPause = std::function<void(double seconds)>;

struct LogWatcherSettings {
    const char* thread_name = "log_watcher";
    // The pause after a batch read, and after a batch that failed.
    double poll_seconds = 1.0;
    double error_pause_seconds = 1.0;
    // Logged at info level when the thread starts, followed by the log's path.
    std::string started_line{};
    // Logged at debug level when a batch fails, followed by the failure's text.
    std::string error_line{};
    // Empty: the pause waits on the stop event.
    PollPause pause{};
};

class LogWatcherShell {
public:
    // Builds the thread (not started) and the tailer, which skips what the log already holds.
    LogWatcherShell(std::filesystem::path path, SharedTailer::LineHandler handle_line, LogWatcherSettings settings);
    // Stops the thread and takes the line handler back once the batch in progress is over; from then on the
    // thread and the folder watcher's callback read nothing.
    ~LogWatcherShell();
    LogWatcherShell(LogWatcherShell&&) noexcept = default;
    LogWatcherShell& operator=(LogWatcherShell&&) = delete;

    // Starts the polling thread; does nothing once started.
    void start();
    // Sets the stop event and returns at once.
    void stop();
    // Waits until the thread has ended, at most `timeout_seconds`; true when it has (or never started).
    bool wait_stopped(double timeout_seconds) const;

    const std::filesystem::path& path() const;

private:
    friend class FollowedLogEventHandler;
    struct State;

    std::shared_ptr<State> state_;
};

// The folder watcher's callback for the followed log's folder: a modification of the log reads its new lines at
// once; a creation reads the new log from its first line. Events for other files of the folder are ignored. What
// the line handler throws ends the event's batch and reaches the folder watcher.
class FollowedLogEventHandler : public platform::FolderEventHandler {
public:
    explicit FollowedLogEventHandler(const LogWatcherShell& shell);

    void on_created(const platform::FolderEvent& event) override;
    void on_modified(const platform::FolderEvent& event) override;

private:
    std::shared_ptr<LogWatcherShell::State> shell_;
    const std::filesystem::path path_;
};

} // namespace velmora::counter
