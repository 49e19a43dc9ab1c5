#include "rarazuvuv/pharmaml_telecom_loop.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/log.h"
#include "core/threads.h"
#include "rarazuvuv/pharmaml_log_fixture.h"
#include "support/fake_pharmaml_history.h"
#include "support/log_capture.h"

namespace velmora::rarazuvuv {
namespace pharmaml_loop_test {

using namespace pharmaml_fixture;
using velmora::testing::FakePharmaMLHistory;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;
namespace fs = std::filesystem;

constexpr std::int64_t AT_11H = 1704103200; // 01/01/2024 11:00:00 in Paris
constexpr const char* LOGGER = "pharmaml-loop-test";

// A TELECOM folder named by the override setting, the fake history route, a manual clock and the settings values
// the loop reads at each pass.
class PharmaMLLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(telecom() / "pml.log",
                   request_message("01/01/2024 11:00:00",
                                   {.lines = request_line("3400930000000", "3") + request_line("3400930000017", "4")}));
    }

    fs::path telecom() const { return fs::path(dir.path().toStdString()); }

    HarvestHooks hooks()
    {
        return {.auth_headers = [this] { return token_held ? core::HttpHeaders{{"X-Api-Token", server.token()}}
                                                           : core::HttpHeaders{}; },
                .handle_token_status = [this](const std::string& status) { statuses.push_back(status); },
                .http = {},
                .clock = clock,
                .search = {},
                .read_log = {}};
    }

    PharmaMLHarvest harvest(std::string pharmacy = "123", std::string base = {})
    {
        return PharmaMLHarvest(
            base.empty() ? server.base_url() : base, std::move(pharmacy), [this] { return counter; },
            [this] {
                ++root_reads;
                return std::optional<std::string>();
            },
            telecom().string(), core::logger(LOGGER), hooks());
    }

    std::vector<std::string> debug_lines() const { return capture.messages(spdlog::level::debug); }

    PinnedTimeZone paris;
    QTemporaryDir dir;
    FakePharmaMLHistory server;
    LogCapture capture{LOGGER};
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(double(AT_11H) + 60.5);
    bool token_held = true;
    nlohmann::json counter = "2";
    int root_reads = 0;
    std::vector<std::string> statuses;
};

TEST_F(PharmaMLLoopTest, PostsTheRowsOfThisCounterWithTheToken)
{
    server.answer(ScriptedAnswer::json({{"ok", true}}).with_header("X-Api-Token-Status", "revoked"));
    auto loop = harvest();
    loop.pass();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("X-Api-Token"), server.token());
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body,
              R"({"action":"counter_rows","num_pharma":123,"num_comptoir":2,"rows":[)"
              R"({"requested_at":1704103200,"returned_at":1704103200,"ean":"3400930000000","operator_code":"W12",)"
              R"("depot":"D1","status":"inconclusive","return_code":"","replacement_ean":"","quantity":2,)"
              R"("exchange_key":"9f4ceeeb1a7a824691c865dd99436bb7ee670ec561bee8dbf7e71dd2693631ca"},)"
              R"({"requested_at":1704103200,"returned_at":1704103200,"ean":"3400930000017","operator_code":"W12",)"
              R"("depot":"D1","status":"inconclusive","return_code":"","replacement_ean":"","quantity":2,)"
              R"("exchange_key":")"
                  + exchange_key({"W12", "D1", "REQ.0001", "4", "3400930000017"}, AT_11H) + R"("}]})");
    EXPECT_EQ(statuses, (std::vector<std::string>{"revoked"}));
    EXPECT_EQ(root_reads, 1);

    loop.pass();
    EXPECT_EQ(server.requests().size(), 1u); // nothing new
    EXPECT_TRUE(debug_lines().empty());
}

