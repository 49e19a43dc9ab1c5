// The settings poll against the fake main server: the nine query parameters read afresh at each poll, what
// each kind of answer applies and uploads, its schedule on an injected clock, and the diagnostic text of the
// last election.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "core/threads.h"
#include "counter/process/app_log.h"
#include "counter/station/settings_poll.h"
#include "support/fake_main_station.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace settings_poll_test {

using nlohmann::json;
using velmora::testing::FakeMainStation;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::NameValues;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedAnswer;

infra::SeenServer seen(const std::string& host)
{
    return {.host = host, .port = 8000, .version = "1.2", .healthy = true, .reachable = true, .detail = "ok"};
}

TEST(LanServersPayloadTest, ListsTheFirstFiveServersAndTheChosenOne)
{
    EXPECT_EQ(lan_servers_payload({}), "");

    const infra::ElectionReport lone{.seen = {{.host = "10.0.0.5", .port = 8000, .version = "é1",
                                               .healthy = std::nullopt, .reachable = std::nullopt,
                                               .detail = "seul candidat"}},
                                     .chosen = std::nullopt};
    EXPECT_EQ(lan_servers_payload(lone),
              R"({"seen": [{"host": "10.0.0.5", "port": 8000, "version": "é1", "healthy": null, "reachable": null, )"
              R"("detail": "seul candidat"}], "chosen": null})");

    infra::ElectionReport seven{.seen = {}, .chosen = "10.0.0.3:8000"};
    for (int i = 1; i <= 7; ++i) {
        seven.seen.push_back(seen("10.0.0." + std::to_string(i)));
    }
    const json parsed = json::parse(lan_servers_payload(seven));
    ASSERT_EQ(parsed.at("seen").size(), 5U);
    EXPECT_EQ(parsed.at("seen")[0].at("host"), "10.0.0.1");
    EXPECT_EQ(parsed.at("seen")[4].at("host"), "10.0.0.5");
    EXPECT_EQ(parsed.at("chosen"), "10.0.0.3:8000");
}

class SettingsPollTest : public ::testing::Test {
protected:
    SettingsPollOptions options()
    {
        return {
            .base_url = main.base_url(),
            .station = [this] {
                return StationFacts{.pharmacy_id = "ph-7", .num_pharma = "75012345", .num_comptoir = counter,
                                    .velmora_version = "2.4.1", .lgo_version = "9", .hostname = "POSTE 3"};
            },
            .lan_servers = [] { return std::string(); },
            .printing = [] { return std::string(R"({"mode": "local", "printer": "EPSON Reçu"})"); },
            .product_resolution = [] { return std::string(R"({"ok":1})"); },
            .bilan_qr_stale_days = [this] { return stale_days; },
            .surveiller_qr_bilan = [this] { events.emplace_back("qr-check"); },
            .apply_settings = [this](const json& block) { applied.push_back(block); },
            .upload_local_log = [this] { events.emplace_back("upload-local"); },
            .upload_updater_log = [this] { events.emplace_back("upload-updater"); },
        };
    }

    SettingsPoll make() { return SettingsPoll(http, clock, options()); }

    FakeServer server;
    FakeMainStation main{server};
    std::shared_ptr<core::HttpClient> http = std::make_shared<core::HttpClient>();
    core::ManualClock clock;
    long long counter = 3;
    std::optional<long long> stale_days{};
    std::vector<json> applied;
    std::vector<std::string> events;
};

TEST_F(SettingsPollTest, SendsTheNineParametersReadWhenEachRequestIsBuilt)
{
    core::HttpRequest sent;
    http->add_hook(server.base_url(), core::HttpHook{.before = [&sent](core::HttpRequest& r) { sent = r; }, .after = {}});
    const SettingsPoll poll = make();
    poll.poll_once();
    counter = 4;
    stale_days = 5;
    poll.poll_once();

    const auto polls = main.settings_polls();
    ASSERT_EQ(polls.size(), 2U);
    EXPECT_EQ(polls[0].query, (NameValues{{"num_pharma", "75012345"}, {"num_comptoir", "3"}, {"app", "wp"},
                                          {"version", "2.4.1"}, {"hostname", "POSTE 3"}, {"lan_servers", ""},
                                          {"printing", R"({"mode": "local", "printer": "EPSON Reçu"})"},
                                          {"product_resolution", R"({"ok":1})"}}));
    EXPECT_EQ(polls[1].query_value("num_comptoir"), "4");
    EXPECT_EQ(polls[1].query.back(), (std::pair<std::string, std::string>{"bilan_qr_stale_days", "5"}));
    EXPECT_EQ(sent.connect_timeout_seconds, 8.0);
    EXPECT_EQ(sent.read_timeout_seconds, 8.0);
}

