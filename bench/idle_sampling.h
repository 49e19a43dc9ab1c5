#pragma once
// Samples of a running process read from /proc: CPU time (its own and its waited-for children's) and resident
// memory, and what a series of samples says about the program at rest.
#include <optional>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace velmora::bench {

struct ProcessSample {
    double wall_seconds = 0.0;
    // utime + stime of the process, seconds.
    double cpu_seconds = 0.0;
    // cutime + cstime: the children it waited for (the OCR engine runs), seconds.
    double children_cpu_seconds = 0.0;
    // VmRSS, MiB.
    double rss_mib = 0.0;
};

// The four figures of a /proc/<pid>/stat line and a /proc/<pid>/status text; nothing when either is unreadable.
// `ticks_per_second` is sysconf(_SC_CLK_TCK).
std::optional<ProcessSample> parse_proc_sample(std::string_view stat_line, std::string_view status_text,
                                               double wall_seconds, long ticks_per_second);

// The sample of a live process, or nothing once it is gone.
std::optional<ProcessSample> sample_process(pid_t pid, double wall_seconds);

struct IdleSummary {
    double seconds = 0.0;
    // Percent of one core over the whole series, the process alone and with its children.
    double cpu_percent = 0.0;
    double cpu_percent_with_children = 0.0;
    double rss_max_mib = 0.0;
    double rss_last_mib = 0.0;
};

// Nothing for fewer than two samples.
std::optional<IdleSummary> summarise(const std::vector<ProcessSample>& samples);

} // namespace velmora::bench
