#include "idle_sampling.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace velmora::bench {

namespace {

std::string read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::optional<ProcessSample> parse_proc_sample(std::string_view stat_line, std::string_view status_text,
                                               double wall_seconds, long ticks_per_second)
{
    // The command name in parentheses may hold spaces: the fields are counted after its closing parenthesis,
    // from field 3 (state). utime, stime, cutime and cstime are fields 14 to 17.
    const auto close = stat_line.rfind(')');
    if (close == std::string_view::npos || ticks_per_second <= 0) {
        return std::nullopt;
    }
    std::istringstream fields{std::string(stat_line.substr(close + 1))};
    std::string field;
    double ticks[4] = {0, 0, 0, 0};
    for (int index = 3; index <= 17; ++index) {
        if (!(fields >> field)) {
            return std::nullopt;
        }
        if (index >= 14) {
            try {
                ticks[index - 14] = std::stod(field);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    const auto rss_at = status_text.find("VmRSS:");
    if (rss_at == std::string_view::npos) {
        return std::nullopt;
    }
    std::istringstream rss_fields{std::string(status_text.substr(rss_at + 6))};
    double rss_kib = 0.0;
    if (!(rss_fields >> rss_kib)) {
        return std::nullopt;
    }
    const double tick = 1.0 / static_cast<double>(ticks_per_second);
    return ProcessSample{.wall_seconds = wall_seconds,
                         .cpu_seconds = (ticks[0] + ticks[1]) * tick,
                         .children_cpu_seconds = (ticks[2] + ticks[3]) * tick,
                         .rss_mib = rss_kib / 1024.0};
}

std::optional<ProcessSample> sample_process(pid_t pid, double wall_seconds)
{
    const std::string folder = "/proc/" + std::to_string(pid);
    return parse_proc_sample(read_whole(folder + "/stat"),
                             read_whole(folder + "/status"), wall_seconds,
                             sysconf(_SC_CLK_TCK));
}

std::optional<IdleSummary> summarise(const std::vector<ProcessSample>& samples)
{
    if (samples.size() < 2) {
        return std::nullopt;
    }
    const ProcessSample& first = samples.front();
    const ProcessSample& last = samples.back();
    const double seconds = last.wall_seconds - first.wall_seconds;
    if (seconds <= 0.0) {
        return std::nullopt;
    }
    const double own = last.cpu_seconds - first.cpu_seconds;
    const double children = last.children_cpu_seconds - first.children_cpu_seconds;
    double rss_max = 0.0;
    for (const ProcessSample& sample : samples) {
        rss_max = std::max(rss_max, sample.rss_mib);
    }
    return IdleSummary{.seconds = seconds,
                       .cpu_percent = 100.0 * own / seconds,
                       .cpu_percent_with_children = 100.0 * (own + children) / seconds,
                       .rss_max_mib = rss_max,
                       .rss_last_mib = last.rss_mib};
}

} // namespace velmora::bench
