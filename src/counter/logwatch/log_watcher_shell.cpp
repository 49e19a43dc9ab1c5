#include "counter/logwatch/log_watcher_shell.h"

#include <exception>
#include <utility>

#include "core/exception_barrier.h"
#include "core/filesystem_steps.h"
#include "core/lent.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

// What the polling thread and the folder watcher's callback share; the thread owns it with the shell, which alone
// owns the line handler: it is lent to the other two.
struct LogWatcherShell::State {
    State(std::filesystem::path log_path, SharedTailer::LineHandler handler, LogWatcherSettings watcher_settings)
        : path(std::move(log_path))
        , handle_line(std::move(handler))
        , settings(std::move(watcher_settings))
        , tailer(path)
    {
    }

    // One batch of the loop; returns the pause before the next one.
    double poll_once()
    {
        try {
            handle_line.use([this](const SharedTailer::LineHandler& handle) { tailer.read_and_handle(handle); });
            return settings.poll_seconds;
        } catch (...) {
            core::logger(APP_LOGGER_NAME)
                ->debug("{}{}", settings.error_line,
                        core::capped_for_log(core::exception_text(std::current_exception())));
            return settings.error_pause_seconds;
        }
    }

    void pause(double seconds) const
    {
        if (settings.pause) {
            settings.pause(seconds);
        } else {
            poller.pause(seconds);
        }
    }

    void run()
    {
        core::logger(APP_LOGGER_NAME)->info("{}{}", settings.started_line, core::utf8_of_path(path));
        while (!poller.stop_requested()) {
            pause(poll_once());
        }
    }

    const std::filesystem::path path;
    core::Lent<SharedTailer::LineHandler> handle_line;
    const LogWatcherSettings settings;
    SharedTailer tailer;
    DetachedPoller poller;
};

LogWatcherShell::LogWatcherShell(std::filesystem::path path, SharedTailer::LineHandler handle_line,
                                 LogWatcherSettings settings)
    : state_(std::make_shared<State>(std::move(path), std::move(handle_line), std::move(settings)))
{
}

LogWatcherShell::~LogWatcherShell()
{
    if (!state_) {
        return; // moved from
    }
    stop();
    // Released here, on the owner's thread.
    static_cast<void>(state_->handle_line.take_back());
}

void LogWatcherShell::start()
{
    state_->poller.start(state_->settings.thread_name, [state = state_] { state->run(); });
}

void LogWatcherShell::stop()
{
    state_->poller.stop();
}

bool LogWatcherShell::wait_stopped(double timeout_seconds) const
{
    return state_->poller.wait_stopped(timeout_seconds);
}

const std::filesystem::path& LogWatcherShell::path() const
{
    return state_->path;
}

FollowedLogEventHandler::FollowedLogEventHandler(const LogWatcherShell& shell)
    : shell_(shell.state_), path_(core::absolute_path(shell_->path))
{
}

void FollowedLogEventHandler::on_modified(const platform::FolderEvent& event)
{
    shell_->handle_line.use([this, &event](const SharedTailer::LineHandler& handle) {
        handle_followed_log_event(shell_->tailer, path_, event, false, handle);
    });
}

void FollowedLogEventHandler::on_created(const platform::FolderEvent& event)
{
    shell_->handle_line.use([this, &event](const SharedTailer::LineHandler& handle) {
        handle_followed_log_event(shell_->tailer, path_, event, true, handle);
    });
}

} // namespace velmora::counter