TEST_F(PharmaMLLoopTest, NoPassWithoutTokenPharmacyOrCounter)
{
    token_held = false;
    harvest().pass();
    token_held = true;
    harvest("").pass();
    for (const nlohmann::json& none : {nlohmann::json(), nlohmann::json(""), nlohmann::json(0), nlohmann::json("0")}) {
        counter = none;
        harvest().pass();
    }
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_EQ(root_reads, 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(PharmaMLLoopTest, RefusedOrUnacknowledgedUploadsAreSentAgain)
{
    auto loop = harvest();
    server.queue_answer(ScriptedAnswer::json({{"detail", "busy"}}, 503));
    server.queue_answer(ScriptedAnswer::json({{"ok", 1}}));
    server.queue_answer(ScriptedAnswer::json({{"ok", "true"}}));
    server.queue_answer(ScriptedAnswer::json({{"status", "ok"}}));
    server.queue_answer(ScriptedAnswer::json(nlohmann::json::array({true})));
    for (int i = 0; i < 6; ++i) {
        loop.pass();
    }
    const auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 6u);
    for (const auto& body : bodies) {
        EXPECT_EQ(body["rows"].size(), 2u);
    }
    EXPECT_EQ(debug_lines(), (std::vector<std::string>{"[PHARMAML] envoi comptoir refusé (HTTP 503)"}));
    loop.pass();
    EXPECT_EQ(server.requests().size(), 6u); // the sixth was acknowledged
}

TEST_F(PharmaMLLoopTest, NewCounterNumberSendsTheWindowAgain)
{
    auto loop = harvest();
    loop.pass();
    counter = 5;
    loop.pass();
    loop.pass();
    const auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["num_comptoir"], 2);
    EXPECT_EQ(bodies[1]["num_comptoir"], 5);
    EXPECT_EQ(bodies[1]["rows"], bodies[0]["rows"]);
}

TEST_F(PharmaMLLoopTest, FailuresEndThePassWithTheirKind)
{
    struct Case {
        const char* what;
        std::function<void()> pass;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"pharmacy number", [this] { harvest("12a").pass(); }, "value"},
        {"counter number", [this] { counter = "deux"; harvest().pass(); }, "value"},
        {"no server", [this] { counter = 2; harvest("123", "http://127.0.0.1:1").pass(); }, "request connect"},
        {"answer not JSON",
         [this] {
             server.answer(ScriptedAnswer::text("<html>ok</html>", 200));
             harvest().pass();
         },
         "value"},
    };
    for (const auto& c : cases) {
        const LogCapture lines(LOGGER);
        c.pass();
        EXPECT_EQ(lines.messages(spdlog::level::debug),
                  (std::vector<std::string>{"[PHARMAML] lecture comptoir indisponible (" + c.line + ")"}))
            << c.what;
    }
}

TEST_F(PharmaMLLoopTest, ThreadRunsAPassAtOnceAndStopsWithoutWaitingForTheNext)
{
    std::mutex mutex;
    std::string thread_name;
    {
        const auto thread = start_pharmaml_telecom({.base = server.base_url(),
                                                    .pharmacy = "123",
                                                    .get_counter =
                                                        [&] {
                                                            const std::lock_guard lock(mutex);
                                                            thread_name = core::current_thread_name();
                                                            return nlohmann::json(2);
                                                        },
                                                    .get_root = [] { return std::optional<std::string>(); },
                                                    .override = telecom().string(),
                                                    .logger = core::logger(LOGGER),
                                                    .hooks = hooks()});
        ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(20)));
    } // joined here: the 300 s pause is cut short
    EXPECT_EQ(server.requests().size(), 1u);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(thread_name, "pharmaml-telecom");
}

TEST_F(PharmaMLLoopTest, StoppingTheThreadCutsShortTheUploadInFlightAndSendsNoFurtherBatch)
{
    // 600 rows: two batches. The first answer trickles, a byte every 20 ms for ten seconds, so that no read
    // time-out ends it.
    std::string lines;
    for (int line = 0; line < 600; ++line) {
        lines += request_line("3400930" + std::to_string(100000 + line), std::to_string(line + 1));
    }
    write_file(telecom() / "pml.log", request_message("01/01/2024 11:00:00", {.lines = lines}));
    server.queue_answer(ScriptedAnswer::text(R"({"ok": true})" + std::string(500, ' '), 200, "application/json")
                            .trickling(std::chrono::milliseconds(20)));
    std::chrono::steady_clock::time_point stopping;
    {
        const auto thread = start_pharmaml_telecom({.base = server.base_url(),
                                                    .pharmacy = "123",
                                                    .get_counter = [] { return nlohmann::json(2); },
                                                    .get_root = [] { return std::optional<std::string>(); },
                                                    .override = telecom().string(),
                                                    .logger = core::logger(LOGGER),
                                                    .hooks = hooks()});
        ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(20)));
        stopping = std::chrono::steady_clock::now();
    } // asks the stop and joins
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    EXPECT_EQ(server.requests().size(), 1u);

    // Nothing was acknowledged: the next start sends every row again.
    harvest().pass();
    const auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[1].at("rows").size() + bodies[2].at("rows").size(), 600u);
}

} // namespace pharmaml_loop_test
} // namespace velmora::rarazuvuv
