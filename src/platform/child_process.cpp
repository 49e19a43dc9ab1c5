#include "platform/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/threads.h"

extern char** environ;

namespace velmora::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Nice value of a child run below normal priority (BELOW_NORMAL_PRIORITY_CLASS).
constexpr int LOWERED_NICE = 10;
constexpr std::size_t READ_CHUNK = 4096;
// Step of the exit wait when the system offers no process descriptor to poll.
constexpr auto EXIT_POLL_STEP = std::chrono::milliseconds(5);

// A descriptor that becomes readable when the process ends; -1 where the system has none.
int open_process_descriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

SteadyClock::time_point deadline_after(double seconds)
{
    if (!(seconds > 0.0)) {
        return SteadyClock::now();
    }
    const double capped = std::min(seconds, 86'400.0);
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(capped));
}

// Milliseconds left until the deadline, rounded up so that a wait never ends just before it.
int remaining_ms(SteadyClock::time_point deadline)
{
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) {
        return 0;
    }
    const double ms = std::ceil(std::chrono::duration<double, std::milli>(left).count());
    return static_cast<int>(std::min(ms, 86'400'000.0));
}

void close_fd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Closes both descriptors of a pipe on every path out of the start.
struct PipePair {
    int read = -1;
    int write = -1;

    PipePair() = default;
    PipePair(const PipePair&) = delete;
    PipePair& operator=(const PipePair&) = delete;
    ~PipePair()
    {
        close_fd(read);
        close_fd(write);
    }

    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        read = fds[0];
        write = fds[1];
        return true;
    }
};

// The environment of the child: the parent's, less the removed variables, with the options' variables set or
// replaced.
std::vector<std::string> child_environment(const ChildProcessOptions& options)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const auto& variable) { return variable.first == name; });
        const bool removed = std::find(options.removed_environment.begin(), options.removed_environment.end(), name)
                             != options.removed_environment.end();
        if (!replaced && !removed) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : options.environment) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

std::vector<char*> pointers_of(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Sends errno on the error pipe and ends the forked child.
[[noreturn]] void fail_child(int error_fd)
{
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(error_fd, &error, sizeof error);
    ::_exit(127);
}

// Runs in the forked child: only async-signal-safe calls until exec. Reports the errno of a failure on the
// error pipe, which closes by itself when exec succeeds.
[[noreturn]] void exec_child(int stdin_fd, int stdout_fd, int null_fd, int error_fd, const ChildProcessOptions& options,
                             char* const* argv, char* const* envp)
{
    auto fail = [error_fd]() { fail_child(error_fd); };
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(stdin_fd, STDIN_FILENO) < 0 || ::dup2(stdout_fd, STDOUT_FILENO) < 0 ||
        ::dup2(options.merge_standard_error ? stdout_fd : null_fd, STDERR_FILENO) < 0) {
        fail();
    }
    // No handle is inherited but the three standard ones.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 4096; ++fd) {
            if (fd != error_fd) {
                ::close(fd);
            }
        }
    }
    // Below normal, never above the parent: a parent already niced further keeps its child there.
    if (options.lowered_priority && ::getpriority(PRIO_PROCESS, 0) < LOWERED_NICE) {
        ::setpriority(PRIO_PROCESS, 0, LOWERED_NICE);
    }
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
        fail();
    }
    ::execvpe(argv[0], argv, envp);
    fail_child(error_fd);
}

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess(pid_t pid, int stdin_fd, int stdout_fd)
        : pid_(pid), pidfd_(open_process_descriptor(pid)), stdin_fd_(stdin_fd), stdout_fd_(stdout_fd)
    {
    }

    PosixChildProcess(const PosixChildProcess&) = delete;
    PosixChildProcess& operator=(const PosixChildProcess&) = delete;

    ~PosixChildProcess() override
    {
        close_stdin();
        close_stdout();
        if (!try_reap()) {
            // Left to end by itself; reaped once it does, so that no defunct entry stays behind.
            const pid_t pid = pid_;
            core::run_detached("child-reaper", [pid]() {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            });
        }
        close_fd(pidfd_);
    }

    long pid() const override { return static_cast<long>(pid_); }

    bool write_bytes(std::string_view data) override
    {
        const std::lock_guard lock(write_mutex_);
        if (stdin_fd_ < 0) {
            return false;
        }
        // A write to a pipe whose reader is gone raises SIGPIPE on the writing thread: block it for this write
        // and discard the one the write raised.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
        sigset_t pending;
        sigpending(&pending);
        const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

        bool ok = true;
        std::size_t done = 0;
        while (done < data.size()) {
            const auto written = ::write(stdin_fd_, data.data() + done, data.size() - done);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EPIPE && !already_pending) {
                    const timespec no_wait{};
                    sigtimedwait(&pipe_signal, nullptr, &no_wait);
                }
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return ok;
    }

    LineRead read_line(std::size_t max_bytes, double timeout_seconds) override
    {
        const auto deadline = deadline_after(timeout_seconds);
        const std::lock_guard lock(read_mutex_);
        max_bytes = std::max<std::size_t>(max_bytes, 1);
        while (true) {
            const auto searched = std::min(buffer_.size(), max_bytes);
            const auto feed = buffer_.find('\n');
            if (feed != std::string::npos && feed < searched) {
                return take(ReadOutcome::line, feed + 1);
            }
            if (buffer_.size() >= max_bytes) {
                return take(ReadOutcome::limit, max_bytes);
            }
            if (failed_) {
                return {ReadOutcome::error, {}};
            }
            if (stdout_fd_ < 0) {
                return take(ReadOutcome::end, buffer_.size());
            }
            pollfd watched{stdout_fd_, POLLIN, 0};
            const int ready = ::poll(&watched, 1, remaining_ms(deadline));
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failed_ = true;
                continue;
            }
            if (ready == 0) {
                return {ReadOutcome::timeout, {}};
            }
            char chunk[READ_CHUNK];
            const auto count = ::read(stdout_fd_, chunk, sizeof chunk);
            if (count < 0) {
                if (errno != EINTR && errno != EAGAIN) {
                    failed_ = true;
                }
                continue;
            }
            if (count == 0) {
                close_fd(stdout_fd_);
                continue;
            }
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

    void close_stdin() override
    {
        const std::lock_guard lock(write_mutex_);
        close_fd(stdin_fd_);
    }

    void close_stdout() override
    {
        const std::lock_guard lock(read_mutex_);
        close_fd(stdout_fd_);
        buffer_.clear();
    }

    std::optional<ExitStatus> wait_for_exit(double timeout_seconds) override
    {
        const auto deadline = deadline_after(timeout_seconds);
        while (true) {
            if (auto status = try_reap()) {
                return status;
            }
            const int left = remaining_ms(deadline);
            if (left <= 0) {
                return std::nullopt;
            }
            if (pidfd_ >= 0) {
                pollfd watched{pidfd_, POLLIN, 0};
                ::poll(&watched, 1, left);
            } else {
                std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(EXIT_POLL_STEP,
                                                                                std::chrono::milliseconds(left)));
            }
        }
    }

    bool running() override { return !try_reap().has_value(); }

    void kill() override { send(SIGKILL); }

    void request_quit() override { send(SIGTERM); }

