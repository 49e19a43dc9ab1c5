#pragma once

// A program a test starts and watches: the platform's child process (fork and exec, never QProcess's vfork-like
// clone, which corrupts the thread sanitizer's runtime for every later test of the process), its standard output
// (and error, merged) gathered as it comes, its end waited for within a bound. A child still running when the run
// goes away is killed and reaped.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/child_process.h"

namespace velmora::testing {

class ProgramRun {
public:
    // Starts the program at once; `started()` says whether it runs. The options are taken as given, but for the
    // standard error, merged into the output, and the priority, left as the test's own.
    explicit ProgramRun(platform::ChildProcessOptions options);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool started() const { return process_ != nullptr; }
    // Why the program could not start; empty once started.
    const std::string& start_error() const { return start_error_; }
    long pid() const;

    // Reads what the program writes during at most `wait`, returning as soon as something came (or the output
    // ended): QProcess::waitForReadyRead's pace.
    void read_for(std::chrono::milliseconds wait);
    // Reads until `text` shows in the output; false when the program ended or `budget` passed first.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds budget);
    // Reads the output while waiting at most `timeout` for the end; the exit status, nothing while it still runs.
    std::optional<platform::ExitStatus> wait_for_exit(std::chrono::milliseconds timeout);
    bool running();

    // The end of the program's standard input.
    void close_stdin();
    // SIGTERM, as QProcess::terminate sends it.
    void request_quit();

    // Everything read from the program so far.
    const std::string& output() const { return output_; }

private:
    // One read of at most `wait`; the number of bytes read (none on a time-out or once the output has ended).
    std::size_t read_once(std::chrono::milliseconds wait);

    std::unique_ptr<platform::ChildProcess> process_ {};
    std::string start_error_ {};
    std::string output_ {};
    bool output_ended_ = false;
};

// The exit of a program that ended by itself with `code`, as opposed to one ended by a signal.
inline platform::ExitStatus exited_with(int code)
{
    return {.code = code, .signalled = false};
}

} // namespace velmora::testing

namespace velmora::platform {

// How GoogleTest shows an exit status in a failed check.
inline void PrintTo(const ExitStatus& status, std::ostream* out)
{
    *out << (status.signalled ? "signal " : "exit code ") << status.code;
}

} // namespace velmora::platform
