#pragma once
// A process known by its id and the moment it started: the system gives an id again once its process has ended (a
// machine whose kernel.pid_max is 32768 goes round it within a run), so an id alone names a process only for a while.
// Whose writes are the counter's is decided per process known this way, never per id.
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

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

// Whose process each writer is, decided once per process (its id and start) and kept for the run.
class WriterVerdicts {
public:
    explicit WriterVerdicts(ProcessStatOf stat_of = proc_process_stat()) : stat_of_(std::move(stat_of)) { }

    // The process whose own and descendants' writes are the counter's.
    void set_root(long pid);
    bool has_root() const { return root_.has_value(); }
    // Whether the process now at `pid` is the root or one of its descendants; false when none is there.
    bool counter_s(long pid);

private:
    ProcessStatOf stat_of_;
    std::optional<ProcessIdentity> root_ {};
    std::map<ProcessIdentity, bool> known_ {};
};

} // namespace velmora::sim
