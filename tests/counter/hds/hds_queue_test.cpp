#include "counter/hds/hds_queue.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/entry_kind.h"
#include "core/files.h"
#include "platform/machine_protect.h"
#include "support/log_capture.h"
#include "support/named_pipe.h"

namespace velmora::counter {
namespace hds_queue_test {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using spdlog::level::warn;

constexpr double NOW = 1'800'000'000.0;
constexpr double DAY = 86400.0;
const std::string RECORD_URL = "http://127.0.0.1:9/api/v1/accompagnements/record/";

std::string unreadable_warning(int count)
{
    return "[HDS] reprise : " + std::to_string(count)
        + " entrée(s) illisible(s) sur ce poste (clé machine perdue ou réinitialisée) — abandonnée(s)";
}

std::shared_ptr<const infra::SecretStore> store_with_key_in(const fs::path& key_folder)
{
    return std::make_shared<infra::SecretStore>(infra::SecretStoreOptions{
        .bind_protection = [key_folder] { return platform::bind_machine_protection(key_folder); },
    });
}

ordered_json identity_payload(const std::string& nom)
{
    return ordered_json{{"nom", nom}, {"prenom", "Zoé"}, {"nir", "1850375123456"}};
}

class HdsQueueTest : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }
    fs::path queue_file() const { return path("data") / HDS_QUEUE_FILE_NAME; }

    // Writes the file directly: each clear line protected on this machine, in order ("" stays a blank line).
    void write_lines(const std::vector<std::string>& clear_lines) const
    {
        fs::create_directories(queue_file().parent_path());
        std::ofstream out(queue_file(), std::ios::binary);
        for (const auto& line : clear_lines) {
            out << (line.empty() ? line : secrets_->protect(nlohmann::json(line)).get<std::string>()) << "\n";
        }
    }

