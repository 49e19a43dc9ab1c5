// Telemetry counters against a fake main server: the body's exact text, the counting rules, the order of the
// records, and the totals kept when a send fails (server error, refused connection, time-out), summed with what
// was counted while the send was under way.

#include <memory>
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
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace telemetry_test {

using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

// A wall-clock reading at that local date and time.
double local_wall(int year, int month, int day, int hour, int minute)
{
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch());
}

// A base URL where nothing listens: the port of a server that has been shut down.
std::string closed_base_url()
{
    const FakeServer gone;
    return gone.base_url();
}

class TelemetryTest : public ::testing::Test {
protected:
    TelemetryTest()
    {
        server.answer_json("POST", REPERAGE_API_PATH, {{"ok", true}});
    }

    std::unique_ptr<Telemetry> make(std::string base_url, core::HttpTimeouts timeouts = STATS_HTTP_TIMEOUTS)
    {
        return std::make_unique<Telemetry>(http, clock,
            TelemetryOptions{
                .base_url = std::move(base_url),
                .station = [this] { return station; },
                .timeouts = timeouts,
            });
    }

    std::vector<testing::RecordedRequest> sent() const { return server.requests_to("POST", REPERAGE_API_PATH); }

    // The {metric: count} records of the last body, in their order.
    std::vector<std::pair<std::string, long long>> last_records() const
    {
        std::vector<std::pair<std::string, long long>> records;
        const auto body = nlohmann::json::parse(sent().back().body);
        for (const auto& record : body.at("stats")) {
            records.emplace_back(record.at("metric").get<std::string>(), record.at("count").get<long long>());
        }
        return records;
    }

    FakeServer server;
    core::HttpClient http;
    core::ManualClock clock{local_wall(2024, 3, 9, 10, 30)};
    StationNumbers station{.num_pharma = "75012345", .num_comptoir = 2};
    std::unique_ptr<Telemetry> telemetry = make(server.base_url());
};

TEST_F(TelemetryTest, BodyIsThePythonJsonTextWithKeysInOrderAndTheWorkstationToken)
{
    http.add_hook(server.base_url() + "/chat/api/", {.before = [](core::HttpRequest& request) {
        request.headers.set("X-Api-Token", "tok-1");
    }, .after = {}});
    telemetry->mesure("ocr_ecran_accord", 3);
    telemetry->mesure("ocr_ecran_accord");
    telemetry->mesure("ecran_lecture_vide", 2);

    telemetry->send_reperage_stats();

    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.body,
        R"({"num_pharma": "75012345", "num_comptoir": 2, "app": "wp", "date": "2024-03-09", "stats": )"
        R"([{"metric": "ecran_lecture_vide", "count": 2}, {"metric": "ocr_ecran_accord", "count": 4}]})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("X-Api-Token"), "tok-1");
    EXPECT_TRUE(telemetry->pending().empty());
}

TEST_F(TelemetryTest, InvalidCountsAreIgnoredAndNothingCountedSendsNothing)
{
    LogCapture log(STATS_LOGGER);
    telemetry->mesure("", 5);
    telemetry->mesure("ecran_total", 0);
    telemetry->mesure("ecran_total", -4);
    EXPECT_TRUE(telemetry->pending().empty());

    telemetry->send_reperage_stats();

    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TelemetryTest, RecordsComeInCodePointOrderOfTheNames)
{
    for (const char* name : {"\xc3\x89" "cran_vide", "b", "Zeta", "a_2", "a_10", "B"}) {
        telemetry->mesure(name);
    }

    telemetry->send_reperage_stats();

    std::vector<std::string> names;
    for (const auto& [name, count] : last_records()) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B", "Zeta", "a_10", "a_2", "b", "\xc3\x89" "cran_vide"}));
    EXPECT_NE(sent().back().body.find(R"("metric": "\u00c9cran_vide")"), std::string::npos);
}

TEST_F(TelemetryTest, ServerErrorKeepsTotalsForTheNextSendAndLogsAtDebugOnly)
{
    server.answer("POST", REPERAGE_API_PATH, ScriptedAnswer::empty(500));
    telemetry->mesure("ecran_vente", 3);
    {
        LogCapture log(STATS_LOGGER);
        telemetry->send_reperage_stats();
        EXPECT_EQ(log.messages(spdlog::level::debug),
            (std::vector<std::string>{"[REPERAGE] Envoi échoué (HTTP 500) — compteurs gardés"}));
        EXPECT_EQ(log.lines().size(), 1u);
    }
    EXPECT_EQ(telemetry->pending(), (TelemetryCounts{{"ecran_vente", 3}}));

    server.answer_json("POST", REPERAGE_API_PATH, {{"ok", true}});
    telemetry->mesure("ecran_vente", 2);
    telemetry->mesure("ecran_panier");
    telemetry->send_reperage_stats();

    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(last_records(), (std::vector<std::pair<std::string, long long>>{{"ecran_panier", 1}, {"ecran_vente", 5}}));
    EXPECT_TRUE(telemetry->pending().empty());
}

