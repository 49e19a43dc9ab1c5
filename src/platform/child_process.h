#pragma once

// A program started as a child process without a shell (CreateProcess with CREATE_NO_WINDOW and
// BELOW_NORMAL_PRIORITY_CLASS on the target system): pipes on its standard input and output, its standard error
// on the null device (or merged into the output), no handle inherited but the three standard ones. The parent writes lines to the child's
// standard input, reads lines from its standard output with a bounded wait, closes the standard input as the stop
// signal, waits a bounded time for the exit and may kill it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::platform {

struct ChildProcessOptions {
    // The program: a full path, or a bare name looked up in PATH (on Windows in its entries that are full paths
    // only). On Windows a relative name (".\\X.EXE", "Z:X.EXE") is refused, its error saying so.
    std::string program{};
    // The arguments after the program name, each passed as one argument, never through a shell.
    std::vector<std::string> arguments{};
    // Variables set (or replaced) in the child's environment, on top of the parent's.
    std::vector<std::pair<std::string, std::string>> environment{};
    // Variables of the parent's environment that the child does not get (a name also in `environment` is set).
    std::vector<std::string> removed_environment{};
    // The child's standard error goes to its standard output's pipe, in the order written, instead of the null
    // device.
    bool merge_standard_error = false;
    // The child's working folder; the parent's when empty.
    std::string working_directory{};
    // Runs the child below normal priority.
    bool lowered_priority = true;
};

// How one read_line call ended.
enum class ReadOutcome {
    // `bytes` is one line, its line feed included.
    line,
    // `max_bytes` were read without a line feed: `bytes` holds them.
    limit,
    // The child's standard output ended (or was closed by close_stdout): `bytes` holds what was left without a
    // line feed, possibly nothing. Every later call ends the same way with nothing.
    end,
    // Nothing complete arrived in time; bytes read so far stay buffered for the next call. `bytes` is empty.
    timeout,
    // The read failed; `bytes` is empty. Every later call ends the same way.
    error,
};

struct LineRead {
    ReadOutcome outcome = ReadOutcome::error;
    std::string bytes{};
};

struct ExitStatus {
    // The exit code, or the number of the signal that ended the child when `signalled`.
    int code = 0;
    bool signalled = false;

    bool operator==(const ExitStatus&) const = default;
};

// One started child. Reads (read_line, close_stdout) belong to one thread at a time; writes and close_stdin to one
// thread at a time; wait_for_exit, running and kill may be called from any thread. Nothing throws.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    // The child's process id.
    virtual long pid() const = 0;

    // Writes the bytes unchanged to the child's standard input. False when the pipe is closed (by close_stdin or
    // by the child) or the write fails; never raises a broken-pipe signal.
    virtual bool write_bytes(std::string_view bytes) = 0;

    // Writes text followed by a line feed, as write_bytes does.
    bool write_line(std::string_view text)
    {
        std::string data(text);
        data.push_back('\n');
        return write_bytes(data);
    }

    // Reads one line of the child's standard output, at most max_bytes bytes (line feed included), waiting at
    // most timeout_seconds for it (zero or negative: only what is already there).
    virtual LineRead read_line(std::size_t max_bytes, double timeout_seconds) = 0;

    // Closes the parent's end of the child's standard input: the child reads the end of its input. Idempotent.
    virtual void close_stdin() = 0;

    // Closes the parent's end of the child's standard output. Idempotent.
    virtual void close_stdout() = 0;

    // Waits at most timeout_seconds for the child to exit; its status once it has exited, nothing while it still
    // runs. Once known, the status is kept and returned at every later call.
    virtual std::optional<ExitStatus> wait_for_exit(double timeout_seconds) = 0;

    // True while the child has not exited.
    virtual bool running() = 0;

    // Ends the child at once (SIGKILL, TerminateProcess). Does nothing once it has exited.
    virtual void kill() = 0;

    // Asks the child to quit (SIGTERM, which it may handle); where the system has no such request, ends it as
    // kill does. Does nothing once it has exited.
    virtual void request_quit() { kill(); }
};

// The outcome of a start: the child, or the reason it could not start (executable missing, access refused...).
struct ChildStart {
    std::unique_ptr<ChildProcess> process{};
    std::string error{};
};

// Starts children; injected where a component starts a program, so that tests can start another.
using ChildProcessStarter = std::function<ChildStart(const ChildProcessOptions&)>;

// Starts a child on this machine. Destroying the returned object closes both pipes; a child still running is not
// killed but reaped in the background once it ends.
ChildStart start_child_process(const ChildProcessOptions& options);

// The path of the running program's own executable; empty when it cannot be found.
std::string current_executable_path();

} // namespace velmora::platform
