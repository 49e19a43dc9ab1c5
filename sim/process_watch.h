#pragma once
// What the processes the counter runs show every account of the machine while they run: the command line of the
// counter's process and of each of its descendants (/proc/<pid>/cmdline) and the name of each of their threads
// (/proc/<pid>/task/<tid>/comm); and what they show their own account: each descendant's environment
// (/proc/<pid>/environ, the entries the watched process was not started with) and the POSIX message queues they hold
// open. Read again at every interval from the counter's start until finish. A process that starts and ends between
// two reads is not seen. With the counter run as a child subreaper (velmora_sim_subreaper), what it starts and
// leaves behind stays among its descendants.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/message_queues.h"

namespace velmora::sim {

// How often the process table is read.
inline constexpr std::chrono::milliseconds PROCESS_LOOK_INTERVAL {50};

class ProcessWatch {
public:
    // What a text holds that must not be there (the identity check), as leak lines: `text` is what `where` shows.
    using Look = std::function<std::vector<std::string>(const std::string& where, std::string_view text)>;

    explicit ProcessWatch(Look look, std::chrono::milliseconds interval = PROCESS_LOOK_INTERVAL);
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // The process whose own and descendants' command lines and thread names are read, once started.
    void watch(long pid) { root_ = pid; }

    struct Seen {
        // How many distinct command lines, environments and thread names were read.
        std::size_t texts = 0;
        // Every process seen among the counter's (the counter's own, its descendants).
        std::set<long> processes {};
        // Every POSIX message queue one of them held open.
        std::set<HeldQueue> queues {};
        // What `look` found in them.
        std::vector<std::string> leaks {};
    };
    // Stops reading; what was seen. Once.
    Seen finish();

private:
    void look_once();
    void look_into(const std::string& where, const std::string& text);

    const Look look_;
    const std::chrono::milliseconds interval_;
    std::atomic<long> root_ {0};
    // Touched by the watching thread only, then by finish() once it is joined.
    std::set<std::string> texts_ {};
    std::set<long> processes_ {};
    std::set<HeldQueue> queues_ {};
    std::vector<std::string> leaks_ {};
    std::jthread thread_ {};
};

} // namespace velmora::sim
