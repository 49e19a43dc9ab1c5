/*
 * Runs a program as a child process, collects its output as lines, and ends it with a quit request
 * first and a kill if that is not enough. After start(), the pumping, waiting and stopping methods
 * all draw output through read_until() and take_line(), which fill lines_ and call the sink.
 * Nothing here reads in the background, so output advances only during those calls. pid_ and,
 * behind a launcher, program_pid_ decide which process is signalled and which shared-memory files
 * are removed once it has ended.
 */
#include "sim/counter_process.h"

#include <algorithm>
#include <csignal>
#include <fstream>

#include <sys/types.h>

namespace velmora::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Variables of the simulation's own environment that would make the program look at this machine instead of the
// simulated desk.
constexpr const char* NOT_INHERITED[] = {"ProgramData", "PROGRAMDATA", "VELMORA_SKIP_SINGLE_INSTANCE",
                                         "VELMORA_VITALE"};
// A longer line reaches the sink in pieces of this size.
constexpr std::size_t LINE_LIMIT = 1 << 20;
constexpr auto NO_WAIT = std::chrono::milliseconds(0);
constexpr auto KILL_WAIT = std::chrono::seconds(5);
constexpr auto EXIT_STEP = std::chrono::milliseconds(50);

// A deadline already past gives 0, a read that does not wait, rather than a negative time.
double seconds_until(Clock::time_point deadline)
{
    return std::max(std::chrono::duration<double>(deadline - Clock::now()).count(), 0.0);
}

platform::ChildProcessOptions start_options(const std::string& program, const CounterProcess::Environment& environment,
                                            const std::filesystem::path& working_directory,
                                            const std::vector<std::string>& launcher,
                                            const std::filesystem::path& subreaper, const std::string& mount_namespace)
{
    // The words before the program: the launcher's, then the subreaper, which becomes the program in its process.
    std::vector<std::string> words = launcher;
    // The mount namespace is passed only as an option of the subreaper; without a subreaper it has
    // no effect here.
    if (!subreaper.empty()) {
        words.push_back(subreaper.string());
        if (!mount_namespace.empty()) {
            words.insert(words.end(), {"--mount-namespace", mount_namespace});
        }
    }
    words.push_back(program);
    // The first word is what gets started and the rest are its arguments: launcher {"a", "b"} with
    // program "p" and no subreaper starts "a" with "b" and "p". Without launcher and subreaper the
    // program itself is the first word.
    platform::ChildProcessOptions options {.program = words.front(), .lowered_priority = false};
    options.arguments.assign(words.begin() + 1, words.end());
    options.working_directory = working_directory.string();
    options.removed_environment.assign(std::begin(NOT_INHERITED), std::end(NOT_INHERITED));
    for (const auto& [name, value] : environment) {
        if (value) {
            options.environment.emplace_back(name, *value);
        } else {
            options.removed_environment.push_back(name);
        }
    }
    // Errors arrive in the same stream as the output, so lines_ and the sink hold both.
    options.merge_standard_error = true;
    return options;
}

} // namespace

std::vector<std::filesystem::path> faketime_leftovers(long pid, const std::filesystem::path& shared_memory)
{
    const std::string id = std::to_string(pid);
    return {shared_memory / ("faketime_shm_" + id), shared_memory / ("sem.faketime_sem_" + id)};
}

CounterProcess::CounterProcess(std::string program, Environment environment, LineSink on_line,
                               std::function<bool()> interrupted, std::filesystem::path working_directory,
                               std::vector<std::string> launcher, std::filesystem::path subreaper,
                               std::string mount_namespace, std::filesystem::path shared_memory)
    : program_(std::move(program)), environment_(std::move(environment)), on_line_(std::move(on_line)),
      interrupted_(std::move(interrupted)), working_directory_(std::move(working_directory)),
      launcher_(std::move(launcher)), subreaper_(std::move(subreaper)), mount_namespace_(std::move(mount_namespace)),
      shared_memory_(std::move(shared_memory))
{
}

