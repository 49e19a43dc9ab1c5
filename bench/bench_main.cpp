// The benchmark runner: Google Benchmark runs every case registered in this folder, then the table of cases
// with their baselines and goals is printed and written as JSON (--json=<file>, default velmora_bench.json).
#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "bench_table.h"

namespace velmora::bench {

namespace {

constexpr std::array<CaseSpec, 9> CASES {{
    {.name = "escpos_ticket",
     .what = "ESC/POS bytes of a full counter ticket",
     .baseline = "escpos_ticket_baseline",
     .goal_ms = 0.2},
    {.name = "image_ticket",
     .what = "grey image of the same ticket at 576 px",
     .baseline = "image_ticket_baseline",
     .goal_ms = 20.0},
    {.name = "qr_matrix", .what = "QR module matrix of a check-up link", .baseline = "qr_matrix_baseline"},
    {.name = "panel_text_parse",
     .what = "name, first name, age and birth date of a panel's OCR text",
     .baseline = "panel_text_parse_baseline"},
    {.name = "screen_text_normalise",
     .what = "comparison keys of 16 names as the screen shows them",
     .baseline = "screen_text_normalise_baseline"},
    {.name = "monitor_step",
     .what = "one monitor step on the desk: capture, OCR, parse, query",
     .baseline = "monitor_step_baseline",
     .goal_ratio = 1.1,
     .goal_extra_cpu_ms = 10.0},
    {.name = "basket_burst_100",
     .what = "100 scans into the basket session with its idle timers",
     .baseline = "basket_burst_100_baseline"},
    {.name = "log_redact_long_line",
     .what = "log guard over a 280 KB line of identity pairs",
     .baseline = "log_redact_long_line_baseline",
     .goal_ms = 200.0},
    {.name = "chat_markup_long_answer",
     .what = "assistant markup of 30 KB of unclosed asterisks",
     .baseline = "chat_markup_long_answer_baseline",
     .goal_ms = 20.0},
}};

// Keeps the console output of Google Benchmark and collects every plain iteration run.
class CollectingReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const double to_ms = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            measurements_.push_back(Measurement{.name = run.benchmark_name(),
                                                .real_ms = run.GetAdjustedRealTime() * to_ms,
                                                .cpu_ms = run.GetAdjustedCPUTime() * to_ms,
                                                .iterations = static_cast<long long>(run.iterations)});
            const auto paired_real = run.counters.find(PAIRED_BASELINE_REAL_MS);
            const auto paired_cpu = run.counters.find(PAIRED_BASELINE_CPU_MS);
            if (paired_real != run.counters.end() && paired_cpu != run.counters.end()) {
                measurements_.push_back(Measurement{.name = run.run_name.function_name + "_baseline",
                                                    .real_ms = paired_real->second.value,
                                                    .cpu_ms = paired_cpu->second.value,
                                                    .iterations = static_cast<long long>(run.iterations)});
            }
        }
    }

    const std::vector<Measurement>& measurements() const { return measurements_; }

private:
    std::vector<Measurement> measurements_;
};

// Benchmark names carry "/real_time" and the like after the registered name.
std::vector<Measurement> plain_names(std::vector<Measurement> measurements)
{
    for (Measurement& m : measurements) {
        if (const auto slash = m.name.find('/'); slash != std::string::npos) {
            m.name.erase(slash);
        }
    }
    return measurements;
}

} // namespace

} // namespace velmora::bench

int main(int argc, char** argv)
{
    using namespace velmora::bench;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::string json_file = "velmora_bench.json";
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--json=")) {
            json_file = std::string(argument.substr(7));
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int remaining = static_cast<int>(arguments.size());
    QGuiApplication app(remaining, arguments.data());
    benchmark::Initialize(&remaining, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(remaining, arguments.data())) {
        return 2;
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto rows = make_rows(CASES, plain_names(reporter.measurements()));
    std::cout << "\n" << text_table(rows);
    std::ofstream out(json_file, std::ios::binary | std::ios::trunc);
    out << json_table(rows).dump(2) << "\n";
    if (!out) {
        std::cerr << "could not write " << json_file << "\n";
        return 1;
    }
    std::cout << "table written to " << json_file << "\n";
    return 0;
}
