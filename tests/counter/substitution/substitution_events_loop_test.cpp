// The check thread and the quit flush of the substitution journal, against a fake main server.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/files.h"
#include "core/http.h"
#include "core/threads.h"
#include "counter/process/app_log.h"
#include "counter/substitution/substitution_events_loop.h"
#include "support/fake_substitution_events.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace substitution_events_loop_test {

using nlohmann::json;
using velmora::testing::FakeSubstitutionEvents;
using velmora::testing::LogCapture;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedAnswer;

constexpr double NOW = 1'800'000'000.0;

class SubstitutionEventsLoopTest : public ::testing::Test {
protected:
    std::filesystem::path data_dir() const { return std::filesystem::path(dir_.path().toStdString()); }

    // A journal file of `count` events whose last flush was `age` seconds ago, and the journal reading it.
    std::shared_ptr<SubstitutionEventJournal> journal_with(int count, double age)
    {
        SubstitutionJournalContents contents{.pending = {}, .dropped = 0, .last_flush = NOW - age};
        for (int i = 0; i < count; ++i) {
            contents.pending.push_back(
                make_substitution_event(json{{"_event_uid", "e" + std::to_string(i)}}, "violet", "t", std::nullopt));
        }
        EXPECT_TRUE(core::unheld::write_file_atomic(data_dir() / SUBSTITUTION_EVENTS_FILE, substitution_journal_text(contents)));
        return std::make_shared<SubstitutionEventJournal>(http_, clock_,
            SubstitutionJournalOptions{.data_dir = data_dir(), .base_url = server_.base_url()});
    }

    QTemporaryDir dir_;
    FakeSubstitutionEvents server_;
    std::shared_ptr<core::HttpClient> http_ = std::make_shared<core::HttpClient>();
    core::ManualClock clock_{NOW};
};

TEST_F(SubstitutionEventsLoopTest, ACheckFlushesOnlyADueJournal)
{
    auto journal = journal_with(3, 100.0);
    check_substitution_events(*journal);
    EXPECT_TRUE(server_.requests().empty());

    clock_.advance(800.0);
    check_substitution_events(*journal);
    ASSERT_EQ(server_.bodies().size(), 1U);
    EXPECT_EQ(server_.bodies()[0].at("reason"), "scheduled");
    EXPECT_EQ(journal->pending_count(), 0U);
}

TEST_F(SubstitutionEventsLoopTest, TheThreadChecksAtOnceAndStopsWithoutWaitingOutItsPause)
{
    auto journal = journal_with(2, 0.0);
    clock_.advance(SubstitutionEventJournal::FLUSH_INTERVAL_S);
    core::Event uploaded;
    server_.handle([&uploaded](const RecordedRequest&) {
        uploaded.set();
        return ScriptedAnswer::json({{"ok", true}});
    });
    {
        std::jthread loop = start_substitution_events_loop(journal, 3600.0);
        ASSERT_TRUE(loop.joinable());
        ASSERT_TRUE(uploaded.wait(30.0));
    } // requests the stop and joins: the hour-long pause is cut short
    EXPECT_EQ(server_.requests().size(), 1U);
}

TEST_F(SubstitutionEventsLoopTest, QuitSendsWhateverWaitsAndNothingWhenEmpty)
{
    auto empty = journal_with(0, 0.0);
    flush_substitution_events_on_quit(*empty);
    EXPECT_TRUE(server_.requests().empty());

    auto waiting = journal_with(2, 10.0);
    ASSERT_FALSE(waiting->is_due());
    flush_substitution_events_on_quit(*waiting);
    ASSERT_EQ(server_.bodies().size(), 1U);
    EXPECT_EQ(server_.bodies()[0].at("reason"), "shutdown");
    EXPECT_EQ(waiting->pending_count(), 0U);
}

// The accepting answer of a server that trickles it: a byte every 20 ms, ten seconds in all, so that no read
// time-out ends it.
ScriptedAnswer trickled_acceptance()
{
    return ScriptedAnswer::text(R"({"ok": true})" + std::string(500, ' '), 200, "application/json")
        .trickling(std::chrono::milliseconds(20));
}

std::size_t pending_on_disk(const std::filesystem::path& data_dir)
{
    return read_substitution_journal(core::read_file_bytes(data_dir / SUBSTITUTION_EVENTS_FILE).value_or(""), 5000)
        .contents.pending.size();
}

TEST_F(SubstitutionEventsLoopTest, StoppingTheThreadCutsShortTheBatchInFlightAndKeepsTheRest)
{
    auto journal = journal_with(1200, SubstitutionEventJournal::FLUSH_INTERVAL_S);
    core::Event second_batch;
    std::atomic<int> served = 0;
    server_.handle([&](const RecordedRequest&) {
        if (++served == 1) {
            return ScriptedAnswer::json({{"ok", true}});
        }
        second_batch.set();
        return trickled_acceptance();
    });
    std::chrono::steady_clock::time_point stopping;
    {
        std::jthread loop = start_substitution_events_loop(journal, 3600.0);
        ASSERT_TRUE(second_batch.wait(30.0));
        stopping = std::chrono::steady_clock::now();
    } // requests the stop and joins
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));

    // The first batch was accepted; the cut one and the third stay, in memory and on disk, for the next start.
    EXPECT_EQ(server_.requests().size(), 2U);
    EXPECT_EQ(journal->pending_count(), 700U);
    EXPECT_EQ(pending_on_disk(data_dir()), 700U);
}

TEST_F(SubstitutionEventsLoopTest, QuitEndsWithItsBudgetCuttingShortTheBatchInFlight)
{
    auto journal = journal_with(1200, 0.0);
    // A slow server: each batch takes 20 s. The second one is still trickling its answer when the 30 s are spent.
    std::atomic<int> served = 0;
    server_.handle([this, &served](const RecordedRequest&) {
        clock_.advance(20.0);
        return ++served == 1 ? ScriptedAnswer::json({{"ok", true}}) : trickled_acceptance();
    });
    LogCapture log(APP_LOGGER_NAME);
    const auto started = std::chrono::steady_clock::now();
    flush_substitution_events_on_quit(*journal);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    // The first batch was accepted; the cut one and the rest wait, in memory and in the file, for the next start.
    EXPECT_EQ(server_.bodies().size(), 2U);
    EXPECT_EQ(journal->pending_count(), 700U);
    EXPECT_EQ(pending_on_disk(data_dir()), 700U);
    const auto warnings = log.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_TRUE(warnings[0].starts_with("[SUBSTAT] Envoi échoué (cancelled")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("500 événements conservés")) << warnings[0];
}

} // namespace substitution_events_loop_test
} // namespace velmora::counter
