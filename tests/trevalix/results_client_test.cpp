#include "trevalix/results_client.h"
#include "trevalix/results_poller.h"

#include <future>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "trevalix/spool_fixture.h"

namespace velmora::trevalix::results_client_test {

using fakes::HDS_ROUTE_ORDO_BASKET;
using fakes::HDS_ROUTE_ORDO_FEEDBACK;
using fakes::HDS_ROUTE_ORDO_RESULT;
using fakes::HDS_ROUTE_ORDO_STATUS;
using fakes::ScriptedAnswer;
using velmora::testing::LogCapture;

class ResultsClientTest : public ::testing::Test {
protected:
    fakes::FakeHdsServer hds;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();

    std::shared_ptr<ApiClient> client(KeyProvider key = constant_key(fakes::FAKE_HDS_KEY))
    {
        return std::make_shared<ApiClient>(HdsEndpoint{.base_url = hds.base_url() + "///",
                                                       .num_pharma = testing::NUM_PHARMA,
                                                       .api_key = std::move(key),
                                                       .url_allowed = testing::loopback_or_https});
    }
};

TEST_F(ResultsClientTest, BodiesCarryTheirFieldsThenTheClientsPharmacyNumber)
{
    const auto api = client();
    api->post("/api/v1/ordonnances/status/", {{"client_id", "c1"}, {"num_pharma", "autre"}});
    api->basket_check("c1", {"3400936583412"});
    api->basket_check("c1", {"1"}, {"c1", "c2"}, {"2"}, true);
    api->feedback("c1", "alerte", "alerte_justifiee");

    const auto status = hds.requests(HDS_ROUTE_ORDO_STATUS).at(0);
    EXPECT_EQ(status.body, R"({"client_id":"c1","num_pharma":"750012345"})");
    EXPECT_EQ(status.header("X-Api-Key"), fakes::FAKE_HDS_KEY);
    const auto baskets = hds.requests(HDS_ROUTE_ORDO_BASKET);
    EXPECT_EQ(baskets.at(0).body, R"({"client_id":"c1","codes":["3400936583412"],"num_pharma":"750012345"})");
    EXPECT_EQ(baskets.at(1).body, R"({"client_id":"c1","codes":["1"],"client_ids":["c1","c2"],"conformes":["2"],)"
                                  R"("rejeu":true,"num_pharma":"750012345"})");
    EXPECT_EQ(hds.requests(HDS_ROUTE_ORDO_FEEDBACK).at(0).body,
              R"({"client_id":"c1","kind":"alerte","verdict":"alerte_justifiee","item_id":-1,"context":{},)"
              R"("num_pharma":"750012345"})");
}

TEST_F(ResultsClientTest, EveryFailureGivesNothingAndLogsOnlyThePath)
{
    const auto api = client();
    struct Case {
        ScriptedAnswer answer;
        spdlog::level::level_enum level;
        std::string line;
    };
    const Case cases[] = {
        {ScriptedAnswer::text("x", 429), spdlog::level::warn,
         "[API] /api/v1/ordonnances/status/ : quota atteint (429)"},
        {ScriptedAnswer::text("x", 404), spdlog::level::debug, "[API] /api/v1/ordonnances/status/ HTTP 404"},
        {ScriptedAnswer::text("x", 500), spdlog::level::debug, "[API] /api/v1/ordonnances/status/ HTTP 500"},
        {ScriptedAnswer::text("<html>", 200, "text/html"), spdlog::level::debug, ""},
        {ScriptedAnswer::empty(200), spdlog::level::debug, ""},
        {ScriptedAnswer::text("[1, 2]", 200, "application/json"), spdlog::level::debug, ""},
        // An object nested far deeper than any answer: refused before anything is built from it, and said.
        {ScriptedAnswer::text("{\"a\":" + std::string(30000, '[') + std::string(30000, ']') + "}", 200,
                              "application/json"),
         spdlog::level::debug, "[API] /api/v1/ordonnances/status/ réponse refusée : nesting deeper than 64 at byte 68"},
    };
    for (const Case& c : cases) {
        LogCapture log(TREVALIX_LOGGER);
        hds.queue_answer(HDS_ROUTE_ORDO_STATUS, c.answer);
        EXPECT_EQ(api->status("c1"), std::nullopt);
        const auto lines = log.messages(c.level);
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }

    hds.clear_requests();
    int reads = 0;
    const auto failing = client([&]() -> std::string {
        if (++reads == 2) {
            throw std::logic_error(fakes::FAKE_HDS_KEY);
        }
        return reads == 1 ? "" : fakes::FAKE_HDS_KEY;
    });
    LogCapture log(TREVALIX_LOGGER);
    EXPECT_EQ(failing->status("c1"), std::nullopt);  // empty key
    EXPECT_EQ(failing->status("c1"), std::nullopt);  // provider throws
    EXPECT_EQ(hds.request_count(), 0u);
    EXPECT_EQ(log.messages(spdlog::level::debug),
              std::vector<std::string>{"[API] fournisseur de clé en erreur : std::logic_error"});
    failing->status("c1");  // the key is read again at each call
    EXPECT_EQ(hds.request_count(), 1u);
}

TEST_F(ResultsClientTest, PageGivesTheImageBytesOrNothing)
{
    const auto api = client();
    EXPECT_EQ(api->page_jpeg("inconnu", 0), std::nullopt);
    hds.set_result("c1", {{"ok", true}});
    EXPECT_TRUE(api->page_jpeg("c1", 0)->starts_with("\xFF\xD8"));
    hds.queue_answer(fakes::HDS_ROUTE_ORDO_PAGE, ScriptedAnswer::empty(200));
    EXPECT_EQ(api->page_jpeg("c1", 0), std::nullopt);
}

TEST_F(ResultsClientTest, AnAnswerOverItsBoundGivesNothing)
{
    const auto api = client();
    hds.answer(HDS_ROUTE_ORDO_RESULT,
               ScriptedAnswer::json({{"ok", true}, {"produits", nlohmann::json::array()},
                                     {"padding", std::string(core::DEFAULT_BODY_MAX_BYTES, 'x')}}));
    EXPECT_EQ(api->result("c1"), std::nullopt);
    // A page image may be larger than a JSON answer, up to its own bound.
    hds.set_result("c1", {{"ok", true}});
    hds.queue_answer(fakes::HDS_ROUTE_ORDO_PAGE,
                     ScriptedAnswer::text("\xFF\xD8" + std::string(2 * core::DEFAULT_BODY_MAX_BYTES, 'j'), 200,
                                          "image/jpeg"));
    const auto large_page = api->page_jpeg("c1", 0);
    ASSERT_TRUE(large_page.has_value());
    EXPECT_EQ(large_page->size(), 2 * core::DEFAULT_BODY_MAX_BYTES + 2);
    hds.queue_answer(fakes::HDS_ROUTE_ORDO_PAGE,
                     ScriptedAnswer::text(std::string(PAGE_JPEG_MAX_BYTES + 1, 'j'), 200, "image/jpeg"));
    EXPECT_EQ(api->page_jpeg("c1", 0), std::nullopt);
}

class ResultsPollerTest : public ResultsClientTest {
protected:
    std::vector<nlohmann::json> results;
    int disabled = 0;

