#include "support/program_run.h"

#include <algorithm>
#include <utility>

namespace velmora::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Output is read in pieces of at most this size.
constexpr std::size_t READ_LIMIT = 64 * 1024;
// The exit is checked at least this often while the output is read.
constexpr auto EXIT_CHECK_STEP = std::chrono::milliseconds(50);
constexpr auto KILL_WAIT = std::chrono::seconds(10);

double seconds(std::chrono::milliseconds wait)
{
    return std::chrono::duration<double>(wait).count();
}

std::chrono::milliseconds until(Clock::time_point deadline)
{
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                    std::chrono::milliseconds(0));
}

} // namespace

ProgramRun::ProgramRun(platform::ChildProcessOptions options)
{
    options.merge_standard_error = true;
    options.lowered_priority = false;
    platform::ChildStart start = platform::start_child_process(options);
    process_ = std::move(start.process);
    start_error_ = std::move(start.error);
}

ProgramRun::~ProgramRun()
{
    if (process_ && process_->running()) {
        process_->kill();
        process_->wait_for_exit(seconds(KILL_WAIT));
    }
}

long ProgramRun::pid() const
{
    return process_ ? process_->pid() : -1;
}

std::size_t ProgramRun::read_once(std::chrono::milliseconds wait)
{
    if (!process_ || output_ended_) {
        return 0;
    }
    platform::LineRead read = process_->read_line(READ_LIMIT, seconds(wait));
    output_ += read.bytes;
    if (read.outcome == platform::ReadOutcome::end || read.outcome == platform::ReadOutcome::error) {
        output_ended_ = true;
    }
    return read.bytes.size();
}

void ProgramRun::read_for(std::chrono::milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    while (!output_ended_ && read_once(until(deadline)) == 0 && Clock::now() < deadline) { }
}

bool ProgramRun::wait_for_output(std::string_view text, std::chrono::milliseconds budget)
{
    const Clock::time_point deadline = Clock::now() + budget;
    while (output_.find(text) == std::string::npos) {
        if (output_ended_ || !started() || Clock::now() >= deadline) {
            return false;
        }
        read_for(until(deadline));
    }
    return true;
}

std::optional<platform::ExitStatus> ProgramRun::wait_for_exit(std::chrono::milliseconds timeout)
{
    if (!process_) {
        return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
        if (const auto status = process_->wait_for_exit(0.0)) {
            // What it wrote last; a child it left behind holding the output is not waited for.
            while (read_once(std::chrono::milliseconds(0)) > 0) { }
            return status;
        }
        const std::chrono::milliseconds step = std::min(until(deadline), EXIT_CHECK_STEP);
        if (step.count() == 0) {
            return std::nullopt;
        }
        if (output_ended_) {
            process_->wait_for_exit(seconds(step));
        } else {
            read_once(step);
        }
    }
}

bool ProgramRun::running()
{
    return process_ && process_->running();
}

void ProgramRun::close_stdin()
{
    if (process_) {
        process_->close_stdin();
    }
}

void ProgramRun::request_quit()
{
    if (process_) {
        process_->request_quit();
    }
}

} // namespace velmora::testing