    std::vector<std::string> file_lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(queue_file(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::vector<QueuedRecord> queued_records() const
    {
        std::vector<QueuedRecord> records;
        for (const auto& line : file_lines()) {
            const auto clear = secrets_->unprotect(nlohmann::json(line)).get<std::string>();
            records.push_back(parse_queue_line(clear).value());
        }
        return records;
    }

    static std::string line(const std::string& nom, double ts)
    {
        return queue_line_text({.url = RECORD_URL, .payload = identity_payload(nom), .motif = "HTTP 503", .ts = ts});
    }

    QTemporaryDir dir_;
    std::shared_ptr<const infra::SecretStore> secrets_ = store_with_key_in(path("machine"));
    std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>(NOW);
    HdsQueue queue_{queue_file(), secrets_, clock_};
};

TEST_F(HdsQueueTest, EachRecordIsOneProtectedLineWithoutClearIdentity)
{
    // 199 plain characters and a run of accented ones: the cut counts characters, not bytes.
    const std::string long_motif = std::string(199, 'x') + "ééé";
    queue_.enqueue(RECORD_URL, identity_payload("DUPONT"), long_motif);
    clock_->advance(5.5);
    queue_.enqueue(RECORD_URL, identity_payload("MARTIN"), "HTTP 502");

    const auto bytes = core::read_file_bytes(queue_file()).value();
    EXPECT_EQ(bytes.find("DUPONT"), std::string::npos);
    EXPECT_EQ(bytes.find("1850375123456"), std::string::npos);
    const auto lines = file_lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& stored : lines) {
        EXPECT_TRUE(stored.starts_with("dpapi:")) << stored;
    }
    EXPECT_EQ(secrets_->unprotect(nlohmann::json(lines[0])).get<std::string>(),
              "{\"url\": \"" + RECORD_URL
                  + "\", \"payload\": {\"nom\": \"DUPONT\", \"prenom\": \"Zoé\", \"nir\": \"1850375123456\"}, "
                    "\"motif\": \""
                  + std::string(199, 'x') + "é\", \"ts\": 1800000000.0}");
    EXPECT_EQ(queued_records()[1].ts, NOW + 5.5);
    EXPECT_EQ(queued_records()[1].motif, "HTTP 502");
}

TEST_F(HdsQueueTest, RecordThatCannotBeProtectedIsNeverWrittenInClear)
{
    const auto unbindable = std::make_shared<infra::SecretStore>(infra::SecretStoreOptions{
        .bind_protection = []() -> std::shared_ptr<const platform::MachineProtection> {
            throw platform::WinError(126, "module introuvable");
        },
    });
    const HdsQueue queue(queue_file(), unbindable, clock_);
    const velmora::testing::LogCapture log;

    queue.enqueue(RECORD_URL, identity_payload("DUPONT"), "HTTP 500");

    EXPECT_FALSE(fs::exists(queue_file()));
    EXPECT_EQ(log.messages_starting(warn, "[HDS] file de reprise inaccessible : ").size(), 1u);
}

// Someone who may write in the data folder puts at the queue's name a link or a second name of a file of theirs or
// another account's, or a pipe: the record goes through none of them, the file they lead to is left as it was, and
// the record is kept in a file of the queue's own put in their place.
TEST_F(HdsQueueTest, WhatIsPlantedAtTheQueuesNameIsReplacedAndTheRecordKept)
{
    const fs::path victim = path("victim.txt");
    const std::vector<std::pair<const char*, std::function<bool()>>> plantings = {
        {"a symbolic link",
         [&] {
             fs::create_symlink(victim, queue_file());
             return true;
         }},
        {"a second name",
         [&] {
             fs::create_hard_link(victim, queue_file());
             return true;
         }},
        {"a named pipe", [&] { return velmora::test::make_named_pipe(queue_file()); }},
    };
    for (const auto& [what, plant] : plantings) {
        SCOPED_TRACE(what);
        fs::remove_all(path("data"));
        fs::create_directories(queue_file().parent_path());
        core::unheld::write_file_atomic(victim, "do not touch\n");
        if (!plant()) {
            GTEST_SKIP() << "this system makes no named pipe";
        }
        const velmora::testing::LogCapture log;

        EXPECT_TRUE(velmora::test::returns_without_a_writer(
            queue_file(), [&] { queue_.enqueue(RECORD_URL, identity_payload("DUPONT"), "HTTP 500"); }));

        EXPECT_TRUE(core::read_file_bytes(victim) == "do not touch\n") << "the victim holds other bytes";
        EXPECT_EQ(core::entry_kind(queue_file()), core::EntryKind::regular);
        ASSERT_EQ(queued_records().size(), 1U);
        EXPECT_EQ(queued_records()[0].payload, identity_payload("DUPONT"));
        EXPECT_EQ(log.messages_starting(warn, "[HDS] file de reprise : hds_queue.jsonl remplacé").size(), 1U)
            << ::testing::PrintToString(log.messages(warn));
        EXPECT_TRUE(log.messages_starting(warn, "[HDS] file de reprise inaccessible").empty());

        queue_.enqueue(RECORD_URL, identity_payload("MARTIN"), "HTTP 500");
        EXPECT_EQ(queued_records().size(), 2U) << "later records appended to the file put in place";
    }
}

TEST_F(HdsQueueTest, AFolderAtTheQueuesNameLosesTheRecordAndSaysSo)
{
    fs::create_directories(queue_file() / "held");
    const velmora::testing::LogCapture log;

    queue_.enqueue(RECORD_URL, identity_payload("DUPONT"), "HTTP 500");

    EXPECT_TRUE(fs::exists(queue_file() / "held"));
    EXPECT_EQ(log.messages_starting(warn, "[HDS] file de reprise inaccessible : écriture impossible (").size(), 1U)
        << ::testing::PrintToString(log.messages(warn));
}

// Records the replayed payloads' names and answers from a table keyed by name (Accepted when absent).
struct ScriptedPoster {
    std::map<std::string, HdsPostOutcome> outcomes{};
    std::vector<std::string> posted{};

