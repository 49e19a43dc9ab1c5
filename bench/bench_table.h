#pragma once
// The benchmark table: each measured case beside its baseline run in the same process and its goal, printed
// as text and written as JSON. Pure functions over the measurements; the runner fills them in.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::bench {

// One case of the table. `baseline` names the run it is divided by (empty: none). Its goals, each 0 for none:
// `goal_ms` the wall time per iteration it should stay under; `goal_ratio` the most its wall time may be over
// the baseline's; `goal_extra_cpu_ms` the CPU time per iteration it may spend beyond the baseline's.
struct CaseSpec {
    std::string_view name;
    std::string_view what;
    std::string_view baseline;
    double goal_ms = 0.0;
    double goal_ratio = 0.0;
    double goal_extra_cpu_ms = 0.0;
};

// A case may measure its baseline within its own iterations, paired with them, so that the machine's drift over
// the seconds of a run weighs on both alike. It reports the baseline's wall and CPU milliseconds per iteration as
// these two counters, and the runner lists them as the measurement "<case>_baseline".
inline constexpr const char* PAIRED_BASELINE_REAL_MS = "paired_baseline_real_ms";
inline constexpr const char* PAIRED_BASELINE_CPU_MS = "paired_baseline_cpu_ms";

// One finished run: wall and CPU milliseconds per iteration.
struct Measurement {
    std::string name;
    double real_ms = 0.0;
    double cpu_ms = 0.0;
    long long iterations = 0;
};

struct TableRow {
    std::string name;
    std::string what;
    double real_ms = 0.0;
    double cpu_ms = 0.0;
    long long iterations = 0;
    std::optional<std::string> baseline{};
    std::optional<double> baseline_ms{};
    // real_ms / baseline_ms, when the baseline ran and took some time.
    std::optional<double> ratio{};
    // cpu_ms less the baseline's cpu_ms, when the baseline ran.
    std::optional<double> extra_cpu_ms {};
    std::optional<double> goal_ms{};
    std::optional<double> goal_ratio {};
    std::optional<double> goal_extra_cpu_ms {};
    // Whether every goal of the case is met (a ratio or extra CPU goal without its baseline is missed); nothing
    // without a goal.
    std::optional<bool> meets_goal{};
};

// One row per spec whose case ran, in the order of the specs; baselines are looked up among the measurements.
std::vector<TableRow> make_rows(std::span<const CaseSpec> specs, const std::vector<Measurement>& measurements);

// A fixed-width text table with a header line.
std::string text_table(const std::vector<TableRow>& rows);

// {"cases": [{"name", "what", "real_ms", "cpu_ms", "iterations", "baseline", "baseline_ms", "ratio",
// "extra_cpu_ms", "goal_ms", "goal_ratio", "goal_extra_cpu_ms", "meets_goal"}, ...]}; absent values are null.
nlohmann::ordered_json json_table(const std::vector<TableRow>& rows);

} // namespace velmora::bench
