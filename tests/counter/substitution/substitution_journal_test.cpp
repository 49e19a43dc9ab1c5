// The journal of substitution notices against a fake main server: recording and its caps, the due rule,
// batches and partial failures, the upload body, and what survives a restart.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/files.h"
#include "core/http.h"
#include "counter/basket/main_server_reports.h"
#include "counter/process/app_log.h"
#include "counter/substitution/substitution_journal.h"
#include "support/fake_substitution_events.h"
#include "support/log_capture.h"
#include "support/temporary_files.h"

namespace velmora::counter {
namespace substitution_journal_test {

using nlohmann::json;
using nlohmann::ordered_json;
using velmora::testing::FakeSubstitutionEvents;
using velmora::testing::LogCapture;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedAnswer;

constexpr double NOW = 1'800'000'000.0;

json trigger_with_uid(const std::string& uid)
{
    return json{{"_event_uid", uid}, {"_scanned_cip", "3400912345678"}, {"category", "biosimilaire"},
                {"molecule", "adalimumab"},
                {"candidates", json::array({{{"brand", "B"}, {"cip13", "3400900000002"}}})}};
}

class SubstitutionJournalTest : public ::testing::Test {
protected:
    std::filesystem::path data_dir() const { return std::filesystem::path(dir_.path().toStdString()) / "Velmora"; }
    std::filesystem::path file() const { return data_dir() / SUBSTITUTION_EVENTS_FILE; }

    std::unique_ptr<SubstitutionEventJournal> open_journal()
    {
        return std::make_unique<SubstitutionEventJournal>(http_, clock_,
            SubstitutionJournalOptions{
                .data_dir = data_dir(),
                .base_url = server_.base_url() + "/",
                .station = [this] { return StationNumbers{.num_pharma = "123456", .num_comptoir = counter_}; },
                .version = "2.4.1",
                .hostname = "COMPTOIR-3",
                .operator_code = [this] { return operator_code_; },
            });
    }

    // A journal file holding `count` events "e0".. oldest first.
    void seed(int count, long long dropped, double last_flush) const
    {
        SubstitutionJournalContents contents{.pending = {}, .dropped = dropped, .last_flush = last_flush};
        for (int i = 0; i < count; ++i) {
            contents.pending.push_back(make_substitution_event(
                trigger_with_uid("e" + std::to_string(i)), "violet", "2025-03-14T09:26:53", 7));
        }
        ASSERT_TRUE(core::unheld::write_file_atomic(file(), substitution_journal_text(contents)));
    }

    SubstitutionJournalContents on_disk() const
    {
        const auto bytes = core::read_file_bytes(file());
        EXPECT_TRUE(bytes);
        const SubstitutionJournalReading reading = read_substitution_journal(bytes.value_or(""), 100000);
        EXPECT_FALSE(reading.error);
        return reading.contents;
    }

    template <typename Events>
    static std::vector<std::string> uids_of(const Events& events)
    {
        std::vector<std::string> uids;
        for (const auto& event : events) {
            uids.push_back(event.at("uid").template get<std::string>());
        }
        return uids;
    }

