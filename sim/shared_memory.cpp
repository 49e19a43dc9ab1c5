/*
 * Copies out the contents of the System V segments made by given processes. The kernel's table is
 * parsed first, then each matching segment is attached read-only, copied and detached, so the
 * result holds no mapping.
 */
#include "sim/shared_memory.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <sys/shm.h>

namespace velmora::sim {

namespace {

// Above any segment the counter's libraries make.
constexpr std::size_t SEGMENT_MAX_BYTES = std::size_t {64} << 20U;

struct Segment {
    int id = -1;
    std::size_t size = 0;
    long maker = 0;
};

// /proc/sysvipc/shm: a heading, then "key shmid perms size cpid lpid ..." a segment a line.
std::vector<Segment> segments()
{
    std::vector<Segment> found;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    // The heading is dropped here; if the table cannot be opened, the loop below ends at once and
    // the list is empty.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long long key = 0;
        Segment segment;
        std::string perms;
        // Extraction stops at the creator's process id; a line that does not parse that far is
        // left out.
        if (fields >> key >> segment.id >> perms >> segment.size >> segment.maker) {
            found.push_back(segment);
        }
    }
    return found;
}

} // namespace

std::vector<std::pair<std::string, std::string>> shared_memory_left(const std::set<long>& makers)
{
    std::vector<std::pair<std::string, std::string>> left;
    for (const Segment& segment : segments()) {
        if (!makers.contains(segment.maker)) {
            continue;
        }
        void* const mapped = ::shmat(segment.id, nullptr, SHM_RDONLY);
        // shmat reports failure as -1, not null; such a segment is skipped.
        if (mapped == reinterpret_cast<void*>(-1)) {
            continue;
        }
        // The copy must be made before the detach, and holds at most the first 64 MiB.
        const std::string bytes(static_cast<const char*>(mapped), std::min(segment.size, SEGMENT_MAX_BYTES));
        ::shmdt(mapped);
        left.emplace_back("the System V shared memory segment " + std::to_string(segment.id) + " made by process "
                              + std::to_string(segment.maker),
                          bytes);
    }
    return left;
}

} // namespace velmora::sim
