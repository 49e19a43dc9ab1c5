#include "sim/process_identity.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::sim {

namespace {

// Deeper than any chain of processes the counter starts.
constexpr int LINEAGE_STEPS_MAX = 64;
// The fields of /proc/<pid>/stat after the command's name: the state is the 3rd, the parent the 4th, the start the
// 22nd.
constexpr int STAT_START_FIELD = 22;
constexpr int STAT_FIRST_FIELD_AFTER_NAME = 3;

} // namespace

ProcessStatOf proc_process_stat()
{
    return [](long pid) -> std::optional<ProcessStat> {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (pid <= 0 || !std::getline(file, line)) {
            return std::nullopt;
        }
        // "<pid> (<name>) <state> <ppid> ...": the name may hold blanks and parentheses, so the last ')' ends it.
        const auto name_end = line.rfind(')');
        if (name_end == std::string::npos) {
            return std::nullopt;
        }
        std::istringstream fields(line.substr(name_end + 1));
        std::string field;
        ProcessStat stat;
        for (int number = STAT_FIRST_FIELD_AFTER_NAME; number <= STAT_START_FIELD && fields >> field; ++number) {
            try {
                if (number == STAT_FIRST_FIELD_AFTER_NAME + 1) {
                    stat.parent = std::stol(field);
                } else if (number == STAT_START_FIELD) {
                    stat.started = std::stoull(field);
                    return stat;
                }
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    };
}

std::optional<ProcessIdentity> process_identity(long pid, const ProcessStatOf& stat_of)
{
    const auto stat = stat_of(pid);
    if (!stat) {
        return std::nullopt;
    }
    return ProcessIdentity {.pid = pid, .started = stat->started};
}

bool descends_from(const ProcessIdentity& process, const ProcessIdentity& ancestor, const ProcessStatOf& stat_of)
{
    ProcessIdentity at = process;
    for (int step = 0; step < LINEAGE_STEPS_MAX; ++step) {
        if (at == ancestor) {
            return true;
        }
        if (at.pid <= 1 || at.started < ancestor.started) {
            return false;
        }
        const auto stat = stat_of(at.pid);
        if (!stat || stat->started != at.started) {
            return false;
        }
        const auto parent = stat_of(stat->parent);
        // A parent started after its child is a process that took the id of one that ended.
        if (!parent || parent->started > at.started) {
            return false;
        }
        at = ProcessIdentity {.pid = stat->parent, .started = parent->started};
    }
    return false;
}

void WriterVerdicts::set_root(long pid)
{
    root_ = process_identity(pid, stat_of_);
    root_entry_ = root_ && starts_ ? std::optional<ProcessRecord::Entry>(starts_->at(pid)) : std::nullopt;
}

bool WriterVerdicts::counter_s(const EventWriter& writer)
{
    if (!root_) {
        return false;
    }
    // Through one of the root's namespace's mounts: the root's, whatever became of the writer since. Through another
    // mount (a helper in a namespace of its own, one that entered another, a file reached by another process's root
    // or working folder, a mount made since), the writer decides as anywhere else: a mount adds, never takes away.
    if (root_namespace_ && writer.mount_id && root_namespace_->holds_mount(*writer.mount_id)) {
        return true;
    }
    // The writer holds its id while its descriptor can still be signalled (a zombie can: it holds its id until it is
    // reaped).
    const auto signalled
        = [&writer] { return syscall(SYS_pidfd_send_signal, writer.pidfd, 0, nullptr, 0) == 0 || errno == EPERM; };
    const bool holds = writer.pidfd >= 0 && signalled();
    const WriterPresence presence = holds    ? WriterPresence::holds_its_id
        : writer.pidfd >= 0 || writer.reaped ? WriterPresence::ended
                                             : WriterPresence::untold;
    if (starts_ && root_entry_) {
        if (const auto told = starts_->descends(writer.pid, presence, *root_entry_)) {
            return *told;
        }
    }
    // The process at its id now, the writer when its descriptor can still be signalled after its identity was read.
    const auto process = presence != WriterPresence::ended ? process_identity(writer.pid, stat_of_) : std::nullopt;
    if (process && (writer.pidfd < 0 || signalled())) {
        return by_lineage(*process);
    }
    ++unnamed_;
    return false;
}

bool WriterVerdicts::by_lineage(const ProcessIdentity& process)
{
    const long pid = process.pid;
    const auto known = known_.find(process);
    if (known != known_.end()) {
        return known->second;
    }
    const bool verdict = descends_from(process, *root_, stat_of_);
    // Decided on what the system showed of that process: kept only when the id is still its own.
    if (process_identity(pid, stat_of_) == process) {
        known_.emplace(process, verdict);
    }
    return verdict;
}

} // namespace velmora::sim
