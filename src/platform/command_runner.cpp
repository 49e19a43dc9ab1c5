/*
 * Starts a program with posix_spawnp, gathers its two outputs through pipes and returns its exit
 * code, all against one deadline set just after the start. run_command first drains both pipes
 * with poll, then asks waitpid repeatedly until the program has ended. Passing the deadline in
 * either phase leads to the same kill, reap and CommandTimedOut. Descriptor owns the pipe ends, so
 * they are closed on return and on throw alike.
 */
#include "platform/command_runner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::platform {

namespace command_runner_detail {

using SteadyClock = std::chrono::steady_clock;

// Sole owner of one file descriptor, with -1 meaning none. Moving hands the number over and leaves
// -1 behind, so two objects never close the same descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept
        : fd_(other.release())
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // Without this test, a self-move would close the descriptor it is meant to keep.
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

Pipe make_pipe()
{
    std::array<int, 2> fds{-1, -1};
    // O_CLOEXEC keeps these ends out of programs started meanwhile by other threads; an inherited
    // write end would hold back the end of the output.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw CommandNotStarted(std::string("pipe: ") + std::strerror(errno));
    }
    return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

int milliseconds_until(SteadyClock::time_point deadline)
{
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) {
        return 0;
    }
    // Rounds up so that 0 means only that the deadline has passed: 0.2 ms left gives 1, not 0.
    return static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(left).count()));
}

// A normal exit gives its code (exit 3 gives 3), a death by signal the negated signal number
// (SIGKILL, 9, gives -9).
int exit_code_of(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return -WTERMSIG(status);
    }
    return -1;
}

} // namespace command_runner_detail

CommandResult run_command(const std::vector<std::string>& arguments, double timeout_seconds)
{
    using namespace std::chrono;
    namespace detail = command_runner_detail;
    if (arguments.empty() || arguments.front().empty()) {
        throw CommandNotStarted("no program to run");
    }
    detail::Pipe out = detail::make_pipe();
    detail::Pipe err = detail::make_pipe();
    // The copies made by dup2 on 1 and 2 lose the close-on-exec flag and survive in the program,
    // while the original pipe ends close there.
    detail::SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), 1);
    ::posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), 2);

    // The pointers borrow the strings of `arguments`, which must stay unchanged until the spawn;
    // the list has to end with a null pointer.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    // The error number is the return value here, not errno.
    const int spawned = ::posix_spawnp(&pid, arguments.front().c_str(), actions.get(), nullptr, argv.data(), environ);
    if (spawned != 0) {
        throw CommandNotStarted(arguments.front() + ": " + std::strerror(spawned));
    }
    // The parent must drop its own write ends, or read would never report the end of the outputs.
    out.write.reset();
    err.write.reset();

    // Clamped to one day, which in milliseconds (86,400,000) still fits the int that poll takes. A
    // negative time-out becomes 0 and expires at once.
    const double bounded = std::clamp(timeout_seconds, 0.0, 86'400.0);
    const auto deadline = detail::SteadyClock::now() + duration_cast<detail::SteadyClock::duration>(duration<double>(bounded));
    CommandResult result;
    std::array<pollfd, 2> polled{pollfd{out.read.get(), POLLIN, 0}, pollfd{err.read.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.stdout_text, &result.stderr_text};
    bool timed_out = false;
    // poll skips negative descriptors, so a finished output is marked -1 and the loop ends once
    // both are. Draining them together keeps the program from blocking on one full pipe while the
    // other is awaited.
    while (polled[0].fd >= 0 || polled[1].fd >= 0) {
        const int wait_ms = detail::milliseconds_until(deadline);
        if (wait_ms == 0) {
            timed_out = true;
            break;
        }
        const int ready = ::poll(polled.data(), polled.size(), wait_ms);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (polled[i].fd < 0 || polled[i].revents == 0) {
                continue;
            }
            std::array<char, 4096> buffer{};
            const ssize_t got = ::read(polled[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                std::string& sink = *sinks[i];
                // With 1,048,000 bytes kept and 4,096 read, only 576 are appended. The sink never
                // exceeds the maximum, so the subtraction cannot wrap.
                sink.append(buffer.data(),
                            std::min(static_cast<std::size_t>(got), COMMAND_OUTPUT_MAX_BYTES - sink.size()));
            } else if (got == 0 || errno != EINTR) {
                polled[i].fd = -1; // the descriptor itself is closed by its owner
            }
        }
    }

    int status = 0;
    if (!timed_out) {
        // Outputs closed: the program has ended or is about to; its end still counts against the time-out.
        while (true) {
            // WNOHANG keeps the wait bounded, as a program may close its outputs and go on
            // running.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                result.returncode = detail::exit_code_of(status);
                return result;
            }
            if (done < 0 && errno != EINTR) {
                throw CommandNotStarted(arguments.front() + ": lost track of the process");
            }
            if (detail::milliseconds_until(deadline) == 0) {
                break;
            }
            ::poll(nullptr, 0, std::min(5, detail::milliseconds_until(deadline)));
        }
    }
    ::kill(pid, SIGKILL);
    // Collects the killed program so that no zombie stays behind, retrying when a signal
    // interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::array<char, 32> seconds{};
    std::snprintf(seconds.data(), seconds.size(), "%g", bounded);
    throw CommandTimedOut(arguments.front() + " did not end within " + seconds.data() + " s and was killed");
}

} // namespace velmora::platform
