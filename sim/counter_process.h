#pragma once
// The real counter program velmora_wp as a child process of the simulation: started with its environment by the
// platform's own child process (fork and exec, never QProcess's vfork-like clone, which corrupts the thread
// sanitizer's runtime), its output and errors read line by line as they come, stopped the way a Windows session
// ends it (a quit request).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace velmora::sim {

// What libfaketime leaves in the shared-memory folder for the process `pid` it ran in: its shared clock
// ("faketime_shm_<pid>") and its semaphore ("sem.faketime_sem_<pid>"). Removed once that process has ended: a later
// process given the same id would find them.
std::vector<std::filesystem::path> faketime_leftovers(long pid,
                                                      const std::filesystem::path& shared_memory = "/dev/shm");

class CounterProcess {
public:
    using LineSink = std::function<void(const std::string& line)>;
    // Variables set over the simulation's own environment; one without a value is removed from it.
    using Environment = std::map<std::string, std::optional<std::string>>;

    // `interrupted`, when set, is asked between two reads: once true, the waits below end early. The program runs
    // in `working_directory` (the simulation's own when empty), started through `launcher` when it is given (the
    // words before the program: a tracer that runs it as its child, its exit status the program's); the quit
    // request and a kill then go to the program itself. With a `subreaper` (velmora_sim_subreaper), the program's
    // own process is made a child subreaper before it runs: what it starts and leaves behind stays below it; with a
    // `mount_namespace` too (the path of a descriptor of one, see PrivateTemp), it enters that namespace first, and
    // libfaketime's leftovers are looked for in `shared_memory` (the folder that stands at /dev/shm there).
    CounterProcess(std::string program, Environment environment, LineSink on_line,
                   std::function<bool()> interrupted = {}, std::filesystem::path working_directory = {},
                   std::vector<std::string> launcher = {}, std::filesystem::path subreaper = {},
                   std::string mount_namespace = {}, std::filesystem::path shared_memory = "/dev/shm");
    ~CounterProcess();
    CounterProcess(const CounterProcess&) = delete;
    CounterProcess& operator=(const CounterProcess&) = delete;

    // False when the program could not be started.
    bool start();
    bool running() const;
    // The process id of what was started (the launcher, when there is one) once started; 0 before.
    long pid() const { return pid_; }
    // Reads what the program wrote during at most `wait` (what is already there once it has ended), handing each
    // complete line to the sink.
    void pump(std::chrono::milliseconds wait);
    // Pumps until a line holding `text` shows among the lines from index `from` on; false when `timeout`
    // passed, the program ended or the wait was interrupted first. `between` runs after each read.
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout, const std::function<void()>& between,
                  std::size_t from = 0);
    bool seen(const std::string& text) const;
    // Asks the program to quit and waits for its end; its exit code, or -1 when it had to be killed or crashed.
    // `on_line`, when set, runs once as soon as the program writes a line holding `line` during its quit.
    int stop(std::chrono::milliseconds timeout, const std::string& line = {}, const std::function<void()>& on_line = {});
    // Waits for the program to end by itself (someone closed it); its exit code, or nothing when the wait was
    // interrupted first.
    std::optional<int> wait_for_end(const std::function<void()>& between);

    const std::vector<std::string>& lines() const { return lines_; }
    std::string output() const;

private:
    // Reads lines until `deadline`, then those already written.
    void read_until(std::chrono::steady_clock::time_point deadline);
    void take_line(platform::LineRead read);
    // Drains the output while waiting at most `timeout` for the end; false while the program still runs.
    bool wait_for_exit(std::chrono::milliseconds timeout);
    bool interrupted() const { return interrupted_ && interrupted_(); }
    int exit_code() const;
    // Once the program has ended: libfaketime's leftovers removed.
    void clean_after_end();
    // The program's own process: the launcher's child, once it shows; 0 while it does not.
    long program_pid();
    void request_quit();
    void kill_program();

    const std::string program_;
    const Environment environment_;
    const LineSink on_line_;
    const std::function<bool()> interrupted_;
    const std::filesystem::path working_directory_;
    const std::vector<std::string> launcher_;
    const std::filesystem::path subreaper_;
    const std::string mount_namespace_;
    const std::filesystem::path shared_memory_;
    long program_pid_ = 0;
    std::unique_ptr<platform::ChildProcess> process_{};
    long pid_ = 0;
    std::string partial_{};
    std::vector<std::string> lines_{};
};

} // namespace velmora::sim