    QTemporaryDir dir_;
    FakeSubstitutionEvents server_;
    std::shared_ptr<core::HttpClient> http_ = std::make_shared<core::HttpClient>();
    core::ManualClock clock_{NOW};
    json counter_ = 3;
    std::optional<long long> operator_code_ = 12;
};

// ---- recording ---------------------------------------------------------------------------------------------

TEST_F(SubstitutionJournalTest, RecordsEachNoticeOnceWhileItsEventWaits)
{
    auto journal = open_journal();
    journal->record(trigger_with_uid("u1"), "violet");
    ASSERT_EQ(journal->pending_count(), 1U);
    const ordered_json event = on_disk().pending.at(0);
    EXPECT_EQ(event.at("uid"), "u1");
    EXPECT_EQ(event.at("ts"), local_iso_datetime(NOW));
    EXPECT_EQ(event.at("operator_code"), 12);

    // The re-show of a waiting notice changes nothing, not even the file.
    std::filesystem::remove(file());
    journal->record(trigger_with_uid("u1"), "violet");
    EXPECT_EQ(journal->pending_count(), 1U);
    EXPECT_FALSE(std::filesystem::exists(file()));

    // Once uploaded, the same notice shown again is a new event with the same id.
    ASSERT_TRUE(journal->flush());
    journal->record(trigger_with_uid("u1"), "violet");
    EXPECT_EQ(journal->pending_count(), 1U);
    ASSERT_TRUE(journal->flush());
    ASSERT_EQ(server_.bodies().size(), 2U);
    EXPECT_EQ(uids_of(server_.bodies()[1].at("events")), std::vector<std::string>{"u1"});
}

TEST_F(SubstitutionJournalTest, AMalformedTriggerIsNotJournalledAndDoesNotThrow)
{
    LogCapture log(APP_LOGGER_NAME);
    auto journal = open_journal();
    EXPECT_NO_THROW(journal->record(json("not a trigger"), "violet"));
    EXPECT_NO_THROW(journal->record(json{{"candidates", 5}}, "violet"));
    EXPECT_EQ(journal->pending_count(), 0U);
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[SUBSTAT] Événement non journalisé (").size(), 2U);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SubstitutionJournalTest, TheEventPastTheCapPushesOutTheOldestAndIsReportedOnce)
{
    seed(5000, 0, NOW);
    LogCapture log(APP_LOGGER_NAME);
    auto journal = open_journal();
    journal->record(trigger_with_uid("newest"), "amber");

    const SubstitutionJournalContents after = journal->snapshot();
    ASSERT_EQ(after.pending.size(), 5000U);
    EXPECT_EQ(after.pending.front().at("uid"), "e1");
    EXPECT_EQ(after.pending.back().at("uid"), "newest");
    EXPECT_EQ(after.dropped, 1);
    EXPECT_EQ(on_disk().dropped, 1);
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[SUBSTAT] Journal plein — 1 événements les plus anciens oubliés"});

    // The forgotten event's id is free again.
    journal->record(trigger_with_uid("e0"), "violet");
    EXPECT_EQ(journal->snapshot().dropped, 2);

    // A refused batch keeps the count; the first accepted one carries it and resets it.
    server_.queue_answer(ScriptedAnswer::empty(503));
    EXPECT_FALSE(journal->flush());
    EXPECT_EQ(journal->snapshot().dropped, 2);
    server_.queue_answer(ScriptedAnswer::json({{"ok", true}}));
    server_.handle([](const RecordedRequest&) { return ScriptedAnswer::empty(503); });
    EXPECT_FALSE(journal->flush());
    const auto bodies = server_.bodies();
    ASSERT_EQ(bodies.size(), 3U);
    EXPECT_EQ(bodies[0].at("dropped"), 2);
    EXPECT_EQ(bodies[1].at("dropped"), 2);
    EXPECT_EQ(bodies[2].at("dropped"), 0);
    EXPECT_EQ(journal->snapshot().dropped, 0);
    EXPECT_EQ(journal->pending_count(), 4500U);
}

// ---- due rule ----------------------------------------------------------------------------------------------

TEST(SubstitutionJournalDue, ByAgeOfTheLastFlushOrByCount)
{
    struct DueCase {
        std::size_t pending;
        double last_flush;
        double now;
        bool due;
    };
    for (const auto& c : std::vector<DueCase>{
             {0, 0.0, NOW, false},
             {0, NOW - 99999, NOW, false},
             {1, 0.0, NOW, true},
             {999, NOW - 899.0, NOW, false},
             {999, NOW - 899.999, NOW, false},
             {999, NOW - 900.0, NOW, true},
             {1000, NOW, NOW, true},
             {5, NOW + 3600.0, NOW, false},
             {1000, NOW + 3600.0, NOW, true},
         }) {
        EXPECT_EQ(substitution_journal_due(c.pending, c.last_flush, c.now), c.due)
            << c.pending << " events, last flush " << c.last_flush - c.now << " s from now";
    }
}

TEST_F(SubstitutionJournalTest, IsDueOnTheInjectedWallClock)
{
    seed(3, 0, NOW - 600.0);
    auto journal = open_journal();
    EXPECT_FALSE(journal->is_due());
    clock_.advance(300.0);
    EXPECT_TRUE(journal->is_due());
}

// ---- flush -------------------------------------------------------------------------------------------------

TEST_F(SubstitutionJournalTest, SendsBatchesOf500OldestFirstThenFindsItEmpty)
{
    seed(1200, 0, 0.0);
    LogCapture log(APP_LOGGER_NAME);
    auto journal = open_journal();
    clock_.advance(5.0);
    ASSERT_TRUE(journal->flush());

    const auto bodies = server_.bodies();
    ASSERT_EQ(bodies.size(), 3U);
    EXPECT_EQ(bodies[0].at("events").size(), 500U);
    EXPECT_EQ(bodies[1].at("events").size(), 500U);
    EXPECT_EQ(bodies[2].at("events").size(), 200U);
    EXPECT_EQ(bodies[0].at("events").front().at("uid"), "e0");
    EXPECT_EQ(bodies[1].at("events").front().at("uid"), "e500");
    EXPECT_EQ(bodies[2].at("events").back().at("uid"), "e1199");

    const SubstitutionJournalContents file_after = on_disk();
    EXPECT_TRUE(file_after.pending.empty());
    EXPECT_EQ(file_after.last_flush, NOW + 5.0);
    EXPECT_EQ(journal->pending_count(), 0U);
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"[SUBSTAT] 1200 notifications en attente reprises du disque",
                                        "[SUBSTAT] 500 notifications envoyées (scheduled)",
                                        "[SUBSTAT] 500 notifications envoyées (scheduled)",
                                        "[SUBSTAT] 200 notifications envoyées (scheduled)"}));
}

TEST_F(SubstitutionJournalTest, AFailingSecondBatchKeepsTheRestAndTheFirstBatchTime)
{
    seed(1200, 0, 0.0);
    auto journal = open_journal();
    // Each batch is answered on one of the server's threads.
    std::atomic<int> served = 0;
    server_.handle([this, &served](const RecordedRequest&) {
        clock_.advance(10.0);
        return ++served == 2 ? ScriptedAnswer::empty(503) : ScriptedAnswer::json({{"ok", true}});
    });
    LogCapture log(APP_LOGGER_NAME);
    EXPECT_FALSE(journal->flush());

    EXPECT_EQ(server_.bodies().size(), 2U);
    const SubstitutionJournalContents after = on_disk();
    ASSERT_EQ(after.pending.size(), 700U);
    EXPECT_EQ(after.pending.front().at("uid"), "e500");
    EXPECT_EQ(after.last_flush, NOW + 10.0);
    EXPECT_EQ(journal->pending_count(), 700U);
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[SUBSTAT] Envoi échoué (HTTP 503) — 500 événements conservés"});

    // Not yet 900 s since the accepted batch, and fewer than 1000 waiting: not due.
    EXPECT_FALSE(journal->is_due());
}

TEST_F(SubstitutionJournalTest, NoticesShownDuringAnUploadStayAndAFlushStopsAfter20Batches)
{
    auto journal = open_journal();
    journal->record(trigger_with_uid("first"), "violet");
    std::atomic<int> shown = 0;
    server_.handle([&journal, &shown](const RecordedRequest&) {
        journal->record(trigger_with_uid("during-" + std::to_string(shown++)), "violet");
        return ScriptedAnswer::json({{"ok", true}});
    });
    LogCapture log(APP_LOGGER_NAME);
    EXPECT_FALSE(journal->flush());

    const auto bodies = server_.bodies();
    ASSERT_EQ(bodies.size(), 20U);
    EXPECT_EQ(uids_of(bodies[0].at("events")), std::vector<std::string>{"first"});
    EXPECT_EQ(uids_of(bodies[19].at("events")), std::vector<std::string>{"during-18"});
    EXPECT_EQ(uids_of(journal->snapshot().pending), std::vector<std::string>{"during-19"});
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[SUBSTAT] Journal toujours non vidé après 20 lots").size(),
              1U);
}

