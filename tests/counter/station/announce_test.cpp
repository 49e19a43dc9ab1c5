// The start-up announcement against the fake main server: the exact body and its time-outs, what each kind of
// answer applies and starts, and the debug line of an answer that cannot be used.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/http.h"
#include "counter/process/app_log.h"
#include "counter/station/announce.h"
#include "support/fake_main_station.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace announce_test {

using nlohmann::json;
using velmora::testing::FakeMainStation;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

StationFacts station()
{
    return {.pharmacy_id = "ph-7",
            .num_pharma = "75012345",
            .num_comptoir = 3,
            .velmora_version = "2.4.1",
            .lgo_version = "unknown",
            .hostname = "COMPTOIR-É3"};
}

class AnnounceTest : public ::testing::Test {
protected:
    AnnounceOptions options()
    {
        return {
            .base_url = main.base_url() + "/",
            .station = [] { return station(); },
            .apply_settings = [this](const json& block) { applied.push_back(block); },
            .upload_local_log = [this] { uploads.emplace_back("local"); },
            .upload_updater_log = [this] { uploads.emplace_back("updater"); },
            .start_one_shot = [this](std::string name, std::function<void()> job) {
                threads.push_back(name);
                job();
            },
        };
    }

    FakeServer server;
    FakeMainStation main{server};
    core::HttpClient http;
    std::vector<json> applied;
    std::vector<std::string> uploads;
    std::vector<std::string> threads;
};

TEST_F(AnnounceTest, PostsTheSevenKeysInOrderWithFiveSecondTimeOuts)
{
    core::HttpRequest seen;
    http.add_hook(server.base_url(), core::HttpHook{.before = [&seen](core::HttpRequest& r) { seen = r; }, .after = {}});

    EXPECT_TRUE(announce_startup(http, options()));

    const auto requests = main.startups();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].body,
              R"({"pharmacy_id": "ph-7", "num_pharma": "75012345", "num_comptoir": 3, "velmora_version": "2.4.1", )"
              R"("lgo": "rarazuvuv", "lgo_version": "unknown", "hostname": "COMPTOIR-É3"})");
    EXPECT_EQ(requests[0].header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(seen.connect_timeout_seconds, 5.0);
    EXPECT_EQ(seen.read_timeout_seconds, 5.0);
    EXPECT_FALSE(seen.follow_redirects);
}

struct AnswerCase {
    const char* name;
    ScriptedAnswer answer;
    bool result;
    std::vector<json> applied;
    std::vector<std::string> threads;
};

TEST_F(AnnounceTest, EachAnswerAppliesItsBlockAndStartsTheUploadsItAsksFor)
{
    const json block = {{"ovela_enabled", true}};
    const std::vector<AnswerCase> cases{
        {"block and application log",
         ScriptedAnswer::json({{"settings_notification", block}, {"upload_logs", 1}, {"upload_logs_updater", false}}),
         true, {block}, {UPLOAD_LOCAL_LOG_THREAD}},
        {"both logs", ScriptedAnswer::json({{"upload_logs", "yes"}, {"upload_logs_updater", true}}), true,
         {json::object()}, {UPLOAD_LOCAL_LOG_THREAD, UPLOAD_UPDATER_LOG_THREAD}},
        {"served words", ScriptedAnswer::json({{"upload_logs", "false"}, {"upload_logs_updater", "oui"}}), true,
         {json::object()}, {UPLOAD_UPDATER_LOG_THREAD}},
        {"served words off", ScriptedAnswer::json({{"upload_logs", " Non "}, {"upload_logs_updater", "0"}}), true,
         {json::object()}, {}},
        {"null block", ScriptedAnswer::json({{"settings_notification", nullptr}}), true, {json::object()}, {}},
        {"empty block", ScriptedAnswer::json({{"settings_notification", json::object()}}), true, {json::object()}, {}},
        {"error status", ScriptedAnswer::json({{"settings_notification", block}, {"upload_logs", true}}, 500), true,
         {json::object()}, {}},
        {"null body", ScriptedAnswer::text("null", 200, "application/json"), false, {}, {}},
        {"list body", ScriptedAnswer::text("[1, 2]", 200, "application/json"), false, {}, {}},
        {"not JSON", ScriptedAnswer::text("<html>", 200, "text/html"), false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        applied.clear();
        threads.clear();
        main.answer_startup(c.answer);
        LogCapture log(APP_LOGGER_NAME);

        EXPECT_EQ(announce_startup(http, options()), c.result);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(threads, c.threads);
        // The server answered every case: a failure is an unusable answer, never an unreachable server.
        EXPECT_TRUE(log.messages_starting(spdlog::level::debug, "[STARTUP] API unreachable: ").empty());
        EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[STARTUP] API answered but announcement failed: ").size(),
                  c.result ? 0U : 1U);
    }
    EXPECT_EQ(uploads, (std::vector<std::string>{"local", "local", "updater", "updater"}));
}

TEST_F(AnnounceTest, AFailingApplicationOrAnUnreachableServerGivesFalseAndOneDebugLineSayingWhich)
{
    main.answer_startup(ScriptedAnswer::json({{"settings_notification", {{"x", 1}}}, {"upload_logs", true}}));
    AnnounceOptions failing = options();
    failing.apply_settings = [](const json&) { throw std::invalid_argument("analysis_idle_seconds: abc"); };
    LogCapture log(APP_LOGGER_NAME);
    EXPECT_FALSE(announce_startup(http, failing));
    EXPECT_TRUE(threads.empty());

    AnnounceOptions slow = options();
    slow.timeout_seconds = 0.2;
    main.answer_startup(ScriptedAnswer::json(json::object()).delayed_by(std::chrono::milliseconds(3000)));
    EXPECT_FALSE(announce_startup(http, slow));

    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[STARTUP] API answered but announcement failed: "),
              std::vector<std::string>{"[STARTUP] API answered but announcement failed: analysis_idle_seconds: abc"});
    const auto lines = log.messages_starting(spdlog::level::debug, "[STARTUP] API unreachable: ");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("timeout"), std::string::npos) << lines[0];
}

TEST_F(AnnounceTest, AServerThatTricklesItsAnswerHoldsTheStartForTheTimeOutAtMost)
{
    // A byte every 50 ms keeps the read time-out from firing; the whole answer would take twenty seconds.
    main.answer_startup(
        ScriptedAnswer::text("{}" + std::string(400, ' '), 200, "application/json")
            .trickling(std::chrono::milliseconds(50)));
    AnnounceOptions slow = options();
    slow.timeout_seconds = 0.5;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(announce_startup(http, slow));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_TRUE(applied.empty());
}

} // namespace announce_test
} // namespace velmora::counter
