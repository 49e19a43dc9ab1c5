// What a run tells of itself: its last sentence, the documents the desk's shell opened and printed, and the clock
// its scenario chose; the runtime folder it gives the counter.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim/counter_desk.h"
#include "sim/scenario_run.h"
#include "sim/session_clock.h"
#include "sim/shell_calls.h"

namespace run_report_test {

using velmora::sim::RunReport;

TEST(RunReport, ARunWhoseStepsPlayedButWhoseIdentityCheckFailedSaysSo)
{
    RunReport played;
    played.started = true;
    played.alive_at_end = true;
    played.exit_code = 0;
    RunReport leaked = played;
    leaked.leaks = {"session/Temp/a.txt holds \"23-09-1961\""};
    RunReport missed = played;
    missed.missed = {"step 4: [SIM] Clicked"};
    RunReport both = missed;
    both.leaks = leaked.leaks;
    RunReport crashed = played;
    crashed.exit_code = -1;
    // A check that could not look everywhere fails as one that found her.
    RunReport unchecked = played;
    unchecked.unchecked = {"outside the session: the system dropped some writes"};

    struct Case {
        const char* name;
        const RunReport& report;
        bool keep_running;
        const char* starts;
    };
    const Case cases[] = {
        {"played", played, false, "The scenario played to its end."},
        {"identity check failed", leaked, false, "The scenario played to its end, but the identity check failed"},
        {"a wait missed", missed, false, "The scenario did not play as written."},
        {"missed and leaked", both, false, "The scenario did not play as written, and the identity check failed"},
        {"ended badly", crashed, false, "The scenario did not play as written."},
        {"kept running, a wait missed", missed, true, "The scenario played to its end."},
        {"kept running, leaked", leaked, true, "The scenario played to its end, but the identity check failed"},
        {"could not look", unchecked, false,
         "The scenario played to its end, but the identity check failed: it could "
         "not look into 1 place(s)"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(velmora::sim::run_verdict(c.report, c.keep_running).starts_with(c.starts))
            << c.name << ": " << velmora::sim::run_verdict(c.report, c.keep_running);
    }
    EXPECT_NE(velmora::sim::run_verdict(leaked, false).find("1 place(s)"), std::string::npos);
    EXPECT_TRUE(played.succeeded());
    EXPECT_FALSE(unchecked.succeeded());
}

TEST(RunReport, TheShellsOpeningsAndPrintsAreReadFromTheDesksRecord)
{
    const auto printed = velmora::sim::shell_call_of(R"(["shell", "print", "/s/Public/Documents/OVELA/Bons/b.pdf"])");
    ASSERT_TRUE(printed.has_value());
    EXPECT_EQ(printed->verb, "print");
    EXPECT_EQ(printed->file, "/s/Public/Documents/OVELA/Bons/b.pdf");
    EXPECT_EQ(velmora::sim::shell_call_of(R"(["shell", "open", "/s/a.pdf"])")->verb, "open");
    for (const char* other : {R"(["msedge.exe", "/s/a.pdf"])", R"(["shell", "explore", "/s"])", R"(["shell", "print"])",
                              R"(["shell", "print", "/s/a.p)", ""}) {
        EXPECT_FALSE(velmora::sim::shell_call_of(other).has_value()) << other;
    }
}

TEST(RunReport, TheScenariosClockReadsAsALocalDateAndTimeAndStartsTheCountersCalendar)
{
    const auto start = velmora::sim::session_start_of("2026-11-16T09:30:00");
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(velmora::sim::faketime_start(*start), "@2026-11-16 09:30:00");
    EXPECT_FALSE(velmora::sim::session_start_of("2026-11-16").has_value());
    EXPECT_FALSE(velmora::sim::session_start_of("2026-02-30T09:30:00").has_value());

    // The desk's clock runs on from the scenario's start, whatever the machine's date.
    const velmora::sim::SessionClock clock(start);
    EXPECT_GE(clock.now(), *start);
    EXPECT_LT(clock.now(), start->addSecs(60));
}

TEST(RunReport, TheCounterGetsTheSessionsRuntimeFolderHeadlessAndTheInheritedOneOnADisplay)
{
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    const velmora::sim::CounterDesk desk(root / "session", nlohmann::json {{"pharmacy_id", "PH-1"}},
                                         "EPSON TM-T20III Receipt");
    const velmora::sim::Scenario scenario {};
    const velmora::sim::SimServers servers(scenario);
    const auto inherited = [](const std::string& name) -> std::optional<std::string> {
        return name == "XDG_RUNTIME_DIR" ? std::optional<std::string>("/run/user/1000") : std::nullopt;
    };
    for (const bool headless : {true, false}) {
        velmora::sim::RunOptions options;
        options.counter_platform
            = headless ? std::optional<std::string>(velmora::sim::HEADLESS_PLATFORM) : std::optional<std::string>();
        auto environment
            = velmora::sim::counter_environment(options, desk, servers, root / "pictures", std::nullopt, inherited);
        EXPECT_EQ(environment["XDG_RUNTIME_DIR"], headless ? desk.runtime_dir().string() : "/run/user/1000")
            << (headless ? "headless" : "on a display");
    }
}

} // namespace run_report_test

TEST(RunReport, ASlowerBuildStretchesTheStepsTimeOutsByAWholeFactorUpToTen)
{
    const std::vector<std::pair<std::optional<std::string>, int>> cases = {
        {std::nullopt, 1},
        {"", 1},
        {"4", 4},
        {"10", 10},
        {"1", 1},
        {"0", 1},
        {"11", 1},
        {"-3", 1},
        {"2.5", 1},
        {"x", 1},
        {" 4", 1},
        {"004", 1},
        {"99999999999999999999", 1},
    };
    for (const auto& [value, scale] : cases) {
        EXPECT_EQ(velmora::sim::wait_scale_of(value), scale) << value.value_or("(unset)");
    }
}

TEST(RunReport, OnlyTheWordOffTurnsTheLoopbackTraceOff)
{
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, true}, {"", true}, {"on", true}, {"OFF", true}, {"off", false},
    };
    for (const auto& [value, wanted] : cases) {
        EXPECT_EQ(velmora::sim::loopback_trace_wanted(value), wanted) << value.value_or("(unset)");
    }
}
