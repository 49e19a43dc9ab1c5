// Eligibility usage statistics against a fake main server: the counting keys (category, label, print state,
// operator code), the body's exact text, the counts put back when a send fails, and the statistics timer that
// sends them with the telemetry every interval on the test clock, and at the quit within its budget.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "counter/stats/telemetry.h"
#include "counter/stats/usage_stats.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace usage_stats_test {

using nlohmann::json;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

double local_wall(int year, int month, int day, int hour, int minute)
{
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch());
}

json item(const char* category, const char* label)
{
    return {{"category", category}, {"label", label}};
}

StatKey key(std::string category, std::string label, std::string state, json operator_code)
{
    return {std::move(category), std::move(label), std::move(state), std::move(operator_code)};
}

class UsageStatsTest : public ::testing::Test {
protected:
    UsageStatsTest()
    {
        server.answer_json("POST", ELIGIBILITY_STATS_API_PATH, {{"ok", true}});
        server.answer_json("POST", REPERAGE_API_PATH, {{"ok", true}});
    }

    std::unique_ptr<UsageStats> make(std::string base_url)
    {
        return std::make_unique<UsageStats>(http, clock,
            UsageStatsOptions{
                .base_url = std::move(base_url),
                .station = [this] { return station; },
                .operator_code = [this] { return operator_code; },
            });
    }

    std::vector<testing::RecordedRequest> sent() const
    {
        return server.requests_to("POST", ELIGIBILITY_STATS_API_PATH);
    }

    // The records of the last body, as a set (their order carries no meaning).
    std::multiset<std::string> last_records() const
    {
        std::multiset<std::string> records;
        const auto body = json::parse(sent().back().body);
        for (const auto& record : body.at("stats")) {
            records.insert(record.dump());
        }
        return records;
    }

    FakeServer server;
    core::HttpClient http;
    core::ManualClock clock{local_wall(2024, 3, 9, 10, 30)};
    StationNumbers station{.num_pharma = 75012345, .num_comptoir = 9};
    json operator_code = "A12";
    std::unique_ptr<UsageStats> stats = make(server.base_url());
};

TEST_F(UsageStatsTest, BodyIsThePythonJsonTextWithKeysInOrder)
{
    http.add_hook(server.base_url() + "/chat/api/", {.before = [](core::HttpRequest& request) {
        request.headers.set("X-Api-Token", "tok-1");
    }, .after = {}});
    stats->increment_stat(json::array({item("depistage", "Bilan prévention 45-50 ans")}), STAT_STATE_PRINTED);

    const LogCapture log(STATS_LOGGER);
    stats->send_eligibility_stats();
    EXPECT_EQ(log.messages(spdlog::level::info),
        (std::vector<std::string>{"[ELIGSTAT] 1 entrée envoyée (2024-03-09)"}));

    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().body,
        R"({"num_pharma": 75012345, "num_comptoir": 9, "date": "2024-03-09", "stats": [{"category": "depistage", )"
        R"("label": "Bilan pr\u00e9vention 45-50 ans", "print_state": "printed", "count": 1, "operator_code": "A12"}]})");
    EXPECT_EQ(requests.front().header("Content-Type"), "application/json");
    EXPECT_EQ(requests.front().header("X-Api-Token"), "tok-1");
}

