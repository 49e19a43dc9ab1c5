#pragma once
// The processes the machine starts and ends, as the kernel tells them while they do (its process events connector,
// on a netlink socket: it needs the network administrator's capability, in the machine's first user and process
// namespaces), kept in a ProcessRecord from the moment it listens until it is destroyed. A process is told as it
// starts, before it runs: a writer that has ended and been reaped by the time its write is read is still known.
// Read on a thread of its own, so that the kernel's messages do not pile up while its users are busy; the record is
// brought up to date before each question.
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "sim/process_record.h"

namespace velmora::sim {

class ProcessStarts {
    struct Socket {
        int fd;
    };

public:
    // Listening from now on; nothing where the system tells nothing (no capability, another namespace, no
    // connector).
    static std::shared_ptr<ProcessStarts> listen();
    // Through listen() only.
    explicit ProcessStarts(Socket socket);
    ~ProcessStarts();
    ProcessStarts(const ProcessStarts&) = delete;
    ProcessStarts& operator=(const ProcessStarts&) = delete;

    // See ProcessRecord, on all the kernel told up to now.
    ProcessRecord::Entry at(long pid);
    std::optional<bool> descends(long pid, WriterPresence presence, ProcessRecord::Entry root);
    // Whether some of what the kernel had to tell was lost (more at once than the socket could hold).
    bool lost_some();

private:
    // Brings the record up to date with what the kernel told; what it told beside the starts, ends and programs run
    // goes to `other` (the connector's header, the event). Under mutex_.
    template <class Other> void read_told(Other&& other);
    void run(const std::stop_token& stop);

    const int socket_;
    bool listening_ = false;
    std::mutex mutex_;
    ProcessRecord record_ {};
    std::jthread thread_ {};
};

} // namespace velmora::sim
