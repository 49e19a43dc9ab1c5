#include "sim/process_watch.h"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>

#include "core/threads.h"
#include "sim/process_tree.h"

namespace velmora::sim {

namespace {

// The most of a command line read (its arguments may reach the system's ARG_MAX, 2 MiB here).
constexpr std::size_t CMDLINE_MAX_BYTES = std::size_t {1} << 20U;
constexpr std::size_t COMM_MAX_BYTES = 64;
// The most of an environment read (it shares the system's ARG_MAX with the arguments).
constexpr std::size_t ENVIRON_MAX_BYTES = std::size_t {1} << 20U;

// What a file of /proc holds (its size shows as 0), at most `max` bytes; nothing when it cannot be read (the
// process ended).
std::optional<std::string> proc_file(const std::string& path, std::size_t max)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char> {});
    if (bytes.size() > max) {
        bytes.resize(max);
    }
    return bytes;
}

// The entries of an environment, NUL-separated in /proc ("NAME=value").
std::set<std::string> environment_entries(const std::string& bytes)
{
    std::set<std::string> entries;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        if (end > start) {
            entries.insert(bytes.substr(start, end - start));
        }
        start = end + 1;
    }
    return entries;
}

// The arguments of a command line, NUL-separated in /proc, separated by blanks.
std::string arguments_text(std::string bytes)
{
    while (!bytes.empty() && bytes.back() == '\0') {
        bytes.pop_back();
    }
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    return bytes;
}

} // namespace

ProcessWatch::ProcessWatch(Look look, std::chrono::milliseconds interval) : look_(std::move(look)), interval_(interval)
{
    thread_ = core::start_thread("sim processes", [this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            look_once();
            woken.wait_for(lock, stop, interval_, [] { return false; });
        }
    });
}

ProcessWatch::~ProcessWatch()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void ProcessWatch::look_into(const std::string& where, const std::string& text)
{
    if (text.empty() || !texts_.insert(where.substr(0, where.find(' ')) + '\n' + text).second) {
        return;
    }
    for (std::string& leak : look_(where, text)) {
        leaks_.push_back(std::move(leak));
    }
}

void ProcessWatch::look_once()
{
    const long root = root_;
    if (root <= 0) {
        return;
    }
    // The watched process's environment is the simulation's, which its helpers inherit: what a helper's holds
    // beyond it is what the counter gave it.
    const auto given = proc_file("/proc/" + std::to_string(root) + "/environ", ENVIRON_MAX_BYTES);
    const std::set<std::string> inherited = given ? environment_entries(*given) : std::set<std::string> {};
    for (const long pid : process_and_descendants(root)) {
        processes_.insert(pid);
        for (HeldQueue& queue : queues_held_by(pid)) {
            queues_.insert(std::move(queue));
        }
        const std::string proc = "/proc/" + std::to_string(pid);
        const auto cmdline = proc_file(proc + "/cmdline", CMDLINE_MAX_BYTES);
        if (cmdline) {
            look_into("command line of process " + std::to_string(pid), arguments_text(*cmdline));
        }
        const auto environment = pid == root ? std::nullopt : proc_file(proc + "/environ", ENVIRON_MAX_BYTES);
        if (environment) {
            std::string added;
            for (const std::string& entry : environment_entries(*environment)) {
                if (!inherited.contains(entry)) {
                    added += entry + "\n";
                }
            }
            look_into("environment of process " + std::to_string(pid), added);
        }
        for (const long task : tasks_of(pid)) {
            const auto comm = proc_file(proc + "/task/" + std::to_string(task) + "/comm", COMM_MAX_BYTES);
            if (comm) {
                std::string name = *comm;
                if (!name.empty() && name.back() == '\n') {
                    name.pop_back();
                }
                look_into("name of thread " + std::to_string(task) + " of process " + std::to_string(pid), name);
            }
        }
    }
}

ProcessWatch::Seen ProcessWatch::finish()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    return {.texts = texts_.size(),
            .processes = std::move(processes_),
            .queues = std::move(queues_),
            .leaks = std::move(leaks_)};
}

} // namespace velmora::sim