    std::shared_ptr<ResultsPoller> poller(double interval = 1.0)
    {
        return ResultsPoller::create({.api = client(),
                                      .on_result = [this](const nlohmann::json& r) { results.push_back(r); },
                                      .on_disabled = [this] { ++disabled; },
                                      .poll_interval_s = interval,
                                      .clock = clock});
    }
};

TEST_F(ResultsPollerTest, IntervalIsFastForNinetySecondsThenSlowAndNeverUnderHalfASecond)
{
    const auto fast = poller(0.2);
    EXPECT_EQ(fast->poll_interval_s(), 0.5);
    const auto p = poller();
    const double now = clock->wall();
    EXPECT_EQ(p->interval_for(now - 90.0), 1.0);
    EXPECT_EQ(p->interval_for(now - 90.001), SLOW_INTERVAL_S);

    LogCapture log(TREVALIX_LOGGER);
    p->track("0123456789abcdef");
    clock->advance(100);
    p->track("0123456789abcdef");  // keeps its first time
    EXPECT_EQ(p->tracked_count(), 1u);
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"[RESULT] suivi de 01234567 (polling 1.0s)",
                                        "[RESULT] suivi de 01234567 (polling 1.0s)"}));
    hds.answer_json(HDS_ROUTE_ORDO_STATUS, {{"status", "pending"}});
    EXPECT_EQ(p->sweep(), SLOW_INTERVAL_S);
    p->track("fresh");
    EXPECT_EQ(p->sweep(), 1.0);  // one young follow-up sets the pace for all
    EXPECT_EQ(hds.requests(HDS_ROUTE_ORDO_STATUS).size(), 3u);
}