TEST_F(UsageStatsTest, OneRecordPerKeyAndNothingButCategoryAndLabelIsRead)
{
    const json patient_item = {{"category", "vaccination"}, {"label", "Grippe"}, {"nom", "DUPONT"},
                               {"prenom", "Marie"}, {"naissance", "1950-02-03"}};
    stats->increment_stat(json::array({patient_item, item("vaccination", "Grippe"), item("entretien", "AVK")}));
    stats->increment_stat(json::array({item("vaccination", "Grippe")}), STAT_STATE_PRINTED_AUTO);
    operator_code = nullptr;
    stats->increment_stat(json::array({item("vaccination", "Grippe")}), STAT_STATE_PRINTED_AUTO);

    LogCapture log(STATS_LOGGER);
    stats->send_eligibility_stats();

    const std::string body = sent().back().body;
    for (const char* identity : {"DUPONT", "Marie", "1950", "nom", "naissance"}) {
        EXPECT_EQ(body.find(identity), std::string::npos) << identity;
    }
    const auto record = [](const char* category, const char* label, const char* state, int count, json op) {
        nlohmann::ordered_json r;
        r["category"] = category;
        r["label"] = label;
        r["print_state"] = state;
        r["count"] = count;
        r["operator_code"] = nlohmann::ordered_json(op);
        return json(r).dump();
    };
    EXPECT_EQ(last_records(), (std::multiset<std::string>{
                                  record("vaccination", "Grippe", "notified", 2, "A12"),
                                  record("entretien", "AVK", "notified", 1, "A12"),
                                  record("vaccination", "Grippe", "printed_auto", 1, "A12"),
                                  record("vaccination", "Grippe", "printed_auto", 1, 0),
                              }));
    std::vector<std::string> fields;
    const auto ordered = nlohmann::ordered_json::parse(body);
    for (const auto& [name, value] : ordered.at("stats").at(0).items()) {
        fields.push_back(name);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"category", "label", "print_state", "count", "operator_code"}));
    EXPECT_EQ(log.messages(spdlog::level::info),
        (std::vector<std::string>{"[ELIGSTAT] 4 entrées envoyées (2024-03-09)"}));
    EXPECT_TRUE(stats->pending().empty());
}

TEST_F(UsageStatsTest, CountingKeys)
{
    struct Case {
        const char* name;
        json items;
        json operator_code;
        StatCounts expected;
    };
    const std::string n = STAT_STATE_NOTIFIED;
    const std::vector<Case> cases = {
        {"empty list", json::array(), "A12", {}},
        {"not a list", item("c", "l"), "A12", {}},
        {"missing fields", json::array({json::object({{"label", "L"}}), json::object()}), "A12",
         {{key("", "L", n, "A12"), 1}, {key("", "", n, "A12"), 1}}},
        {"fields that are not texts", json::array({{{"category", nullptr}, {"label", 5}}, "text"}), "A12",
         {{key("", "", n, "A12"), 2}}},
        {"same key twice", json::array({item("c", "l"), item("c", "l")}), "A12", {{key("c", "l", n, "A12"), 2}}},
        {"no operator", json::array({item("c", "l")}), nullptr, {{key("c", "l", n, 0), 1}}},
        {"empty operator code", json::array({item("c", "l")}), "", {{key("c", "l", n, 0), 1}}},
        {"zero operator code", json::array({item("c", "l")}), 0, {{key("c", "l", n, 0), 1}}},
        {"false operator code", json::array({item("c", "l")}), false, {{key("c", "l", n, 0), 1}}},
        {"numeric operator code", json::array({item("c", "l")}), 17, {{key("c", "l", n, 17), 1}}},
    };
    for (const auto& c : cases) {
        operator_code = c.operator_code;
        const auto fresh = make(server.base_url());
        fresh->increment_stat(c.items);
        EXPECT_EQ(fresh->pending(), c.expected) << c.name;
    }
}

TEST_F(UsageStatsTest, AnOperatorThatCannotBeReadCountsAsNone)
{
    UsageStats throwing(http, clock,
        UsageStatsOptions{.base_url = server.base_url(), .station = {}, .operator_code = []() -> json {
            throw std::runtime_error("operator lock broken");
        }});
    throwing.increment_stat(json::array({item("c", "l")}), STAT_STATE_ANSWERED_YES);
    EXPECT_EQ(throwing.pending(), (StatCounts{{key("c", "l", "answered_yes", 0), 1}}));
}

