// The four reports to the main server against a fake main server: exact body texts and paths, the token of
// the auth hook, nothing sent before the runner runs the job, the answer never read (an error status still
// logs the "Sent" line), and one DEBUG line for an unreachable or silent server.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "counter/process/app_log.h"
#include "counter/basket/main_server_reports.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace main_server_reports_test {

using nlohmann::json;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

double local_wall(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch());
}

std::string closed_base_url()
{
    const FakeServer gone;
    return gone.base_url();
}

ReportRunner inline_runner()
{
    return [](std::function<void()> job) { job(); };
}

constexpr const char* STATION_TEXT = R"("pharmacy_id": "ph-42", "num_pharma": 75012345, "num_comptoir": 2)";

class MainServerReportsTest : public ::testing::Test {
protected:
    MainServerReportsTest()
    {
        for (const char* path : {CONSEIL_FEEDBACK_PATH, CONSEIL_COMMENT_PATH, LOG_SCANNED_CODES_ORDONNANCE_PATH}) {
            server.answer_json("POST", path, {{"ok", true}});
        }
        server.answer_json("POST", "/chat/api/rate-ordonnance/1234/", {{"ok", true}});
    }

    MainServerReports make(std::string base_url, ReportRunner runner = inline_runner(), double timeout = 8.0)
    {
        return MainServerReports(http, clock,
            MainServerReportsOptions{
                .base_url = std::move(base_url),
                .station = [] { return StationIdentity{.pharmacy_id = "ph-42", .num_pharma = 75012345, .num_comptoir = 2}; },
                .runner = std::move(runner),
                .rate_timeout_seconds = timeout,
                .report_timeout_seconds = timeout,
            });
    }

    std::string only_body(const std::string& path) const
    {
        const auto sent = server.requests_to("POST", path);
        EXPECT_EQ(sent.size(), 1U) << path;
        return sent.empty() ? std::string() : sent.front().body;
    }

    FakeServer server;
    std::shared_ptr<core::HttpClient> http = std::make_shared<core::HttpClient>();
    core::ManualClock clock{local_wall(2024, 3, 9, 10, 30, 5) + 0.25};
    LogCapture log{APP_LOGGER_NAME};
    MainServerReports reports = make(server.base_url() + "/");
};

TEST_F(MainServerReportsTest, RatingGoesUnderTheAnalysisIdentifierWithTheTokenOfTheHook)
{
    http->add_hook(server.base_url() + "/chat/api/", {.before = [](core::HttpRequest& request) {
        request.headers.set("X-Api-Token", "tok-1");
    }, .after = {}});

    reports.rate(1234, -1);

    const auto sent = server.requests_to("POST", "/chat/api/rate-ordonnance/1234/");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].body, std::string(R"({"ordonnance_id": 1234, "rating": -1, )") + STATION_TEXT + "}");
    EXPECT_EQ(sent[0].header("X-Api-Token"), "tok-1");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MainServerReportsTest, FeedbackReducesWhatWasLeftOffAndStampsTheLocalTime)
{
    reports.feedback(TicketFeedback{
        .ordonnance_id = "A-7",
        .deselected_gratuit = json::array({"Boire de l'eau", {{"titre", "Repos"}}}),
        .deselected_payant = {{{"contexte", "toux"}, {"produit_nom", "Sirop"}, {"prix", 4.5}}},
        .deselected_eligibilites = {{{"category", "VACCINE_GRIPPE"}, {"label", "Grippe"}, {"member_id", "TI:1"}}},
        .printed = true,
    });

    EXPECT_EQ(only_body(CONSEIL_FEEDBACK_PATH),
        std::string(R"({"ordonnance_id": "A-7", )") + STATION_TEXT
            + R"(, "deselected_gratuit": ["Boire de l'eau", {"titre": "Repos"}], )"
              R"("deselected_payant": [{"contexte": "toux", "produit_nom": "Sirop", "produit_cip": null}], )"
              R"("deselected_eligibilites": [{"category": "VACCINE_GRIPPE", "label": "Grippe", "member_label": null}], )"
              R"("printed": true, "printed_at": "2024-03-09T10:30:05.250000"})");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MainServerReportsTest, FeedbackWithoutEligibilitiesSendsAnEmptyListAndABadItemSendsNothing)
{
    reports.feedback(TicketFeedback{.ordonnance_id = 9, .printed = false});
    const auto body = json::parse(only_body(CONSEIL_FEEDBACK_PATH));
    EXPECT_EQ(body.at("deselected_eligibilites"), json::array());
    EXPECT_EQ(body.at("deselected_payant"), json::array());
    EXPECT_EQ(body.at("printed"), false);

    server.clear_requests();
    reports.feedback(TicketFeedback{.ordonnance_id = 9, .deselected_payant = {"not an object"}});
    EXPECT_EQ(server.request_count(), 0U);
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[API] FEEDBACK error: ").size(), 1U);
}