TEST_F(ResultsPollerTest, EachStatusEndsOrKeepsTheFollowUp)
{
    struct Case {
        nlohmann::json status;
        std::optional<nlohmann::json> result;
        std::size_t kept;
        std::size_t results;
        int disabled;
    };
    const Case cases[] = {
        {{{"status", "pending"}}, std::nullopt, 1, 0, 0},
        {{{"comptoir_enabled", nullptr}, {"status", "pending"}}, std::nullopt, 1, 0, 0},
        {{{"comptoir_enabled", false}, {"status", "done"}}, std::nullopt, 0, 0, 1},
        {{{"status", "error"}, {"error", "illisible"}}, std::nullopt, 0, 0, 0},
        {{{"status", "done"}}, nlohmann::json{{"ok", true}, {"produits", nlohmann::json::array()}}, 0, 1, 0},
        {{{"status", "done"}}, nlohmann::json{{"ok", false}, {"produits", nlohmann::json::array()}}, 0, 0, 0},
        {{{"status", "done"}}, nlohmann::json{{"ok", true}, {"produits", nullptr}}, 0, 0, 0},
        {{{"status", "done"}}, nlohmann::json{{"ok", true}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.dump());
        results.clear();
        disabled = 0;
        const auto p = poller();
        hds.answer_json(HDS_ROUTE_ORDO_STATUS, c.status);
        if (c.result) {
            hds.answer_json(HDS_ROUTE_ORDO_RESULT, *c.result);
        }
        hds.clear_requests();
        p->track("c1");
        p->sweep();
        EXPECT_EQ(p->tracked_count(), c.kept);
        EXPECT_EQ(results.size(), c.results);
        EXPECT_EQ(disabled, c.disabled);
        EXPECT_EQ(hds.requests(HDS_ROUTE_ORDO_RESULT).size(), c.status["status"] == "done" && c.disabled == 0 ? 1u : 0u);
    }
}

TEST_F(ResultsPollerTest, TheServersErrorReachesTheLogOnOneBoundedLine)
{
    const std::string forged = std::string(5000, 'e') + "\n[RENOUV] forged line";
    LogCapture log(TREVALIX_LOGGER);
    const auto p = poller();
    hds.answer_json(HDS_ROUTE_ORDO_STATUS, {{"status", "error"}, {"error", forged}});
    p->track("c1");
    p->sweep();
    const auto lines = log.messages_starting(spdlog::level::warn, "[RESULT] c1 : analyse en erreur");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    EXPECT_LT(lines[0].size(), 300u);
    EXPECT_EQ(lines[0].find("forged"), std::string::npos);

    struct Case {
        nlohmann::json answer;
        StatusAnswer read;
    };
    const Case cases[] = {
        {{{"status", "error"}, {"error", {{"code", 3}}}}, {false, "error", R"({"code":3})"}},
        {{{"status", "error"}}, {false, "error", "None"}},
        {{{"status", 3}, {"comptoir_enabled", false}}, {true, "", ""}},
        {{{"comptoir_enabled", "false"}}, {true, "", ""}},
        {{{"comptoir_enabled", "non"}}, {false, "", ""}},
        {{{"comptoir_enabled", 0}}, {false, "", ""}},
        {{{"comptoir_enabled", nullptr}}, {false, "", ""}},
        {{{"comptoir_enabled", "true"}}, {false, "", ""}},
        {nlohmann::json::array({1}), {false, "", ""}},
    };
    for (const Case& c : cases) {
        const StatusAnswer read = read_status_answer(c.answer);
        EXPECT_EQ(read.switched_off, c.read.switched_off) << c.answer.dump();
        EXPECT_EQ(read.state, c.read.state) << c.answer.dump();
        EXPECT_EQ(read.error_for_log, c.read.error_for_log) << c.answer.dump();
    }
}

TEST_F(ResultsPollerTest, FollowUpIsGivenUpOnlyAfterMoreThanTenMinutesWithoutAStatusCall)
{
    const auto p = poller();
    hds.answer_json(HDS_ROUTE_ORDO_STATUS, {{"status", "pending"}});
    p->track("c1");
    clock->advance(600);
    p->sweep();
    EXPECT_EQ(p->tracked_count(), 1u);
    EXPECT_EQ(hds.requests(HDS_ROUTE_ORDO_STATUS).size(), 1u);
    clock->advance(0.01);
    LogCapture log(TREVALIX_LOGGER);
    EXPECT_EQ(p->sweep(), 1.0);
    EXPECT_EQ(p->tracked_count(), 0u);
    EXPECT_EQ(hds.requests(HDS_ROUTE_ORDO_STATUS).size(), 1u);
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[RESULT] c1 : pas de résultat en 600s — abandon du suivi (visible en QA serveur)"});
}

TEST_F(ResultsPollerTest, FailingCallbackNeverStopsTheSweepAndTheRunningThreadDeliversResults)
{
    auto delivered = std::make_shared<std::promise<std::string>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    const auto p = ResultsPoller::create({.api = client(),
                                          .on_result =
                                              [calls, delivered](const nlohmann::json& r) {
                                                  if (++*calls == 1) {
                                                      throw std::runtime_error("boom");
                                                  }
                                                  delivered->set_value(r["client_id"].get<std::string>());
                                              },
                                          .clock = clock});
    hds.set_result("c1", {{"ok", true}, {"client_id", "c1"}, {"produits", nlohmann::json::array()}});
    hds.set_result("c2", {{"ok", true}, {"client_id", "c2"}, {"produits", nlohmann::json::array()}});
    LogCapture log(TREVALIX_LOGGER);
    p->track("c1");
    p->start();
    p->track("c2");
    auto future = delivered->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get(), "c2");
    p->stop();
    EXPECT_EQ(log.messages(spdlog::level::err), std::vector<std::string>{"[RESULT] on_result en erreur : boom"});
}

} // namespace velmora::trevalix::results_client_test
