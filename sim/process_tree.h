#pragma once
// Whether a process is another's descendant, read from /proc: the simulation tells the counter's writes (its own and
// its children's) from those of the machine's other programs.
#include <vector>

namespace velmora::sim {

// Whether `pid` is `ancestor` or one of its descendants, as /proc shows their parents now; false for a process that
// has ended.
bool descends_from(long pid, long ancestor);

// `pid` and every process below it now (read from each task's /proc/<pid>/task/<tid>/children), parents first;
// nothing when it has ended.
std::vector<long> process_and_descendants(long pid);

// The threads of `pid` (/proc/<pid>/task); nothing when it has ended.
std::vector<long> tasks_of(long pid);

} // namespace velmora::sim
