#include "bench_table.h"

#include <algorithm>
#include <cstdio>

namespace velmora::bench {

namespace {

const Measurement* find_measurement(const std::vector<Measurement>& measurements, std::string_view name)
{
    const auto found = std::find_if(measurements.begin(), measurements.end(),
                                    [name](const Measurement& m) { return m.name == name; });
    return found == measurements.end() ? nullptr : &*found;
}

std::string fixed(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Milliseconds with three significant places below 1 ms.
std::string ms_text(double ms)
{
    return ms < 1.0 ? fixed(ms, 4) : fixed(ms, 2);
}

std::string pad(std::string text, std::size_t width)
{
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

std::vector<TableRow> make_rows(std::span<const CaseSpec> specs, const std::vector<Measurement>& measurements)
{
    std::vector<TableRow> rows;
    for (const CaseSpec& spec : specs) {
        const Measurement* run = find_measurement(measurements, spec.name);
        if (run == nullptr) {
            continue;
        }
        TableRow row{.name = run->name, .what = std::string(spec.what), .real_ms = run->real_ms,
                     .cpu_ms = run->cpu_ms, .iterations = run->iterations};
        if (!spec.baseline.empty()) {
            row.baseline = std::string(spec.baseline);
            if (const Measurement* base = find_measurement(measurements, spec.baseline)) {
                row.baseline_ms = base->real_ms;
                row.extra_cpu_ms = run->cpu_ms - base->cpu_ms;
                if (base->real_ms > 0.0) {
                    row.ratio = run->real_ms / base->real_ms;
                }
            }
        }
        const auto goal = [&row](double value, std::optional<double>& goal_field, bool met) {
            if (value > 0.0) {
                goal_field = value;
                row.meets_goal = row.meets_goal.value_or(true) && met;
            }
        };
        goal(spec.goal_ms, row.goal_ms, run->real_ms < spec.goal_ms);
        goal(spec.goal_ratio, row.goal_ratio, row.ratio && *row.ratio <= spec.goal_ratio);
        goal(spec.goal_extra_cpu_ms, row.goal_extra_cpu_ms,
             row.extra_cpu_ms && *row.extra_cpu_ms < spec.goal_extra_cpu_ms);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string text_table(const std::vector<TableRow>& rows)
{
    std::string out = pad("case", 24) + pad("wall ms", 12) + pad("cpu ms", 12) + pad("baseline ms", 13)
        + pad("ratio", 9) + pad("extra cpu", 11) + pad("goal", 24) + "verdict\n";
    for (const TableRow& row : rows) {
        std::string goals;
        if (row.goal_ms) {
            goals += "<" + ms_text(*row.goal_ms) + " ms ";
        }
        if (row.goal_ratio) {
            goals += "<=" + fixed(*row.goal_ratio, 2) + "x ";
        }
        if (row.goal_extra_cpu_ms) {
            goals += "+<" + ms_text(*row.goal_extra_cpu_ms) + " cpu";
        }
        out += pad(row.name, 24) + pad(ms_text(row.real_ms), 12) + pad(ms_text(row.cpu_ms), 12)
            + pad(row.baseline_ms ? ms_text(*row.baseline_ms) : "-", 13)
            + pad(row.ratio ? fixed(*row.ratio, 2) : "-", 9)
            + pad(row.extra_cpu_ms ? ms_text(*row.extra_cpu_ms) : "-", 11) + pad(goals.empty() ? "-" : goals, 24)
            + (row.meets_goal ? (*row.meets_goal ? "met" : "MISSED") : "-") + "\n";
    }
    for (const TableRow& row : rows) {
        out += "  " + pad(row.name, 22) + row.what
               + (row.baseline ? " (baseline: " + *row.baseline + ")" : std::string()) + "\n";
    }
    return out;
}

nlohmann::ordered_json json_table(const std::vector<TableRow>& rows)
{
    nlohmann::ordered_json cases = nlohmann::ordered_json::array();
    for (const TableRow& row : rows) {
        cases.push_back({{"name", row.name},
                         {"what", row.what},
                         {"real_ms", row.real_ms},
                         {"cpu_ms", row.cpu_ms},
                         {"iterations", row.iterations},
                         {"baseline", or_null(row.baseline)},
                         {"baseline_ms", or_null(row.baseline_ms)},
                         {"ratio", or_null(row.ratio)},
                         {"extra_cpu_ms", or_null(row.extra_cpu_ms)},
                         {"goal_ms", or_null(row.goal_ms)},
                         {"goal_ratio", or_null(row.goal_ratio)},
                         {"goal_extra_cpu_ms", or_null(row.goal_extra_cpu_ms)},
                         {"meets_goal", or_null(row.meets_goal)}});
    }
    return {{"cases", cases}};
}

} // namespace velmora::bench