// Only a 2xx takes a batch: a server that moved (a redirect, which the client does not follow) keeps the events,
// and the warning names the status rather than reporting them sent.
TEST_F(SubstitutionJournalTest, OnlyASuccessStatusTakesABatch)
{
    struct AnswerCase {
        ScriptedAnswer answer;
        bool accepted;
    };
    for (const auto& c : std::vector<AnswerCase>{
             {ScriptedAnswer::text("", 200), true},
             {ScriptedAnswer::text("<html>pas du JSON</html>", 200, "text/html"), true},
             {ScriptedAnswer::empty(204), true},
             {ScriptedAnswer::empty(301), false},
             {ScriptedAnswer::empty(302), false},
             {ScriptedAnswer::empty(400), false},
             {ScriptedAnswer::empty(599), false},
         }) {
        server_.queue_answer(c.answer);
        auto journal = open_journal();
        journal->record(trigger_with_uid("one"), "violet");
        const LogCapture log(APP_LOGGER_NAME);
        EXPECT_EQ(journal->flush(), c.accepted) << c.answer.status;
        EXPECT_EQ(journal->pending_count(), c.accepted ? 0U : 1U) << c.answer.status;
        const std::string failure = "[SUBSTAT] Envoi échoué (HTTP " + std::to_string(c.answer.status)
                                    + ") — 1 événements conservés";
        EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[SUBSTAT] Envoi échoué ("),
                  c.accepted ? std::vector<std::string>{} : std::vector<std::string>{failure})
            << c.answer.status;
        EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SUBSTAT] 1 notifications envoyées").size(),
                  c.accepted ? 1U : 0U)
            << c.answer.status;
        std::filesystem::remove(file());
    }
}