// No quit request is made here: a program still running is killed at once. The wait comes before
// the cleaning because clean_after_end() does nothing while the child runs.
CounterProcess::~CounterProcess()
{
    if (running()) {
        kill_program();
        process_->wait_for_exit(std::chrono::duration<double>(KILL_WAIT).count());
    }
    clean_after_end();
}

void CounterProcess::clean_after_end()
{
    // Does nothing before a successful start, when pid_ is still 0, or while the process runs and
    // may still use these files.
    if (pid_ <= 0 || running()) {
        return;
    }
    // A launcher runs where the simulation does, the program (the launcher's child) where its shared memory is.
    std::vector<std::filesystem::path> leftovers
        = faketime_leftovers(pid_, launcher_.empty() ? shared_memory_ : std::filesystem::path("/dev/shm"));
    if (!launcher_.empty() && program_pid_ > 0) {
        const auto program_s = faketime_leftovers(program_pid_, shared_memory_);
        leftovers.insert(leftovers.end(), program_s.begin(), program_s.end());
    }
    // Errors are dropped: the files exist only if libfaketime ran in that process, and this method
    // may be called again after they are gone.
    std::error_code ignored;
    for (const auto& leftover : leftovers) {
        std::filesystem::remove(leftover, ignored);
    }
}

bool CounterProcess::start()
{
    platform::ChildStart started = platform::start_child_process(
        start_options(program_, environment_, working_directory_, launcher_, subreaper_, mount_namespace_));
    process_ = std::move(started.process);
    // On failure pid_ stays 0 and process_ empty, which the reading, stopping and cleaning methods
    // treat as a program that is not running.
    if (!process_) {
        return false;
    }
    pid_ = process_->pid();
    // Closed at once, as the program reads nothing: a read ends instead of waiting for the simulation.
    process_->close_stdin();
    return true;
}

long CounterProcess::program_pid()
{
    // Without a launcher the started process is the program. With one, the child's id is kept once
    // found, so it is still known for the cleaning after both have ended.
    if (launcher_.empty() || program_pid_ > 0 || pid_ <= 0) {
        return launcher_.empty() ? pid_ : program_pid_;
    }
    const std::string id = std::to_string(pid_);
    // Linux lists the ids of a task's children here, separated by spaces; the first is taken as
    // the program. An empty or unreadable list leaves 0, and the next call looks again.
    std::ifstream children("/proc/" + id + "/task/" + id + "/children");
    long child = 0;
    if (children >> child) {
        program_pid_ = child;
    }
    return program_pid_;
}

void CounterProcess::request_quit()
{
    // The id must be above 0: kill() with 0 would signal the simulation's own process group. While
    // the launcher's child is not yet known, the request goes to the launcher.
    if (const long program = program_pid(); !launcher_.empty() && program > 0) {
        ::kill(static_cast<pid_t>(program), SIGTERM);
    } else {
        process_->request_quit();
    }
}

void CounterProcess::kill_program()
{
    // The launcher killed alone would leave its child running.
    if (const long program = program_pid(); !launcher_.empty() && program > 0) {
        ::kill(static_cast<pid_t>(program), SIGKILL);
    }
    process_->kill();
}

bool CounterProcess::running() const
{
    return process_ && process_->running();
}

// Joins pieces into whole lines. A read that ends without a line or the size limit leaves its
// bytes in partial_ for the next one: "ab", then "c\r\n", gives the single line "abc". Blank lines
// are kept as empty strings.
void CounterProcess::take_line(platform::LineRead read)
{
    partial_ += read.bytes;
    if (read.outcome != platform::ReadOutcome::line && read.outcome != platform::ReadOutcome::limit) {
        return;
    }
    std::string line = std::move(partial_);
    partial_.clear();
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    lines_.push_back(line);
    if (on_line_) {
        on_line_(line);
    }
}

