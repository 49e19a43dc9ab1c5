#pragma once
// The POSIX message queues of the machine (mq_open's, in the system's IPC namespace): listed through the mqueue file
// system mounted in a mount namespace of the listing thread's own (no such file system is mounted here for the
// machine), known as a process holds them (its descriptors on that file system), and what the queues of the
// counter's still hold at a run's end: the identity check reads them. Another program's queue is never opened.
#include <compare>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora::sim {

// A message queue a process held open: its name ("/name") and the queue's inode, so that a queue removed and made
// again under the same name by another program is not taken for it.
struct HeldQueue {
    std::string name {};
    unsigned long long inode = 0;

    auto operator<=>(const HeldQueue&) const = default;
};

// The names of the message queues there now ("/name"); nothing when they cannot be listed (the listing needs the
// administrator's capability to mount the file system, where none is mounted at /dev/mqueue).
std::optional<std::set<std::string>> message_queue_names();

// The message queues process `pid` holds open now (its descriptors on the mqueue file system); nothing when it has
// ended or its descriptors cannot be read.
std::vector<HeldQueue> queues_held_by(long pid);

// Each queue of `held` (those the counter's processes held open) there now, still the same queue and not in
// `before` (a queue there before the run is another program's even when the counter opened it), with what it
// holds: its name, then its messages one a line, as ("the POSIX message queue /name", text). Their messages are
// taken and given back in their order and priority; every other queue of the machine is left alone.
std::vector<std::pair<std::string, std::string>> message_queues_made(const std::set<std::string>& before,
                                                                     const std::set<HeldQueue>& held);

} // namespace velmora::sim