private:
    // Signals the child unless it has been reaped (its pid may then belong to another process).
    void send(int signal)
    {
        const std::lock_guard lock(exit_mutex_);
        if (!exit_) {
            ::kill(pid_, signal);
        }
    }

    LineRead take(ReadOutcome outcome, std::size_t count)
    {
        LineRead read{outcome, buffer_.substr(0, count)};
        buffer_.erase(0, count);
        return read;
    }

    // The exit status once the child has ended and been reaped; the pid is never signalled after that.
    std::optional<ExitStatus> try_reap()
    {
        const std::lock_guard lock(exit_mutex_);
        if (!exit_) {
            int status = 0;
            pid_t reaped = -1;
            do {
                reaped = ::waitpid(pid_, &status, WNOHANG);
            } while (reaped < 0 && errno == EINTR);
            if (reaped == pid_) {
                exit_ = WIFSIGNALED(status) ? ExitStatus{WTERMSIG(status), true} : ExitStatus{WEXITSTATUS(status), false};
            } else if (reaped < 0) {
                // Reaped elsewhere (ECHILD): nothing more can be learnt of it.
                exit_ = ExitStatus{-1, false};
            }
        }
        return exit_;
    }

    const pid_t pid_;
    int pidfd_;
    std::mutex write_mutex_;
    int stdin_fd_;
    std::mutex read_mutex_;
    int stdout_fd_;
    std::string buffer_;
    bool failed_ = false;
    std::mutex exit_mutex_;
    std::optional<ExitStatus> exit_;
};

} // namespace

ChildStart start_child_process(const ChildProcessOptions& options)
{
    if (options.program.empty()) {
        return {.process = nullptr, .error = "no program given"};
    }
    // Everything the child needs is prepared before the fork: the child allocates nothing.
    std::vector<std::string> arguments{options.program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    auto argv = pointers_of(arguments);
    auto environment = child_environment(options);
    auto envp = pointers_of(environment);

    PipePair input;
    PipePair output;
    PipePair exec_error;
    if (!input.open() || !output.open() || !exec_error.open()) {
        return {.process = nullptr, .error = std::strerror(errno)};
    }
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        return {.process = nullptr, .error = std::strerror(errno)};
    }

    const pid_t pid = ::fork();
    if (pid == 0) {
        exec_child(input.read, output.write, null_fd, exec_error.write, options, argv.data(), envp.data());
    }
    const int fork_error = errno;
    close_fd(null_fd);
    close_fd(input.read);
    close_fd(output.write);
    close_fd(exec_error.write);
    if (pid < 0) {
        return {.process = nullptr, .error = std::strerror(fork_error)};
    }

    // The error pipe ends without a byte when exec succeeded, with the child's errno when it failed.
    int child_error = 0;
    ssize_t count = 0;
    do {
        count = ::read(exec_error.read, &child_error, sizeof child_error);
    } while (count < 0 && errno == EINTR);
    if (count > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {.process = nullptr, .error = std::strerror(child_error)};
    }

    auto process = std::make_unique<PosixChildProcess>(pid, input.write, output.read);
    input.write = -1;
    output.read = -1;
    return {.process = std::move(process), .error = {}};
}

std::string current_executable_path()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace velmora::platform