TEST_F(UsageStatsTest, NothingCountedMakesNoRequestAndNoLogLine)
{
    LogCapture log(STATS_LOGGER);
    stats->increment_stat(json::array());
    stats->send_eligibility_stats();
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(UsageStatsTest, ServerErrorPutsTheCountsBackForTheNextSend)
{
    server.answer("POST", ELIGIBILITY_STATS_API_PATH, ScriptedAnswer::empty(500));
    stats->increment_stat(json::array({item("c", "l"), item("c", "l")}));
    {
        LogCapture log(STATS_LOGGER);
        stats->send_eligibility_stats();
        EXPECT_EQ(log.messages(spdlog::level::warn),
            (std::vector<std::string>{"[ELIGSTAT] Envoi échoué (HTTP 500) — restauration des compteurs"}));
        EXPECT_TRUE(log.messages(spdlog::level::info).empty());
    }
    EXPECT_EQ(stats->pending(), (StatCounts{{key("c", "l", "notified", "A12"), 2}}));

    server.answer_json("POST", ELIGIBILITY_STATS_API_PATH, {{"ok", true}});
    stats->increment_stat(json::array({item("c", "l"), item("c2", "l2")}));
    stats->send_eligibility_stats();

    ASSERT_EQ(sent().size(), 2u);
    const auto records = json::parse(sent().back().body).at("stats");
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.at("count"), record.at("category") == "c" ? 3 : 1) << record.dump();
    }
    EXPECT_TRUE(stats->pending().empty());
}

TEST_F(UsageStatsTest, RefusedConnectionPutsTheCountsBack)
{
    std::string closed;
    {
        const FakeServer gone;
        closed = gone.base_url();
    }
    const auto unreachable = make(closed);
    unreachable->increment_stat(json::array({item("c", "l")}), STAT_STATE_SUPPRESSED_BILLED);
    LogCapture log(STATS_LOGGER);

    unreachable->send_eligibility_stats();

    EXPECT_EQ(unreachable->pending(), (StatCounts{{key("c", "l", "suppressed_billed", "A12"), 1}}));
    const auto warnings = log.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings.front().starts_with("[ELIGSTAT] Envoi échoué (connect: ")) << warnings.front();
    EXPECT_TRUE(warnings.front().ends_with(") — restauration des compteurs")) << warnings.front();
}

TEST_F(UsageStatsTest, CountsMadeDuringAFailingSendAreSummedWithTheRestoredOnes)
{
    server.handle("POST", ELIGIBILITY_STATS_API_PATH, [this](const testing::RecordedRequest&) {
        stats->increment_stat(json::array({item("c", "l")}));
        return ScriptedAnswer::empty(502);
    });
    stats->increment_stat(json::array({item("c", "l")}));

    stats->send_eligibility_stats();

    EXPECT_EQ(stats->pending(), (StatCounts{{key("c", "l", "notified", "A12"), 2}}));
}

TEST_F(UsageStatsTest, ARetriedSendCarriesTheDateAndCounterNumberOfItsOwnTime)
{
    clock.set_wall(local_wall(2024, 3, 9, 23, 59));
    server.answer("POST", ELIGIBILITY_STATS_API_PATH, ScriptedAnswer::empty(500));
    stats->increment_stat(json::array({item("c", "l")}));
    stats->send_eligibility_stats();
    EXPECT_EQ(json::parse(sent().back().body).at("date"), "2024-03-09");

    clock.advance(120.0);
    station.num_comptoir = 3;
    server.answer_json("POST", ELIGIBILITY_STATS_API_PATH, {{"ok", true}});
    stats->send_eligibility_stats();

    const auto body = json::parse(sent().back().body);
    EXPECT_EQ(body.at("date"), "2024-03-10");
    EXPECT_EQ(body.at("num_comptoir"), 3);
    EXPECT_EQ(body.at("num_pharma"), 75012345);
}

// ---- the statistics timer ----

class StatsFlushTimerTest : public UsageStatsTest {
protected:
    std::vector<std::string> paths() const
    {
        std::vector<std::string> result;
        for (const auto& request : server.requests()) {
            result.push_back(request.path);
        }
        return result;
    }

    Telemetry telemetry{http, clock, TelemetryOptions{.base_url = server.base_url(), .station = {}}};
    StatsFlushTimer timer{*stats, telemetry, clock};
};

