#pragma once
// The POSIX message queues of the machine (mq_open's, in the system's IPC namespace), listed through the mqueue
// file system mounted in a mount namespace of the listing thread's own (no such file system is mounted here for
// the machine), and what the queues made during a run still hold at its end: the identity check reads them.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora::sim {

// The names of the message queues there now ("/name"); nothing when they cannot be listed (the listing needs the
// administrator's capability to mount the file system, where none is mounted at /dev/mqueue).
std::optional<std::set<std::string>> message_queue_names();

// Each queue there now but not in `before`, with what it holds: its name, then its messages one a line, as
// ("the POSIX message queue /name", text). The messages are read and sent back in their order and priority, so the
// queue holds them still.
std::vector<std::pair<std::string, std::string>> message_queues_made(const std::set<std::string>& before);

} // namespace velmora::sim
