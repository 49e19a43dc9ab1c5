#pragma once
// The processes below another and their threads, read from /proc: the simulation reads what the counter's processes
// show every account of the machine (process_identity tells whose a writer is).
#include <vector>

namespace velmora::sim {

// `pid` and every process below it now (read from each task's /proc/<pid>/task/<tid>/children), parents first;
// nothing when it has ended.
std::vector<long> process_and_descendants(long pid);

// The threads of `pid` (/proc/<pid>/task); nothing when it has ended.
std::vector<long> tasks_of(long pid);

} // namespace velmora::sim
