#include "otc/conseil_rating.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "core/log.h"
#include "support/log_capture.h"
#include "support/queued_spy.h"

namespace velmora::otc {
namespace conseil_rating_test {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::FakeServer;
using testing::ScriptedAnswer;

constexpr const char* PATH = "/chat/api/rate-conseil/";

// A server that answers each request with the next scripted answer (the last one repeating) and counts them.
struct ScriptedRatingServer {
    explicit ScriptedRatingServer(std::vector<ScriptedAnswer> answers)
    {
        server.handle("POST", PATH, [this, answers = std::move(answers)](const testing::RecordedRequest&) {
            const std::size_t n = calls.fetch_add(1);
            return answers[std::min(n, answers.size() - 1)];
        });
    }
    FakeServer server;
    std::atomic<std::size_t> calls{0};
};

RatingPost real_post()
{
    return http_rating_post(std::make_shared<core::HttpClient>());
}

TEST(ConseilRating, LimiterKeepsTheFirstThree)
{
    const std::vector<json> five = {1, 2, 3, 4, 5};
    EXPECT_TRUE(limiter_conseils({}).empty());
    EXPECT_EQ(limiter_conseils(five), (std::vector<json>{1, 2, 3}));
    EXPECT_EQ(limiter_conseils({"a", "b"}), (std::vector<json>{"a", "b"}));
}

TEST(ConseilRating, EnvoyerNoteJudgesStatusAndRetriesOnceOnServerFailure)
{
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        bool ok;
        std::size_t calls;
    };
    const auto success = ScriptedAnswer::json({{"status", "success"}});
    const std::vector<Case> cases = {
        {"503 then success", {ScriptedAnswer::empty(503), success}, true, 2},
        {"503 twice", {ScriptedAnswer::empty(503)}, false, 2},
        {"404", {ScriptedAnswer::json({{"status", "success"}}, 404)}, false, 1},
        {"201 success", {ScriptedAnswer::json({{"status", "success"}}, 201)}, false, 1},
        {"200 error", {ScriptedAnswer::json({{"status", "error"}})}, false, 1},
        {"200 without status", {ScriptedAnswer::json(json::object())}, false, 1},
        {"200 not JSON twice", {ScriptedAnswer::text("<html>")}, false, 2},
        {"200 JSON list then success", {ScriptedAnswer::json(json::array()), success}, true, 2},
        {"200 success", {success}, true, 1},
    };
    const ordered_json payload = rating_record("123", 7, "gratuit", 0, 4);
    for (const Case& c : cases) {
        ScriptedRatingServer fake(c.answers);
        EXPECT_EQ(envoyer_note(real_post(), fake.server.url(PATH), payload), c.ok) << c.name;
        EXPECT_EQ(fake.calls.load(), c.calls) << c.name;
    }
}

TEST(ConseilRating, EnvoyerNoteSendsTheRecordWithItsTimeOutAndRetriesAThrow)
{
    int calls = 0;
    const RatingPost throwing = [&calls](const std::string& url, const ordered_json& body, core::HttpTimeouts t) {
        ++calls;
        EXPECT_EQ(url, "http://x/chat/api/rate-conseil/");
        EXPECT_EQ(body.dump(), R"({"ordonnance_id":"00123","num_pharma":7,"type":"payant","index":2,"note":0})");
        EXPECT_EQ(t.connect_seconds, 8.0);
        EXPECT_EQ(t.read_seconds, 8.0);
        throw std::runtime_error("connexion refusée");
        return core::HttpResponse{};
    };
    EXPECT_FALSE(envoyer_note(throwing, "http://x/chat/api/rate-conseil/", rating_record("00123", 7, "payant", 2, 0)));
    EXPECT_EQ(calls, 2);

    FakeServer closed_later;
    const std::string url = closed_later.url(PATH);
    int transport_calls = 0;
    const RatingPost refused = [&transport_calls](const std::string&, const ordered_json&, core::HttpTimeouts) {
        ++transport_calls;
        core::HttpResponse r;
        r.error = core::HttpErrorKind::Connect;
        return r;
    };
    EXPECT_FALSE(envoyer_note(refused, url, rating_record(1, 1, "gratuit", 0, 1)));
    EXPECT_EQ(transport_calls, 2);
}

TEST(ConseilRating, AvailableNeedsAsciiDigitsAboveZero)
{
    const std::vector<std::pair<json, bool>> cases = {
        {nullptr, false}, {"", false},   {0, false},       {"0", false}, {"-5", false},
        {"12a", false},   {123, true},   {"00123", true},  {"000", false}, {"١٢", false},
        {12.0, false},    {true, false}, {"12 ", false},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(ordonnance_disponible(id), expected) << id.dump();
        EXPECT_EQ(RatingClient("http://x", {}, id, 1).available(), expected) << id.dump();
    }
}

class RatingClientTest : public ::testing::Test {
protected:
    // Waits, processing queued signals, until the spy holds `count` emissions.
    static bool wait_for(const testing::QueuedSpy& spy, int count)
    {
        return QTest::qWaitFor([&] { return spy.count() >= count; }, 10000);
    }
};

TEST_F(RatingClientTest, RatingsLeaveInOrderOneAtATimeWithAnOrderedRecord)
{
    std::atomic<int> in_flight{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> seen{0};
    FakeServer server;
    server.handle("POST", PATH, [&](const testing::RecordedRequest&) {
        if (in_flight.fetch_add(1) != 0) {
            overlapped = true;
        }
        // The first request is slow: a second sender would overtake it.
        const auto delay = seen.fetch_add(1) == 0 ? std::chrono::milliseconds(300) : std::chrono::milliseconds(0);
        std::this_thread::sleep_for(delay);
        in_flight.fetch_sub(1);
        return ScriptedAnswer::json({{"status", "success"}});
    });

    RatingClient client(server.url(PATH), real_post(), "4711", "PH-9");
    const testing::QueuedSpy spy(&client, &RatingClient::finished);
    EXPECT_EQ(client.submit("gratuit", 1, 4), 1);
    EXPECT_EQ(client.submit("gratuit", 1, 2), 2);
    EXPECT_EQ(client.submit("payant", 0, 0), 3);
    ASSERT_TRUE(wait_for(spy, 3));

    EXPECT_FALSE(overlapped.load());
    const auto requests = server.requests_to("POST", PATH);
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].body, R"({"ordonnance_id": "4711", "num_pharma": "PH-9", "type": "gratuit", "index": 1, "note": 4})");
    EXPECT_EQ(requests[1].json()->at("note"), 2);
    EXPECT_EQ(requests[2].json()->at("type"), "payant");
    EXPECT_EQ(requests[2].json()->at("note"), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spy[i][2].toInt(), i + 1);
        EXPECT_TRUE(spy[i][4].toBool());
    }
    EXPECT_EQ(spy[0][0].toString(), "gratuit");
    EXPECT_EQ(spy[0][3].toInt(), 4);

    // After the queue has drained, a later rating is still sent (by a new sender thread).
    EXPECT_EQ(client.submit("gratuit", 0, 5), 4);
    ASSERT_TRUE(wait_for(spy, 4));
    EXPECT_EQ(spy[3][2].toInt(), 4);
    EXPECT_EQ(server.requests_to("POST", PATH).size(), 4U);
}