struct PollCase {
    const char* name;
    ScriptedAnswer answer;
    std::vector<json> applied;
    std::vector<std::string> events;
    bool failure_line;
};

TEST_F(SettingsPollTest, EachAnswerAppliesANonEmptyBlockAndRunsTheAskedUploadsInOrder)
{
    const json block = {{"conseil_enabled", true}};
    const std::vector<PollCase> cases{
        {"block and both logs",
         ScriptedAnswer::json({{"settings_notification", block}, {"upload_logs_updater", true}, {"upload_logs", true}}),
         {block}, {"qr-check", "upload-local", "upload-updater"}, false},
        {"no block, updater log", ScriptedAnswer::json({{"upload_logs_updater", 1}}), {},
         {"qr-check", "upload-updater"}, false},
        {"empty block", ScriptedAnswer::json({{"settings_notification", json::object()}, {"upload_logs", false}}), {},
         {"qr-check"}, false},
        {"served words", ScriptedAnswer::json({{"upload_logs", "off"}, {"upload_logs_updater", "false"}}), {},
         {"qr-check"}, false},
        {"served words on", ScriptedAnswer::json({{"upload_logs", "on"}, {"upload_logs_updater", "non"}}), {},
         {"qr-check", "upload-local"}, false},
        {"error status", ScriptedAnswer::json({{"settings_notification", block}, {"upload_logs", true}}, 503), {},
         {"qr-check"}, false},
        {"null body", ScriptedAnswer::text("null", 200, "application/json"), {}, {"qr-check"}, false},
        {"empty list body", ScriptedAnswer::text("[]", 200, "application/json"), {}, {"qr-check"}, false},
        {"list body", ScriptedAnswer::text("[1]", 200, "application/json"), {}, {"qr-check"}, true},
        {"empty body", ScriptedAnswer::empty(200), {}, {"qr-check"}, true},
    };
    const SettingsPoll poll = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        applied.clear();
        events.clear();
        main.answer_settings(c.answer);
        LogCapture log(APP_LOGGER_NAME);

        poll.poll_once();
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[SETTINGS] Poll échoué: ").size(),
                  c.failure_line ? 1U : 0U);
        EXPECT_EQ(log.lines().size(), c.failure_line ? 1U : 0U);
    }
}

TEST_F(SettingsPollTest, AFailingUploadOrApplicationIsOneDebugLineAndTheNextPollStillComes)
{
    main.answer_settings(ScriptedAnswer::json({{"settings_notification", {{"x", 1}}}, {"upload_logs", true}}));
    SettingsPollOptions failing = options();
    failing.apply_settings = [](const json&) { throw std::runtime_error("bad block"); };
    SettingsPoll poll(http, clock, failing);
    LogCapture log(APP_LOGGER_NAME);

    clock.advance(SETTINGS_POLL_INTERVAL_SECONDS);
    EXPECT_TRUE(poll.tick());
    clock.advance(SETTINGS_POLL_INTERVAL_SECONDS);
    EXPECT_TRUE(poll.tick());

    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[SETTINGS] Poll échoué: "),
              (std::vector<std::string>{"[SETTINGS] Poll échoué: bad block", "[SETTINGS] Poll échoué: bad block"}));
    EXPECT_EQ(events, (std::vector<std::string>{"qr-check", "qr-check"}));
}

TEST_F(SettingsPollTest, FirstPollComesOneIntervalAfterStartThenOneIntervalAfterEachPoll)
{
    SettingsPoll poll = make();
    EXPECT_FALSE(poll.tick());
    clock.advance(299.0);
    EXPECT_FALSE(poll.tick());
    clock.advance(1.0);
    EXPECT_TRUE(poll.tick());
    EXPECT_FALSE(poll.tick());
    clock.advance(299.5);
    EXPECT_FALSE(poll.tick());
    clock.advance(0.5);
    EXPECT_TRUE(poll.tick());
    EXPECT_EQ(main.settings_polls().size(), 2U);
}

TEST_F(SettingsPollTest, TheThreadPollsOnceTheClockReachesTheIntervalAndStopsOnRequest)
{
    core::Event polled;
    server.handle("GET", velmora::testing::STATION_SETTINGS_ROUTE, [&polled](const RecordedRequest&) {
        polled.set();
        return ScriptedAnswer::json(json::object());
    });
    auto poll = std::make_shared<SettingsPoll>(http, clock, options());
    auto loop = start_settings_poll(poll, clock, 0.01);
    ASSERT_TRUE(loop->running());
    clock.advance(SETTINGS_POLL_INTERVAL_SECONDS);
    ASSERT_TRUE(polled.wait(30.0));
    loop->stop();
    EXPECT_FALSE(loop->running());
    EXPECT_EQ(main.settings_polls().size(), 1U);
}

} // namespace settings_poll_test
} // namespace velmora::counter