void CounterProcess::read_until(Clock::time_point deadline)
{
    if (!process_) {
        return;
    }
    // Waits for a first line, then takes those already written. A program that has ended wrote a finite output,
    // read to its end; one that still writes is read until the deadline.
    const bool ended = !running();
    double wait = seconds_until(deadline);
    while (true) {
        platform::LineRead read = process_->read_line(LINE_LIMIT, wait);
        const platform::ReadOutcome outcome = read.outcome;
        take_line(std::move(read));
        if ((outcome != platform::ReadOutcome::line && outcome != platform::ReadOutcome::limit)
            || (!ended && Clock::now() >= deadline)) {
            return;
        }
        // Only the first read may wait; after it, the loop stops as soon as no further line is
        // ready, often well before the deadline.
        wait = 0.0;
    }
}

void CounterProcess::pump(std::chrono::milliseconds wait)
{
    read_until(Clock::now() + wait);
}

bool CounterProcess::seen(const std::string& text) const
{
    return std::any_of(lines_.begin(), lines_.end(),
                       [&text](const std::string& line) { return line.find(text) != std::string::npos; });
}

bool CounterProcess::wait_for(const std::string& text, std::chrono::milliseconds timeout,
                              const std::function<void()>& between, std::size_t from)
{
    const auto deadline = Clock::now() + timeout;
    std::size_t looked = from;
    while (true) {
        // `looked` carries over between rounds, so each line is searched once. The search precedes
        // the deadline check, so a line that came with the last pump still counts.
        for (; looked < lines_.size(); ++looked) {
            if (lines_[looked].find(text) != std::string::npos) {
                return true;
            }
        }
        if (Clock::now() > deadline || !running() || interrupted()) {
            return false;
        }
        pump(std::chrono::milliseconds(100));
        if (between) {
            between();
        }
    }
}

bool CounterProcess::wait_for_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The output is read meanwhile: a program that fills the pipe during its quit would otherwise never end.
    while (running()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        // Short steps, cut at the deadline, let running() be checked again soon even when the
        // program writes nothing.
        read_until(std::min(deadline, Clock::now() + EXIT_STEP));
    }
    return true;
}

int CounterProcess::stop(std::chrono::milliseconds timeout, const std::string& line,
                         const std::function<void()>& on_line)
{
    if (running()) {
        // Taken before the quit request, so that a matching line written earlier does not set off
        // on_line.
        const std::size_t from = lines_.size();
        const auto start = Clock::now();
        request_quit();
        if (on_line && wait_for(line, timeout, {}, from)) {
            on_line();
        }
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // Both waits share one timeout: if the line and on_line took 3 s of 10 s, 7 s remain for
        // the exit. An overspent budget becomes 0, and a program still running is then killed at
        // once.
        if (!wait_for_exit(std::max(timeout - spent, std::chrono::milliseconds(0)))) {
            kill_program();
            process_->wait_for_exit(std::chrono::duration<double>(KILL_WAIT).count());
            pump(NO_WAIT);
            clean_after_end();
            return -1;
        }
    }
    // The program has ended, so this reads what is left in the pipe without waiting for more.
    pump(NO_WAIT);
    clean_after_end();
    return exit_code();
}

std::optional<int> CounterProcess::wait_for_end(const std::function<void()>& between)
{
    while (running()) {
        if (interrupted()) {
            // The program is left running and nothing is cleaned; a later stop() or the destructor
            // ends it.
            return std::nullopt;
        }
        pump(std::chrono::milliseconds(200));
        if (between) {
            between();
        }
    }
    pump(NO_WAIT);
    clean_after_end();
    return exit_code();
}

int CounterProcess::exit_code() const
{
    if (!process_) {
        return -1;
    }
    const std::optional<platform::ExitStatus> status = process_->wait_for_exit(0.0);
    // A code of 3 is returned as 3; an end by signal, or no status yet, gives -1. With a launcher
    // this is the launcher's status.
    return status && !status->signalled ? status->code : -1;
}

std::string CounterProcess::output() const
{
    std::string all;
    for (const std::string& line : lines_) {
        all += line;
        all += '\n';
    }
    return all;
}

} // namespace velmora::sim
