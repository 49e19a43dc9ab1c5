#include "sim/process_tree.h"

#include <fstream>
#include <string>

namespace velmora::sim {

namespace {

// Deeper than any chain of processes the counter starts.
constexpr int ANCESTRY_MAX = 64;

// The parent of `pid` from /proc/<pid>/stat (its fourth field, after the command's name in parentheses); 0 when the
// process is gone.
long parent_of(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 4 >= line.size()) {
        return 0;
    }
    // ") S <ppid> ..."
    try {
        return std::stol(line.substr(name_end + 4));
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

bool descends_from(long pid, long ancestor)
{
    for (int step = 0; step < ANCESTRY_MAX && pid > 1; ++step) {
        if (pid == ancestor) {
            return true;
        }
        pid = parent_of(pid);
    }
    return ancestor > 0 && pid == ancestor;
}

} // namespace velmora::sim
