#pragma once
// A record of the processes the machine starts, each with the process that started it, kept as the kernel tells of
// each start (before the new process runs, so before it can write, end and be reaped) and of each end: whose a
// process was is decided on the record even once it has ended, its id perhaps given to another since. A process
// older than the record is known only by its id (it started before the record was kept).
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace velmora::sim {

// What an event tells of the process it names beside its id.
enum class WriterPresence {
    // It is the process at that id now (it has not been reaped).
    holds_its_id,
    // It ended and was reaped.
    ended,
    // Nothing more.
    untold,
};

class ProcessRecord {
public:
    // One process the record knows, in the order the record met it.
    using Entry = std::size_t;

    // The process `child` was started by the process at `parent` (process ids: a thread is no process).
    void started(long child, long parent);
    // The process at `pid` ended.
    void ended(long pid);
    // The process at `pid` runs a new program: still running, though it may have been told ended (a thread of it
    // other than its first ran the program, and the first ended).
    void executed(long pid);
    // Some of what the kernel had to tell was lost: a process may be missing.
    void lost() { lost_ = true; }
    bool lost_some() const { return lost_; }

    // The process at `pid` now, as far as the record knows: the last one started there, else one older than the
    // record.
    Entry at(long pid);
    // Whether the process that was at `pid` when it was named, as `presence` tells which one it is, is `root` or
    // descends from it (started by it, or by one of those, at any depth); nothing when the record cannot tell (the
    // processes that were at that id disagree, or some of what the kernel told was lost). A process that holds its
    // id though the record has its end (one not yet reaped by its parent) is the last one the record started there.
    std::optional<bool> descends(long pid, WriterPresence presence, Entry root) const;

private:
    enum class Origin {
        // Its start was told: its parent is known.
        told,
        // Already running when the record began.
        older,
        // Met without its start told (lost).
        untold,
    };
    struct Process {
        Origin origin = Origin::told;
        Entry parent = 0;
        bool ended = false;
    };
    Entry added(long pid, Process process);
    std::optional<bool> descends(Entry entry, Entry root) const;

    std::vector<Process> processes_ {};
    // Each id's processes, in the order they started.
    std::map<long, std::vector<Entry>> by_pid_ {};
    bool lost_ = false;
};

} // namespace velmora::sim