    ReplayPoster poster()
    {
        return [this](const std::string& url, const ordered_json& payload) {
            EXPECT_EQ(url, RECORD_URL);
            const auto nom = payload.at("nom").get<std::string>();
            posted.push_back(nom);
            const auto found = outcomes.find(nom);
            return found == outcomes.end() ? HdsPostOutcome::Accepted : found->second;
        };
    }
};

TEST_F(HdsQueueTest, ReplayAppliesAgeLimitAndRulingsAndRequeuesWithOriginalTime)
{
    const double fresh = NOW - 29 * DAY;
    write_lines({
        line("EXPIRED", NOW - 31 * DAY),
        R"({"url": ")" + RECORD_URL + R"(", "payload": {"nom": "NO_TS"}, "motif": "x"})",
        "",
        "not json",
        line("ACCEPTED", fresh),
        line("REFUSED", fresh),
        line("FAILING", fresh + 1),
    });
    // A line protected on another machine cannot be read here: not posted, counted apart.
    {
        std::ofstream out(queue_file(), std::ios::binary | std::ios::app);
        out << store_with_key_in(path("other-machine"))->protect(nlohmann::json(line("ELSEWHERE", NOW))).get<std::string>()
            << "\n";
    }
    ScriptedPoster server{.outcomes = {{"REFUSED", HdsPostOutcome::Refused}, {"FAILING", HdsPostOutcome::Failed}}};
    const velmora::testing::LogCapture log;

    const auto summary = replay_queue(queue_, server.poster());

    EXPECT_EQ(summary, (ReplaySummary{.replayed = 1, .failed = 1, .expired = 2, .dropped = 1, .unreadable = 1}));
    EXPECT_EQ(server.posted, (std::vector<std::string>{"ACCEPTED", "REFUSED", "FAILING"}));
    // Only the failed entry is back, with its original time stamp so that the 30-day limit holds.
    const auto requeued = queued_records();
    ASSERT_EQ(requeued.size(), 1u);
    EXPECT_EQ(requeued[0].payload, identity_payload("FAILING"));
    EXPECT_EQ(requeued[0].motif, HDS_MOTIF_REPLAY_FAILED);
    EXPECT_EQ(requeued[0].ts, fresh + 1);
    EXPECT_EQ(log.messages(warn), (std::vector<std::string>{unreadable_warning(1),
                                                            "[HDS] reprise : 1 rejoué(s), 2 échec(s), 2 périmé(s)"}));

    // The next start replays it again; past 30 days it expires.
    clock_->advance(2 * DAY);
    const auto later = replay_queue(queue_, server.poster());
    EXPECT_EQ(later, (ReplaySummary{.expired = 1}));
    EXPECT_FALSE(fs::exists(queue_file()));
}

// A lost or reset machine key leaves every line of the file unreadable: the replay says so in one line.
TEST_F(HdsQueueTest, LinesThatCannotBeUnprotectedAreCountedAndReportedOnce)
{
    const auto lost_key = store_with_key_in(path("machine-before-reset"));
    fs::create_directories(queue_file().parent_path());
    {
        std::ofstream out(queue_file(), std::ios::binary);
        for (const char* nom : {"A", "B", "C"}) {
            out << lost_key->protect(nlohmann::json(line(nom, NOW))).get<std::string>() << "\n";
        }
    }
    ScriptedPoster server;
    const velmora::testing::LogCapture log;

    EXPECT_EQ(replay_queue(queue_, server.poster()), (ReplaySummary{.unreadable = 3}));

    EXPECT_TRUE(server.posted.empty());
    EXPECT_FALSE(fs::exists(queue_file()));
    EXPECT_EQ(log.messages(warn), (std::vector<std::string>{unreadable_warning(3)}));
}

// The process may end while a posting waits on the server: at any moment of a replay, the file holds every line
// not yet settled, with what failed and what was queued meanwhile.
TEST_F(HdsQueueTest, AReplayCutOffHalfWayLeavesEveryUntriedLineInTheFile)
{
    write_lines({line("EXPIRED", NOW - 31 * DAY), line("ACCEPTED", NOW - 4), line("FAILING", NOW - 3),
                 line("CUT_OFF", NOW - 2), line("UNTRIED", NOW - 1)});
    ScriptedPoster server{.outcomes = {{"FAILING", HdsPostOutcome::Failed}}};
    const ReplayPoster answer = server.poster();
    std::vector<std::string> left_at_cut;
    const auto replayed = replay_queue(queue_, [&](const std::string& url, const ordered_json& payload) {
        if (payload.at("nom") == "CUT_OFF") {
            // A record that fails meanwhile is queued beside the replay.
            queue_.enqueue(RECORD_URL, identity_payload("NEW"), "HTTP 503");
            // The file as the process would leave it, ending now.
            for (const auto& record : queued_records()) {
                left_at_cut.push_back(record.payload.at("nom").get<std::string>() + " " + record.motif);
            }
        }
        return answer(url, payload);
    });

    EXPECT_EQ(left_at_cut, (std::vector<std::string>{"CUT_OFF HTTP 503", "UNTRIED HTTP 503",
                                                     "FAILING " + std::string(HDS_MOTIF_REPLAY_FAILED),
                                                     "NEW HTTP 503"}));
    EXPECT_EQ(replayed, (ReplaySummary{.replayed = 3, .failed = 1, .expired = 1}));
    std::vector<std::string> left_after;
    for (const auto& record : queued_records()) {
        left_after.push_back(record.payload.at("nom").get<std::string>());
    }
    EXPECT_EQ(left_after, (std::vector<std::string>{"FAILING", "NEW"}));
}

TEST_F(HdsQueueTest, ReplayTakesTheNewest300LinesInFileOrder)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 350; ++i) {
        lines.push_back(line("P" + std::to_string(i), NOW - 350 + i));
    }
    write_lines(lines);
    ScriptedPoster server;

    const auto summary = replay_queue(queue_, server.poster());

    EXPECT_EQ(summary, (ReplaySummary{.replayed = 300}));
    ASSERT_EQ(server.posted.size(), 300u);
    EXPECT_EQ(server.posted.front(), "P50");
    EXPECT_EQ(server.posted.back(), "P349");
    EXPECT_FALSE(fs::exists(queue_file()));
}

