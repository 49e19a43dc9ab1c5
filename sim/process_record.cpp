#include "sim/process_record.h"

namespace velmora::sim {

ProcessRecord::Entry ProcessRecord::added(long pid, Process process)
{
    processes_.push_back(process);
    const Entry entry = processes_.size() - 1;
    by_pid_[pid].push_back(entry);
    return entry;
}

ProcessRecord::Entry ProcessRecord::at(long pid)
{
    const auto found = by_pid_.find(pid);
    if (found == by_pid_.end()) {
        return added(pid, Process {.origin = Origin::older});
    }
    const Entry last = found->second.back();
    // The last one there has ended: the one there now started untold.
    return processes_[last].ended ? added(pid, Process {.origin = Origin::untold}) : last;
}

void ProcessRecord::started(long child, long parent)
{
    const Entry starter = at(parent);
    added(child, Process {.origin = Origin::told, .parent = starter});
}

void ProcessRecord::ended(long pid)
{
    processes_[at(pid)].ended = true;
}

void ProcessRecord::executed(long pid)
{
    const auto found = by_pid_.find(pid);
    if (found != by_pid_.end()) {
        processes_[found->second.back()].ended = false;
    }
}

std::optional<bool> ProcessRecord::descends(Entry entry, Entry root) const
{
    // A process's parent was met before it: the walk goes back through the record to its start.
    for (;;) {
        if (entry == root) {
            return true;
        }
        const Process& process = processes_[entry];
        if (process.origin == Origin::older) {
            return false;
        }
        if (process.origin == Origin::untold) {
            return std::nullopt;
        }
        entry = process.parent;
    }
}

std::optional<bool> ProcessRecord::descends(long pid, WriterPresence presence, Entry root) const
{
    std::vector<Entry> candidates;
    const auto found = by_pid_.find(pid);
    const std::vector<Entry> none;
    const std::vector<Entry>& there = found != by_pid_.end() ? found->second : none;
    switch (presence) {
    case WriterPresence::holds_its_id:
        if (there.empty()) {
            // Older than the record, and not the root (which the record knows).
            return lost_ ? std::nullopt : std::optional<bool>(false);
        }
        // A process that ended and was not yet reaped (a zombie) still holds its id: it is the last one started
        // there, unless a start since was lost.
        if (processes_[there.back()].ended && lost_) {
            return std::nullopt;
        }
        candidates.push_back(there.back());
        break;
    case WriterPresence::ended:
        for (const Entry entry : there) {
            if (processes_[entry].ended) {
                candidates.push_back(entry);
            }
        }
        break;
    case WriterPresence::untold:
        if (there.empty()) {
            return lost_ ? std::nullopt : std::optional<bool>(false);
        }
        candidates = there;
        break;
    }
    std::optional<bool> verdict;
    for (const Entry entry : candidates) {
        const std::optional<bool> one = descends(entry, root);
        if (!one || (verdict && *verdict != *one)) {
            return std::nullopt;
        }
        verdict = one;
    }
    // A process the record lost may be missing from a line that led to the root.
    if (verdict == false && lost_) {
        return std::nullopt;
    }
    return verdict;
}

} // namespace velmora::sim