TEST_F(RatingClientTest, ASenderThatCannotStartFailsTheRatingAndTheNextOneStillLeaves)
{
    FakeServer server;
    server.answer("POST", PATH, ScriptedAnswer::json({{"status", "success"}}));
    const auto fails = std::make_shared<bool>(true);
    const testing::LogCapture log("conseil_rating_test");
    RatingClient client(
        server.url(PATH), real_post(), "4711", "PH-9", nullptr,
        [fails](std::string name, std::function<void()> body) {
            if (*fails) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            core::start_detached(std::move(name), std::move(body));
        },
        core::logger("conseil_rating_test"));
    const testing::QueuedSpy spy(&client, &RatingClient::finished);
    EXPECT_EQ(client.submit("gratuit", 0, 4), 1);
    ASSERT_TRUE(wait_for(spy, 1));
    EXPECT_EQ(spy[0][2].toInt(), 1);
    EXPECT_FALSE(spy[0][4].toBool());
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[CONSEIL] envoi des notes non lanc").size(), 1U);

    *fails = false;
    EXPECT_EQ(client.submit("gratuit", 0, 5), 2);
    ASSERT_TRUE(wait_for(spy, 2));
    EXPECT_EQ(spy[1][2].toInt(), 2);
    EXPECT_TRUE(spy[1][4].toBool());
    const auto requests = server.requests_to("POST", PATH);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].json()->at("note"), 5);
}

TEST_F(RatingClientTest, QueuedRatingsAreSentAfterTheClientIsGone)
{
    FakeServer server;
    server.answer("POST", PATH, ScriptedAnswer::json({{"status", "success"}}).delayed_by(std::chrono::milliseconds(100)));
    {
        RatingClient client(server.url(PATH), real_post(), 55, 1);
        client.submit("gratuit", 0, 3);
        client.submit("gratuit", 1, 5);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests_to("POST", PATH).size() == 2; }, 10000));
}

} // namespace conseil_rating_test
} // namespace velmora::otc