// Appends went on while no replay could run (or the file was damaged) until the file passed the most bytes read:
// its newest lines are still replayed, and the file shrinks back.
TEST_F(HdsQueueTest, AFileOverItsCapIsReplayedFromItsNewestLinesAndShrinks)
{
    write_lines({line("OLDEST", NOW - 10)});
    {
        // Junk without a line break far past the cap (sparse), then two valid lines.
        std::ofstream out(queue_file(), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(HDS_QUEUE_FILE_MAX_BYTES + 4096));
        out << "\n";
    }
    queue_.enqueue(RECORD_URL, identity_payload("NEWER"), "HTTP 503", NOW - 2);
    queue_.enqueue(RECORD_URL, identity_payload("NEWEST"), "HTTP 503", NOW - 1);
    ASSERT_GT(fs::file_size(queue_file()), HDS_QUEUE_FILE_MAX_BYTES);
    ScriptedPoster server {.outcomes = {{"NEWEST", HdsPostOutcome::Failed}}};

    const auto summary = replay_queue(queue_, server.poster());

    EXPECT_EQ(summary, (ReplaySummary {.replayed = 1, .failed = 1}));
    EXPECT_EQ(server.posted, (std::vector<std::string> {"NEWER", "NEWEST"}));
    EXPECT_LT(fs::file_size(queue_file()), std::uintmax_t {4096});
    ASSERT_EQ(queued_records().size(), 1u);
    EXPECT_EQ(queued_records()[0].payload, identity_payload("NEWEST"));
}

TEST_F(HdsQueueTest, FileOfBlankAndBrokenLinesIsDeletedSilently)
{
    write_lines({"", "   ", "{broken", "[1, 2]"});
    ScriptedPoster server;
    const velmora::testing::LogCapture log;

    EXPECT_EQ(replay_queue(queue_, server.poster()), ReplaySummary{});
    EXPECT_FALSE(fs::exists(queue_file()));
    EXPECT_TRUE(server.posted.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(HdsQueueLines, NewestLinesKeepsNonBlankTailInOrder)
{
    EXPECT_EQ(newest_lines("a\n\n  \nb\r\nc\n", 2), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(newest_lines("a\nb", 5), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(newest_lines("\n \n", 5).empty());
}

TEST(HdsQueueLines, TimeStampsReadLooselyAndExpireAfterThirtyDays)
{
    struct Case {
        const char* ts_json;
        double expected;
    };
    for (const Case& c : {Case{"1800000000.5", 1800000000.5}, Case{"\"1800000000\"", 1800000000.0},
                          Case{"null", 0.0}, Case{"false", 0.0}, Case{"\"\"", 0.0}, Case{"\"soon\"", 0.0}}) {
        const auto record = parse_queue_line(std::string(R"({"url": "u", "payload": {}, "ts": )") + c.ts_json + "}");
        ASSERT_TRUE(record) << c.ts_json;
        EXPECT_EQ(record->ts, c.expected) << c.ts_json;
    }
    EXPECT_FALSE(parse_queue_line(R"({"payload": {}})"));
    EXPECT_FALSE(parse_queue_line(R"({"url": "u", "payload": )" + std::string(100, '[') + std::string(100, ']') + "}"))
        << "a line nested too deeply is not read";
    EXPECT_TRUE(queue_entry_expired(NOW - 30 * DAY - 1, NOW));
    EXPECT_FALSE(queue_entry_expired(NOW - 30 * DAY, NOW));
}

} // namespace
} // namespace velmora::counter