TEST_F(TelemetryTest, StatusesOutsideTheErrorRangeCountAsDelivered)
{
    struct Case {
        int status;
        bool kept;
    };
    for (const Case c : {Case{201, false}, Case{302, false}, Case{399, false}, Case{400, true}, Case{404, true},
                         Case{599, true}}) {
        server.answer("POST", REPERAGE_API_PATH, ScriptedAnswer::empty(c.status));
        telemetry->mesure("m");
        telemetry->send_reperage_stats();
        EXPECT_EQ(!telemetry->pending().empty(), c.kept) << c.status;
        telemetry = make(server.base_url());
    }
}

TEST_F(TelemetryTest, RefusedConnectionAndTimeOutKeepTheTotals)
{
    const auto refused = make(closed_base_url());
    refused->mesure("ecran_lecture", 7);
    LogCapture log(STATS_LOGGER);
    refused->send_reperage_stats();
    EXPECT_EQ(refused->pending(), (TelemetryCounts{{"ecran_lecture", 7}}));
    ASSERT_EQ(log.messages(spdlog::level::debug).size(), 1u);
    EXPECT_TRUE(log.messages(spdlog::level::debug).front().starts_with("[REPERAGE] Envoi échoué (connect: "));

    server.answer("POST", REPERAGE_API_PATH,
        ScriptedAnswer::json({{"ok", true}}).delayed_by(std::chrono::milliseconds(1500)));
    const auto slow = make(server.base_url(), {.connect_seconds = 1.0, .read_seconds = 0.3});
    slow->mesure("ecran_lecture", 2);
    slow->send_reperage_stats();
    EXPECT_EQ(slow->pending(), (TelemetryCounts{{"ecran_lecture", 2}}));
}

TEST_F(TelemetryTest, CountsMadeDuringAFailingSendAreSummedWithTheRestoredTotals)
{
    // The server counts while the request is in flight: the lock must not be held over the network call.
    server.handle("POST", REPERAGE_API_PATH, [this](const testing::RecordedRequest&) {
        telemetry->mesure("ecran_vente", 10);
        telemetry->mesure("pendant_envoi");
        return ScriptedAnswer::empty(503);
    });
    telemetry->mesure("ecran_vente", 1);

    telemetry->send_reperage_stats();

    EXPECT_EQ(telemetry->pending(), (TelemetryCounts{{"ecran_vente", 11}, {"pendant_envoi", 1}}));
}

TEST_F(TelemetryTest, DateAndStationNumbersAreTakenAtTheTimeOfSending)
{
    clock.set_wall(local_wall(2024, 3, 9, 23, 59));
    server.answer("POST", REPERAGE_API_PATH, ScriptedAnswer::empty(500));
    telemetry->mesure("m");
    telemetry->send_reperage_stats();
    EXPECT_EQ(nlohmann::json::parse(sent().back().body).at("date"), "2024-03-09");

    clock.advance(120.0);
    station.num_comptoir = "4";
    server.answer_json("POST", REPERAGE_API_PATH, {{"ok", true}});
    telemetry->send_reperage_stats();

    const auto body = nlohmann::json::parse(sent().back().body);
    EXPECT_EQ(body.at("date"), "2024-03-10");
    EXPECT_EQ(body.at("num_comptoir"), "4");
}

TEST_F(TelemetryTest, ConcurrentCountingLosesNothing)
{
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([this] {
                for (int i = 0; i < 2000; ++i) {
                    telemetry->mesure("ecran_lecture");
                }
            });
        }
    }
    EXPECT_EQ(telemetry->pending(), (TelemetryCounts{{"ecran_lecture", 8000}}));
}

TEST(LocalIsoDate, GivesTheLocalCalendarDate)
{
    EXPECT_EQ(local_iso_date(local_wall(2024, 2, 29, 0, 0)), "2024-02-29");
    EXPECT_EQ(local_iso_date(local_wall(2023, 12, 31, 23, 59) + 59.9), "2023-12-31");
    EXPECT_EQ(local_iso_date(local_wall(2023, 12, 31, 23, 59) + 60.0), "2024-01-01");
}

} // namespace
} // namespace velmora::counter
