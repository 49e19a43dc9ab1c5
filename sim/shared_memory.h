#pragma once
// The System V shared memory segments a run's processes leave behind (what Qt's QSharedMemory makes on this system):
// each one any account may attach to, listed in /proc/sysvipc/shm with the process that made it.
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora::sim {

// Each segment still there that one of `makers` made, as (where, its bytes), read without changing it.
std::vector<std::pair<std::string, std::string>> shared_memory_left(const std::set<long>& makers);

} // namespace velmora::sim