TEST_F(StatsFlushTimerTest, FlushesEligibilityThenTelemetryEveryIntervalOnTheClock)
{
    stats->increment_stat(json::array({item("c", "l")}));
    telemetry.mesure("ecran_lecture");

    EXPECT_EQ(timer.seconds_to_next_flush(), 300.0) << "the loop sleeps until then";
    clock.advance(299.0);
    EXPECT_FALSE(timer.tick());
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(timer.seconds_to_next_flush(), 1.0);

    clock.advance(1.0);
    EXPECT_EQ(timer.seconds_to_next_flush(), 0.0);
    EXPECT_TRUE(timer.tick());
    EXPECT_EQ(paths(), (std::vector<std::string>{ELIGIBILITY_STATS_API_PATH, REPERAGE_API_PATH}));
    EXPECT_FALSE(timer.tick());

    telemetry.mesure("ecran_lecture");
    clock.advance(299.0);
    EXPECT_FALSE(timer.tick());
    clock.advance(1.0);
    EXPECT_TRUE(timer.tick());
    EXPECT_EQ(paths().size(), 3u); // nothing counted for eligibility: only the telemetry went
    EXPECT_EQ(paths().back(), REPERAGE_API_PATH);
}

TEST_F(StatsFlushTimerTest, TheNextIntervalStartsWhenTheSendsAreOver)
{
    // Each send takes 5 s on the test clock.
    for (const char* path : {ELIGIBILITY_STATS_API_PATH, REPERAGE_API_PATH}) {
        server.handle("POST", path, [this](const testing::RecordedRequest&) {
            clock.advance(5.0);
            return ScriptedAnswer::json({{"ok", true}});
        });
    }
    stats->increment_stat(json::array({item("c", "l")}));
    telemetry.mesure("m");
    clock.advance(300.0);
    ASSERT_TRUE(timer.tick()); // ends 10 s later

    stats->increment_stat(json::array({item("c", "l")}));
    clock.advance(299.0);
    EXPECT_FALSE(timer.tick());
    clock.advance(1.0);
    EXPECT_TRUE(timer.tick());
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(StatsFlushTimerTest, FlushNowSendsBothWithoutMovingTheSchedule)
{
    stats->increment_stat(json::array({item("c", "l")}));
    telemetry.mesure("m");
    clock.advance(100.0);

    timer.flush_now();
    EXPECT_EQ(paths(), (std::vector<std::string>{ELIGIBILITY_STATS_API_PATH, REPERAGE_API_PATH}));

    clock.advance(200.0);
    EXPECT_TRUE(timer.tick());
}

TEST_F(StatsFlushTimerTest, TheQuitFlushSendsBothThenTheTimerFlushesNoMore)
{
    stats->increment_stat(json::array({item("c", "l")}));
    telemetry.mesure("m");

    timer.flush_at_quit();
    EXPECT_EQ(paths(), (std::vector<std::string>{ELIGIBILITY_STATS_API_PATH, REPERAGE_API_PATH}));

    telemetry.mesure("m");
    clock.advance(300.0);
    EXPECT_FALSE(timer.tick());
    EXPECT_EQ(paths().size(), 2u);
}

// A server that trickles its answers defeats every read time-out: the quit cuts short the scheduled flush under
// way, and its own sends end at their deadline on the clock. What was not delivered stays counted.
TEST_F(StatsFlushTimerTest, OnATricklingServerTheQuitFlushCutsTheScheduledOneAndEndsAtItsDeadline)
{
    std::promise<void> scheduled_send_arrived;
    std::atomic<int> calls{0};
    for (const char* path : {ELIGIBILITY_STATS_API_PATH, REPERAGE_API_PATH}) {
        server.handle("POST", path, [&](const testing::RecordedRequest&) {
            if (calls++ == 0) {
                scheduled_send_arrived.set_value();
            } else {
                clock.advance(STATS_QUIT_BUDGET_SECONDS); // the quit's send outlasts its budget
            }
            return ScriptedAnswer::text(std::string(4000, ' '), 200, "application/json")
                .trickling(std::chrono::milliseconds(100));
        });
    }
    stats->increment_stat(json::array({item("c", "l")}));
    telemetry.mesure("m", 3);
    clock.advance(300.0);
    std::thread scheduled([this] { timer.tick(); });
    scheduled_send_arrived.get_future().wait();

    timer.flush_at_quit();
    scheduled.join();

    // The scheduled send, cut short, then the quit's; no time was left for the telemetry.
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_TRUE(server.requests_to("POST", REPERAGE_API_PATH).empty());
    EXPECT_EQ(stats->pending(), (StatCounts{{key("c", "l", "notified", "A12"), 1}}));
    EXPECT_EQ(telemetry.pending(), (TelemetryCounts{{"m", 3}}));
}

} // namespace
} // namespace velmora::counter
