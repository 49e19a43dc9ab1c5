// The counter's start in a run, with a stand-in for the program (a shell script run as the counter is): what the run
// names in /tmp is reached from the counter's own temporary folders, and a counter that stops before it runs says
// why in the timeline.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/scenario_run.h"

namespace counter_start_test {

using velmora::sim::RunReport;

// What a timeline says when the counter has temporary folders of its own.
constexpr const char* OWN_TEMP_NOTE = "temporary folders: the counter and every process it starts have their own";

// A variable of this process set for one test (an addition to it, for the children the run starts), given back
// after.
class VariableAdded {
public:
    VariableAdded(const char* name, const std::string& addition) : name_(name)
    {
        if (const char* value = std::getenv(name)) {
            before_ = value;
        }
        ::setenv(name, (before_ ? *before_ + ":" : std::string()).append(addition).c_str(), 1);
    }
    ~VariableAdded()
    {
        if (before_) {
            ::setenv(name_, before_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    VariableAdded(const VariableAdded&) = delete;
    VariableAdded& operator=(const VariableAdded&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_ {};
};

// The update offer's scenario without its step, written into `folder`: the counter's start and its end only.
std::filesystem::path startup_scenario(const std::filesystem::path& folder)
{
    nlohmann::json scenario
        = nlohmann::json::parse(std::ifstream(std::filesystem::path(VELMORA_SIM_SCENARIOS) / "update_offered.json"));
    scenario["steps"] = nlohmann::json::array();
    const std::filesystem::path file = folder / "scenario.json";
    std::ofstream(file) << scenario.dump();
    return file;
}

// The stand-in for the counter: `script` in a file of `folder`, run by sh.
std::filesystem::path stand_in(const std::filesystem::path& folder, const std::string& script)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "counter.sh";
    std::ofstream(file) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}

RunReport play(const std::filesystem::path& scenario, const std::filesystem::path& out,
               const std::filesystem::path& program, const std::filesystem::path& data, std::ostream& timeline)
{
    return velmora::sim::run_scenario(velmora::sim::RunOptions {.scenario_file = scenario,
                                                                .out_dir = out,
                                                                .program = program,
                                                                .subreaper = VELMORA_SIM_SUBREAPER,
                                                                .bundle_dir = data,
                                                                .counter_platform = velmora::sim::HEADLESS_PLATFORM,
                                                                .timeline = &timeline});
}

std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

TEST(CounterStart, WhatTheRunNamesInTmpIsReachedFromTheCountersOwnTemporaryFolders)
{
    // As from a clone under /tmp: the scenario, the shipped files, the program and a sanitizer's suppression file
    // and folder of reports lie there, each apart from the run's output.
    QTemporaryDir out_folder(QStringLiteral("/tmp/velmora-counter-start-out-XXXXXX"));
    QTemporaryDir named_folder(QStringLiteral("/tmp/velmora-counter-start-XXXXXX"));
    ASSERT_TRUE(out_folder.isValid() && named_folder.isValid());
    const std::filesystem::path named(named_folder.path().toStdString());
    const std::filesystem::path data = named / "data";
    const std::filesystem::path suppressions = named / "sanitizers" / "lsan.supp";
    const std::filesystem::path reports = named / "reports";
    for (const auto& folder : {data, suppressions.parent_path(), reports}) {
        std::filesystem::create_directories(folder);
    }
    std::ofstream(data / "shipped.txt") << "shipped\n";
    std::ofstream(suppressions) << "leak:velmora_counter_start_test_nothing\n";
    const std::filesystem::path scenario = startup_scenario(named);
    // The sanitizers' options of the counter name the suppressions and where its reports go. The stand-in reads and
    // writes them as a runtime does before the program's main, and stops as one that cannot, with status 66.
    const VariableAdded options("LSAN_OPTIONS",
                                "suppressions=" + suppressions.string() + ":log_path=" + (reports / "lsan").string());
    const std::filesystem::path program = stand_in(named / "program",
                                                   "for file in " + quoted(scenario) + " "
                                                       + quoted(data / "shipped.txt") + " " + quoted(suppressions)
                                                       + R"sh(; do
    [ -s "$file" ] || { echo "cannot read $file" >&2; exit 66; }
done
echo reached > )sh" + quoted(reports / "lsan") + R"sh(."$$" || exit 66
echo 'Running...'
sleep 600 &
trap 'kill $!; exit 0' TERM
wait
)sh");
    std::ostringstream timeline;
    const RunReport report
        = play(scenario, std::filesystem::path(out_folder.path().toStdString()), program, data, timeline);
    if (timeline.str().find(OWN_TEMP_NOTE) == std::string::npos) {
        GTEST_SKIP() << "no temporary folders of the counter's own here (a mount namespace needs the "
                        "administrator's capability): the machine's /tmp is the counter's\n"
                     << timeline.str();
    }
    ASSERT_TRUE(report.started) << report.program_output << timeline.str();
    EXPECT_EQ(report.exit_code, 0) << timeline.str();
    // The report written in the counter's namespace is in the machine's folder, where the run's reader looks.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(reports)) {
        std::ifstream in(entry.path());
        std::string line;
        std::getline(in, line);
        written.push_back(entry.path().filename().string().substr(0, 5) + line);
    }
    EXPECT_EQ(written, std::vector<std::string> {"lsan.reached"});
}

TEST(CounterStart, ACounterThatStopsBeforeItRunsHasItsFirstLinesAndItsStatusInTheTimeline)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root(folder.path().toStdString());
    // As a sanitizer's runtime that stops before the program's main: a few lines on its errors, status 66.
    const std::filesystem::path program = stand_in(root / "program", R"sh(
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo "runtime: cannot go on ($i)" >&2; done
exit 66
)sh");
    std::ostringstream timeline;
    const RunReport report = play(startup_scenario(root), root / "out", program, VELMORA_SIM_BUNDLE, timeline);
    EXPECT_FALSE(report.started);
    EXPECT_EQ(report.exit_code, 66);
    const std::string told = timeline.str();
    for (int i = 1; i <= 10; ++i) {
        EXPECT_NE(told.find("said    runtime: cannot go on (" + std::to_string(i) + ")\n"), std::string::npos)
            << i << "\n"
            << told;
    }
    EXPECT_EQ(told.find("cannot go on (11)"), std::string::npos) << told;
    EXPECT_NE(told.find("said    ... 2 line(s) more in the counter's output\n"), std::string::npos) << told;
    EXPECT_NE(told.find("the counter ended with status 66\n"), std::string::npos) << told;
    EXPECT_NE(told.find("the counter did not start"), std::string::npos) << told;
}

} // namespace counter_start_test