TEST_F(SubstitutionJournalTest, AnUnreachableServerKeepsEverything)
{
    seed(2, 1, 0.0);
    auto journal = std::make_unique<SubstitutionEventJournal>(http_, clock_,
        SubstitutionJournalOptions{.data_dir = data_dir(), .base_url = "http://127.0.0.1:1"});
    LogCapture log(APP_LOGGER_NAME);
    EXPECT_FALSE(journal->flush());
    EXPECT_EQ(on_disk().pending.size(), 2U);
    EXPECT_EQ(on_disk().dropped, 1);
    EXPECT_EQ(on_disk().last_flush, 0.0);
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[SUBSTAT] Envoi échoué (").size(), 1U);
}

TEST_F(SubstitutionJournalTest, EmptyFlushMovesTheLastFlushAndSendsNothing)
{
    auto journal = open_journal();
    EXPECT_TRUE(journal->flush());
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(on_disk().last_flush, NOW);
}

TEST_F(SubstitutionJournalTest, TheBodyCarriesTheStationAsItIsAtTheUpload)
{
    auto journal = open_journal();
    operator_code_ = std::nullopt;
    journal->record(trigger_with_uid("u1"), "cascade");
    const ordered_json journalled = journal->snapshot().pending.at(0);
    counter_ = "7";
    ASSERT_TRUE(journal->flush(FLUSH_REASON_SHUTDOWN));

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].path, "/chat/api/substitution-events/");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    const ordered_json body = ordered_json::parse(requests[0].body);
    std::vector<std::string> keys;
    for (const auto& item : body.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"num_pharma", "num_comptoir", "app", "version", "hostname", "reason",
                                              "dropped", "events"}));
    EXPECT_EQ(body.at("num_pharma"), "123456");
    EXPECT_EQ(body.at("num_comptoir"), "7");
    EXPECT_EQ(body.at("app"), "wp");
    EXPECT_EQ(body.at("version"), "2.4.1");
    EXPECT_EQ(body.at("hostname"), "COMPTOIR-3");
    EXPECT_EQ(body.at("reason"), "shutdown");
    EXPECT_EQ(body.at("dropped"), 0);
    ASSERT_EQ(body.at("events").size(), 1U);
    EXPECT_EQ(body.at("events")[0], journalled);
    EXPECT_EQ(journalled.at("render"), "cascade");
    EXPECT_TRUE(body.at("events")[0].at("operator_code").is_null());
}

// ---- restart -----------------------------------------------------------------------------------------------

TEST_F(SubstitutionJournalTest, ARestartFindsTheWaitingEventsAndCounts)
{
    seed(0, 4, NOW - 100.0);
    {
        auto journal = open_journal();
        journal->record(trigger_with_uid("a"), "violet");
        journal->record(trigger_with_uid("b"), "amber");
    }
    EXPECT_EQ(velmora::testing::temporary_files_beside(file()), std::vector<std::string> {});

    LogCapture log(APP_LOGGER_NAME);
    auto reopened = open_journal();
    const SubstitutionJournalContents contents = reopened->snapshot();
    EXPECT_EQ(uids_of(contents.pending), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(contents.dropped, 4);
    EXPECT_EQ(contents.last_flush, NOW - 100.0);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[SUBSTAT] 2 notifications en attente reprises du disque"});

    // The ids came back with the events.
    reopened->record(trigger_with_uid("a"), "violet");
    EXPECT_EQ(reopened->pending_count(), 2U);
}

TEST_F(SubstitutionJournalTest, AnUnreadableFileStartsEmptyAndStaysUntilTheNextSave)
{
    const std::string with_bom = "\xEF\xBB\xBF" R"({"pending": [{"uid": "a"}], "dropped": 2, "last_flush": 5.0})";
    ASSERT_TRUE(core::unheld::write_file_atomic(file(), with_bom));
    LogCapture log(APP_LOGGER_NAME);
    auto journal = open_journal();

    EXPECT_EQ(journal->pending_count(), 0U);
    EXPECT_EQ(journal->snapshot().dropped, 0);
    EXPECT_EQ(journal->snapshot().last_flush, 0.0);
    const auto warnings = log.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_TRUE(warnings[0].starts_with("[SUBSTAT] Journal illisible (")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with(") — repart à vide")) << warnings[0];
    EXPECT_EQ(core::read_file_bytes(file()), with_bom);

    journal->record(trigger_with_uid("b"), "violet");
    EXPECT_EQ(uids_of(on_disk().pending), std::vector<std::string>{"b"});
}

TEST_F(SubstitutionJournalTest, AFileThatCannotBeWrittenLeavesMemoryAuthoritative)
{
    // The data folder is a file: neither the journal nor its companion can be written there.
    ASSERT_TRUE(core::unheld::write_file_atomic(data_dir(), "not a folder"));
    LogCapture log(APP_LOGGER_NAME);
    auto journal = open_journal();
    journal->record(trigger_with_uid("a"), "violet");

    EXPECT_EQ(journal->pending_count(), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[SUBSTAT] Écriture du journal impossible (").size(), 1U);
    ASSERT_TRUE(journal->flush());
    EXPECT_EQ(server_.bodies().size(), 1U);
    EXPECT_EQ(journal->pending_count(), 0U);
}

} // namespace substitution_journal_test
} // namespace velmora::counter
