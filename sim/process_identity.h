#pragma once
// A process known by its id and the moment it started: the system gives an id again once its process has ended (a
// machine whose kernel.pid_max is 32768 goes round it within a run), so an id alone names a process only for a while.
// Whose writes are the counter's is decided per process known this way, never per id, or by the kernel's record of
// the processes started (process_starts), which knows a process that has gone.
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "sim/private_temp.h"
#include "sim/process_starts.h"

namespace velmora::sim {

// What the system tells of a process now: its parent and when it started (clock ticks since boot, the 22nd field of
// /proc/<pid>/stat).
struct ProcessStat {
    long parent = 0;
    std::uint64_t started = 0;
};

// A process: its id, and when it started.
struct ProcessIdentity {
    long pid = 0;
    std::uint64_t started = 0;
    auto operator<=>(const ProcessIdentity&) const = default;
};

// What the system tells of the process now at an id; nothing when none is there. The real one reads /proc.
using ProcessStatOf = std::function<std::optional<ProcessStat>(long pid)>;
ProcessStatOf proc_process_stat();

// The process now at `pid`, known by its start; nothing when none is there.
std::optional<ProcessIdentity> process_identity(long pid, const ProcessStatOf& stat_of);

// Whether `process` is `ancestor` or one of its descendants, as `stat_of` shows their parents now: a process that
// started before the ancestor is none of its descendants, and an id on the way that is now another process's (it
// started after the one below it) breaks the line.
bool descends_from(const ProcessIdentity& process, const ProcessIdentity& ancestor, const ProcessStatOf& stat_of);

// The process an event names: its id, and what the event holds of that very process beside it (fanotify's pidfd: a
// descriptor of the process, which tells whether it still holds its id; or that it had been reaped already).
struct EventWriter {
    long pid = 0;
    // A descriptor of the process, or none (-1).
    int pidfd = -1;
    // The event says the process had been reaped (no descriptor could be made of it).
    bool reaped = false;
    // The mount the file written was reached through, when the event holds the file.
    std::optional<std::uint64_t> mount_id {};
};

// Whose process each writer is. Where the kernel's record of the processes started is kept (ProcessStarts), it
// decides, so a writer that has ended and been reaped since (its id gone, or given to another) is still known;
// else, and where the record cannot tell, the process that holds the id when it is asked, decided once per process
// (its id and start) and kept for the run. Where the root runs in a mount namespace of its own (PrivateTemp), a write
// whose file is known to have gone through one of that namespace's mounts is the root's by construction; one that
// went through another mount is judged by its writer as above (a descendant may write through a mount the namespace
// did not hold when it was made: its own namespace's, the machine's, another process's root, a mount made since).
// A writer that nothing can name (it has gone, and the record is not kept or cannot tell) is counted, and taken for
// no one's: another program's file never passes for the root's.
class WriterVerdicts {
public:
    explicit WriterVerdicts(ProcessStatOf stat_of = proc_process_stat(),
                            std::shared_ptr<ProcessStarts> starts = nullptr,
                            std::shared_ptr<const PrivateTemp> root_namespace = nullptr)
        : stat_of_(std::move(stat_of)), starts_(std::move(starts)), root_namespace_(std::move(root_namespace))
    { }

    // The process whose own and descendants' writes are the counter's, while it runs.
    void set_root(long pid);
    bool has_root() const { return root_.has_value(); }
    // Whether `writer` is the root or one of its descendants; false when no root is set.
    bool counter_s(const EventWriter& writer);
    bool counter_s(long pid) { return counter_s(EventWriter {.pid = pid}); }
    // How many writers nothing could name, taken for no one's.
    std::size_t unnamed() const { return unnamed_; }
    // The root's own mount namespace, when it has one.
    const PrivateTemp* root_namespace() const { return root_namespace_.get(); }

private:
    bool by_lineage(const ProcessIdentity& process);

    ProcessStatOf stat_of_;
    std::shared_ptr<ProcessStarts> starts_;
    std::shared_ptr<const PrivateTemp> root_namespace_;
    std::optional<ProcessIdentity> root_ {};
    std::optional<ProcessRecord::Entry> root_entry_ {};
    std::map<ProcessIdentity, bool> known_ {};
    std::size_t unnamed_ = 0;
};

} // namespace velmora::sim
