/*
 * Walks the process tree breadth first through /proc, going by each thread's list of children,
 * because a child is listed under the thread that started it. Processes may come and go during the
 * walk, so the result is no exact snapshot.
 */
#include "sim/process_tree.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace velmora::sim {

namespace {

// More than the counter and all it starts ever are.
constexpr std::size_t PROCESSES_MAX = 4096;

} // namespace

std::vector<long> tasks_of(long pid)
{
    std::vector<long> tasks;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        try {
            tasks.push_back(std::stol(it->path().filename().string()));
        } catch (const std::exception&) {
            // No task.
        }
    }
    return tasks;
}

std::vector<long> process_and_descendants(long pid)
{
    if (!std::filesystem::exists("/proc/" + std::to_string(pid))) {
        return {};
    }
    std::vector<long> processes {pid};
    std::set<long> seen {pid};
    // Goes by index because the list grows inside the loop. The limit is tested per parent, so one
    // parent's children can carry the result past it.
    for (std::size_t next = 0; next < processes.size() && processes.size() < PROCESSES_MAX; ++next) {
        const long parent = processes[next];
        for (const long task : tasks_of(parent)) {
            std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(task) + "/children");
            for (long child = 0; children >> child;) {
                // A child given to another parent during the walk may show up twice; it is kept
                // once.
                if (seen.insert(child).second) {
                    processes.push_back(child);
                }
            }
        }
    }
    return processes;
}

} // namespace velmora::sim