TEST_F(MainServerReportsTest, CommentsAreSentWithTheirCountAndAnEmptyListSendsNothing)
{
    reports.conseil_comments(77, {}, true);
    EXPECT_EQ(server.request_count(), 0U);
    EXPECT_TRUE(log.lines().empty());

    reports.conseil_comments(77, {{{"card", "toux"}, {"text", "déjà pris"}}, {{"card", "fièvre"}}}, false);
    EXPECT_EQ(only_body(CONSEIL_COMMENT_PATH),
        std::string(R"({"ordonnance_id": 77, )") + STATION_TEXT
            + R"(, "comments": [{"card": "toux", "text": "d\u00e9j\u00e0 pris"}, {"card": "fi\u00e8vre"}], )"
              R"("printed": false, "timestamp": "2024-03-09T10:30:05.250000"})");
    EXPECT_EQ(log.messages(spdlog::level::info),
        std::vector<std::string>{"[API] Sent 2 conseil comments for ordonnance 77"});
}

TEST_F(MainServerReportsTest, ScannedCodesAnsweredWithAnErrorStatusCountAsSent)
{
    server.answer("POST", LOG_SCANNED_CODES_ORDONNANCE_PATH, ScriptedAnswer::text("boom", 500));

    reports.log_scanned_codes("ord-5", {"3400930000001", 3400930000002});

    EXPECT_EQ(only_body(LOG_SCANNED_CODES_ORDONNANCE_PATH),
        std::string(R"({"ordonnance_id": "ord-5", "codes": ["3400930000001", 3400930000002], )") + STATION_TEXT
            + "}");
    EXPECT_EQ(log.messages(spdlog::level::info),
        std::vector<std::string>{"[API] Sent 2 pending codes for ordonnance ord-5"});
    EXPECT_TRUE(log.messages(spdlog::level::debug).empty());
}

TEST_F(MainServerReportsTest, NothingLeavesBeforeTheRunnerRunsTheJob)
{
    std::vector<std::function<void()>> jobs;
    const auto deferred = make(server.base_url(), [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); });

    deferred.rate(1234, 1);
    deferred.log_scanned_codes(1234, {"x"});
    ASSERT_EQ(jobs.size(), 2U);
    EXPECT_EQ(server.request_count(), 0U);

    for (const auto& job : jobs) {
        job();
    }
    EXPECT_EQ(server.request_count(), 2U);
    EXPECT_EQ(json::parse(only_body("/chat/api/rate-ordonnance/1234/")).at("rating"), 1);
}

TEST_F(MainServerReportsTest, UnreachableServerGivesOneDebugLinePerReport)
{
    const auto offline = make(closed_base_url());
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { offline.rate(1, 1); }, "[API] RATE error: "},
        {[&] { offline.feedback(TicketFeedback{.ordonnance_id = 1}); }, "[API] FEEDBACK error: "},
        {[&] { offline.conseil_comments(1, {"ok"}, true); }, "[API] CONSEIL_COMMENTS error: "},
        {[&] { offline.log_scanned_codes(1, {"c"}); }, "[API] log-scanned-codes error: "},
    };
    for (const auto& [call, prefix] : cases) {
        const LogCapture capture{APP_LOGGER_NAME};
        call();
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1U) << prefix;
        EXPECT_EQ(lines[0].level, spdlog::level::debug) << prefix;
        EXPECT_EQ(lines[0].text.rfind(prefix, 0), 0U) << lines[0].text;
    }
}

TEST_F(MainServerReportsTest, ServerSilentPastTheTimeOutGivesTheDebugLine)
{
    server.answer("POST", LOG_SCANNED_CODES_ORDONNANCE_PATH,
        ScriptedAnswer::json({{"ok", true}}).delayed_by(std::chrono::milliseconds(1500)));
    const auto impatient = make(server.base_url(), inline_runner(), 0.3);

    impatient.log_scanned_codes(3, {"c"});

    EXPECT_TRUE(log.messages(spdlog::level::info).empty());
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[API] log-scanned-codes error: timeout").size(), 1U);
}

TEST(LocalIsoDatetime, MicrosecondsOnlyWhenNotZero)
{
    const double at = local_wall(2023, 12, 31, 23, 59, 59);
    const std::vector<std::pair<double, std::string>> cases = {
        {at, "2023-12-31T23:59:59"},
        {at + 0.5, "2023-12-31T23:59:59.500000"},
        {at + 0.000001, "2023-12-31T23:59:59.000001"},
        {at + 0.9999996, "2024-01-01T00:00:00"},
    };
    for (const auto& [wall, text] : cases) {
        EXPECT_EQ(local_iso_datetime(wall), text);
    }
}

TEST(RatingUrl, IdentifierInTextFormPercentEncoded)
{
    EXPECT_EQ(rating_url("https://srv.example/", 1234), "https://srv.example/chat/api/rate-ordonnance/1234/");
    EXPECT_EQ(rating_url("https://srv.example", "a/b c"), "https://srv.example/chat/api/rate-ordonnance/a%2Fb%20c/");
}

} // namespace
} // namespace velmora::counter
