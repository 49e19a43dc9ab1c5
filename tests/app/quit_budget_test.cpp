// The quit-time sends' budget by the kind of the quit, and a session's end with every server trickling: the
// statistics and the substitution events end within their shares on the test clock, and what was not sent is
// kept (the journal's events on disk for the next start, the statistics' counts as after any failed send).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/quit_budget.h"
#include "core/clock.h"
#include "core/files.h"
#include "core/http.h"
#include "counter/stats/telemetry.h"
#include "counter/stats/usage_stats.h"
#include "counter/substitution/substitution_events_loop.h"
#include "counter/substitution/substitution_journal.h"
#include "support/fake_server.h"
#include "support/fake_substitution_events.h"

namespace velmora::app {
namespace quit_budget_test {

using nlohmann::json;
using platform::QuitKind;
using velmora::testing::FakeServer;
using velmora::testing::FakeSubstitutionEvents;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedAnswer;

// Windows' grant at a session's end: past it the user is told the program holds the session, or it is ended.
constexpr std::chrono::milliseconds WINDOWS_SESSION_END_GRANT {5000};

TEST(QuitBudget, ByTheKindOfTheQuit)
{
    struct Case {
        QuitKind kind;
        double statistics_seconds;
        double substitution_events_seconds;
        std::chrono::milliseconds overall;
    };
    const Case cases[] = {
        // The menu, Ctrl-C, a close request, a service stop.
        {QuitKind::ordinary, 4.0, 30.0, std::chrono::seconds(40)},
        // A logoff, a shutdown, a console closed, Restart Manager closing the program.
        {QuitKind::session_end, 0.75, 1.5, std::chrono::milliseconds(3500)},
    };
    for (const Case& expected : cases) {
        const QuitBudget budget = quit_budget(expected.kind);
        SCOPED_TRACE(static_cast<int>(expected.kind));
        EXPECT_EQ(budget.statistics_seconds, expected.statistics_seconds);
        EXPECT_EQ(budget.substitution_events_seconds, expected.substitution_events_seconds);
        EXPECT_EQ(budget.overall, expected.overall);
        // The sends leave the shutdown steps a share of the whole.
        EXPECT_LT(std::chrono::duration<double>(budget.statistics_seconds + budget.substitution_events_seconds),
                  budget.overall);
    }
    // What holds the session's end waits no longer than the session end's whole, itself inside Windows' grant
    // with a margin for the system's own delivery.
    EXPECT_EQ(quit_budget(QuitKind::session_end).overall, platform::SESSION_END_BOUND);
    EXPECT_LE(platform::SESSION_END_BOUND, WINDOWS_SESSION_END_GRANT - std::chrono::seconds(1));
}

constexpr double NOW = 1'800'000'000.0;
constexpr std::size_t JOURNALLED = 1200;

// Three seconds of answer, a byte every 10 ms: no read time-out ends it, only the caller's budget.
ScriptedAnswer trickled(std::string text)
{
    text.resize(300, ' ');
    return ScriptedAnswer::text(text, 200, "application/json").trickling(std::chrono::milliseconds(10));
}

class SessionEndSendsTest : public ::testing::Test {
protected:
    SessionEndSendsTest()
    {
        counter::SubstitutionJournalContents contents {.pending = {}, .dropped = 0, .last_flush = NOW};
        for (std::size_t i = 0; i < JOURNALLED; ++i) {
            contents.pending.push_back(counter::make_substitution_event(json {{"_event_uid", "e" + std::to_string(i)}},
                                                                        "violet", "t", std::nullopt));
        }
        EXPECT_TRUE(core::unheld::write_file_atomic(journal_file(), counter::substitution_journal_text(contents)));
        journal = std::make_unique<counter::SubstitutionEventJournal>(
            http, clock,
            counter::SubstitutionJournalOptions {.data_dir = data_dir(), .base_url = events_server.base_url()});
    }

    std::filesystem::path data_dir() const { return std::filesystem::path(dir.path().toStdString()); }
    std::filesystem::path journal_file() const { return data_dir() / counter::SUBSTITUTION_EVENTS_FILE; }

    std::size_t pending_on_disk() const
    {
        return counter::read_substitution_journal(core::read_file_bytes(journal_file()).value_or(""), 5000)
            .contents.pending.size();
    }

    QTemporaryDir dir;
    core::ManualClock clock {NOW};
    std::shared_ptr<core::HttpClient> http = std::make_shared<core::HttpClient>();
    FakeServer stats_server;
    FakeSubstitutionEvents events_server;
    std::unique_ptr<counter::SubstitutionEventJournal> journal;
    counter::UsageStats stats {*http, clock,
                               counter::UsageStatsOptions {.base_url = stats_server.base_url(),
                                                           .station = [] { return counter::StationNumbers {}; },
                                                           .operator_code = [] { return json(nullptr); }}};
    counter::Telemetry telemetry {*http, clock,
                                  counter::TelemetryOptions {.base_url = stats_server.base_url(), .station = {}}};
    counter::StatsFlushTimer timer {stats, telemetry, clock};
};

// Every server answers slowly: each request takes a second of the test clock before it trickles its answer. The
// first batch of events fits in the session end's share and is accepted; the second is cut short in flight.
TEST_F(SessionEndSendsTest, EverySendEndsWithinItsShareAndWhatIsNotSentIsKept)
{
    for (const char* path : {counter::ELIGIBILITY_STATS_API_PATH, counter::REPERAGE_API_PATH}) {
        stats_server.handle("POST", path, [this](const RecordedRequest&) {
            clock.advance(1.0);
            return trickled(R"({"ok": true})");
        });
    }
    std::atomic<int> batches = 0;
    events_server.handle([this, &batches](const RecordedRequest&) {
        clock.advance(1.0);
        return ++batches == 1 ? ScriptedAnswer::json({{"ok", true}}) : trickled(R"({"ok": true})");
    });
    stats.increment_stat(json::array({json {{"category", "c"}, {"label", "l"}}}));
    telemetry.mesure("m", 3);

    const QuitBudget budget = quit_budget(QuitKind::session_end);
    const double started = clock.monotonic();
    const auto real_start = std::chrono::steady_clock::now();
    timer.flush_at_quit(budget.statistics_seconds);
    const double after_statistics = clock.monotonic();
    counter::flush_substitution_events_on_quit(*journal, budget.substitution_events_seconds);

    // On the test clock: the statistics' one request, then two batches of events.
    EXPECT_EQ(after_statistics - started, 1.0);
    EXPECT_EQ(clock.monotonic() - after_statistics, 2.0);
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(2))
        << "a trickled answer was waited out";

    // The statistics' send was cut short and the telemetry not started: both keep their counts.
    EXPECT_EQ(stats_server.requests_to("POST", counter::ELIGIBILITY_STATS_API_PATH).size(), 1U);
    EXPECT_TRUE(stats_server.requests_to("POST", counter::REPERAGE_API_PATH).empty());
    EXPECT_EQ(stats.pending().size(), 1U);
    EXPECT_EQ(telemetry.pending(), (counter::TelemetryCounts {{"m", 3}}));
    // The first batch was accepted; the cut one and the rest wait, in memory and in the file, for the next start.
    EXPECT_EQ(events_server.requests().size(), 2U);
    const std::size_t kept = JOURNALLED - counter::SubstitutionEventJournal::MAX_PER_REQUEST;
    EXPECT_EQ(journal->pending_count(), kept);
    EXPECT_EQ(pending_on_disk(), kept);
}

} // namespace quit_budget_test
} // namespace velmora::app
