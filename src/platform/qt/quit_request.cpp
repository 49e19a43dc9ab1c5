#include "platform/qt/quit_request.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace velmora::platform {

namespace {

// The write end of the self-pipe, read by the signal handler: only async-signal-safe calls there.
std::atomic<int> quit_pipe_write_end{-1};

constexpr std::array<int, 3> QUIT_SIGNALS{SIGTERM, SIGINT, SIGHUP};

extern "C" void quit_request_signal_handler(int signal_number)
{
    const int saved_errno = errno;
    const int fd = quit_pipe_write_end.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(signal_number);
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

} // namespace

struct QuitRequestWatcher::State {
    std::array<int, 2> fds{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier{};
    std::function<void()> on_quit{};
    bool installed = false;
};

QuitRequestWatcher::QuitRequestWatcher(std::function<void()> on_quit) : state_(std::make_unique<State>())
{
    state_->on_quit = std::move(on_quit);
    if (::pipe(state_->fds.data()) != 0) {
        return;
    }
    for (const int fd : state_->fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    quit_pipe_write_end.store(state_->fds[1]);
    state_->notifier = std::make_unique<QSocketNotifier>(state_->fds[0], QSocketNotifier::Read);
    State* const state = state_.get();
    QObject::connect(state_->notifier.get(), &QSocketNotifier::activated, state_->notifier.get(), [state] {
        std::array<char, 64> drained{};
        while (::read(state->fds[0], drained.data(), drained.size()) > 0) {
        }
        if (state->on_quit) {
            state->on_quit();
        }
    });
    struct sigaction action {};
    action.sa_handler = quit_request_signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : QUIT_SIGNALS) {
        ::sigaction(signal_number, &action, nullptr);
    }
    state_->installed = true;
}

QuitRequestWatcher::~QuitRequestWatcher()
{
    if (state_->installed) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int signal_number : QUIT_SIGNALS) {
            ::sigaction(signal_number, &action, nullptr);
        }
    }
    quit_pipe_write_end.store(-1);
    state_->notifier.reset();
    for (const int fd : state_->fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool QuitRequestWatcher::active() const
{
    return state_->installed;
}

void QuitRequestWatcher::shutdown_done() const
{
    // The signal's handler only wrote to the pipe and returned: the process was never held for the shutdown.
}

QuitKind QuitRequestWatcher::kind() const
{
    return QuitKind::ordinary;
}

} // namespace velmora::platform
