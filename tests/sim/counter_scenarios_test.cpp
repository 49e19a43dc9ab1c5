// The simulated counter end to end: the real velmora_wp on a simulated desk against the loopback servers, each
// scenario of sim/scenarios played headless as `make run` plays it, checked as a user and a support engineer
// would check it, with the identity sentinel over everything the run left behind.
#include <algorithm>
#include <fstream>
#include <sstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim/scenario_run.h"

namespace counter_scenarios_test {

using velmora::sim::RunReport;

RunReport play(const char* scenario, const QTemporaryDir& out)
{
    return velmora::sim::run_scenario(velmora::sim::RunOptions{
        .scenario_file = std::filesystem::path(VELMORA_SIM_SCENARIOS) / scenario,
        .out_dir = std::filesystem::path(out.path().toStdString()),
        .program = VELMORA_WP_BINARY,
        .bundle_dir = VELMORA_SIM_BUNDLE,
        .headless = true,
    });
}

bool has_window(const RunReport& report, std::string_view class_name)
{
    return std::any_of(report.windows_shown.begin(), report.windows_shown.end(), [class_name](const std::string& shown) {
        return shown.ends_with(class_name);
    });
}

std::vector<nlohmann::json> bodies_to(const RunReport& report, const std::string& path)
{
    std::vector<nlohmann::json> bodies;
    for (const auto& request : report.main_requests) {
        if (request.path == path) {
            bodies.push_back(request.json().value_or(nlohmann::json()));
        }
    }
    return bodies;
}

TEST(CounterScenarios, APatientIsServedFromTheBubbleToTheEndOfSaleTicketAndNothingOfHerIdentityIsLeft)
{
    QTemporaryDir out;
    const RunReport report = play("counter_day.json", out);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;

    // The bubble with both items, then the advice card and the end-of-sale window, each pictured.
    EXPECT_NE(report.program_output.find("[UI] Eligibility notification shown (2 items, print=True)"),
              std::string::npos);
    EXPECT_TRUE(has_window(report, "EligibilityNotificationWidget"));
    EXPECT_NE(report.program_output.find("[UI] Notification ordonnance_id=4242 reco=True"), std::string::npos);
    EXPECT_TRUE(has_window(report, "NotificationWidget"));
    EXPECT_TRUE(has_window(report, "SelectionDialog"));
    for (const auto& picture : report.pictures) {
        EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
    }

    // Two tickets: the eligibilities, then the end-of-sale ticket with the advice and the product.
    ASSERT_EQ(report.tickets.size(), 2U);
    const std::string eligibilities = report.tickets[0].text();
    EXPECT_NE(eligibilities.find("Vaccination antigrippale"), std::string::npos) << eligibilities;
    EXPECT_NE(eligibilities.find("Rappel diphtérie-tétanos-polio"), std::string::npos) << eligibilities;
    const std::string sale = report.tickets[1].text();
    EXPECT_NE(sale.find("SPRAY NASAL EAU DE MER"), std::string::npos) << sale;
    EXPECT_NE(sale.find("Boire beaucoup d'eau"), std::string::npos) << sale;

    // The basket went for analysis with both boxes and the operator; the statistics name what was shown.
    const auto baskets = bodies_to(report, "/chat/api/ordonnance-conseil/");
    ASSERT_EQ(baskets.size(), 1U);
    EXPECT_NE(baskets[0].dump().find("3400935955838"), std::string::npos) << baskets[0].dump();
    EXPECT_NE(baskets[0].dump().find("3400930000120"), std::string::npos) << baskets[0].dump();
    bool flu_counted = false;
    for (const auto& body : bodies_to(report, "/chat/api/eligibility-stats/")) {
        EXPECT_EQ(body.value("num_pharma", ""), "990001");
        for (const auto& record : body.value("stats", nlohmann::json::array())) {
            flu_counted = flu_counted || record.value("category", "") == "VACCINE_FLU";
        }
    }
    EXPECT_TRUE(flu_counted);

    // A clean shutdown with its final counters.
    EXPECT_TRUE(report.alive_at_end);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_NE(report.program_output.find("[STATS] Final:"), std::string::npos);
    EXPECT_NE(report.program_output.find("'baskets_sent': 1"), std::string::npos);

    // The identity sentinel: the eligibility server was asked by name, and nothing else ever saw it.
    EXPECT_GE(report.eligibility_queries, 1U);
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
}

TEST(CounterScenarios, WithEveryServerDownOrAnsweringGarbageTheCounterKeepsServing)
{
    QTemporaryDir out;
    const RunReport report = play("servers_down.json", out);
    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_TRUE(report.missed.empty()) << report.missed.front() << "\n" << report.program_output;
    EXPECT_TRUE(report.alive_at_end);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;

    // The basket was offered for analysis, the garbage answer counted as a failure, and the next one started.
    EXPECT_FALSE(bodies_to(report, "/chat/api/ordonnance-conseil/").empty());
    EXPECT_NE(report.program_output.find("[SESSION] Basket #2 started"), std::string::npos);
    EXPECT_TRUE(report.tickets.empty());
    EXPECT_TRUE(report.leaks.empty()) << report.leaks.front();
}

TEST(CounterScenarios, AWaitThatNeverComesTrueEndsTheStepsAndTheCounterStillQuitsCleanly)
{
    QTemporaryDir out;
    const std::filesystem::path scenario = std::filesystem::path(out.path().toStdString()) / "stuck.json";
    // The fail-open scenario's station and servers, with a step that waits for what the counter never writes.
    nlohmann::json stuck = nlohmann::json::parse(
        std::ifstream(std::filesystem::path(VELMORA_SIM_SCENARIOS) / "servers_down.json"));
    stuck["steps"] = nlohmann::json::parse(R"([
        {"do": "login", "code": 12, "user_id": 345, "wait_for": "[OPERATOR] Changed: code=12"},
        {"do": "pause", "seconds": 0.5, "wait_for": "a line the counter never writes", "timeout_s": 2},
        {"do": "pause", "seconds": 600}])");
    std::ofstream(scenario) << stuck.dump();
    std::ostringstream timeline;
    const RunReport report = velmora::sim::run_scenario(velmora::sim::RunOptions{
        .scenario_file = scenario,
        .out_dir = std::filesystem::path(out.path().toStdString()) / "run",
        .program = VELMORA_WP_BINARY,
        .bundle_dir = VELMORA_SIM_BUNDLE,
        .headless = true,
        .timeline = &timeline,
    });

    ASSERT_TRUE(report.started) << report.program_output;
    EXPECT_EQ(report.missed, std::vector<std::string>{"step 2: a line the counter never writes"});
    EXPECT_NE(timeline.str().find("skipped 1 remaining step(s)"), std::string::npos) << timeline.str();
    EXPECT_TRUE(report.alive_at_end);
    EXPECT_EQ(report.exit_code, 0) << report.program_output;
    EXPECT_FALSE(report.succeeded());
}

} // namespace counter_scenarios_test
