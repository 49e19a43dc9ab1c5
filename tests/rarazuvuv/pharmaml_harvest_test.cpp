/*
 * Checks how PharmaML log records become exchange rows and how the collector sends them. correlate
 * pairs requests with replies by key, while CounterCollector reads the logs of a folder and posts,
 * in batches, the rows that are new or whose answer has changed. The collector tests write logs
 * with the fixture, hand the current time to each pass and inspect the batches caught by the
 * posting callback. The collector remembers what it read and sent, so the order of passes within a
 * test matters.
 */
#include "rarazuvuv/pharmaml_telecom_harvest.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "rarazuvuv/pharmaml_log_fixture.h"

namespace velmora::rarazuvuv {
namespace pharmaml_harvest_test {

using namespace pharmaml_fixture;
namespace fs = std::filesystem;

constexpr std::int64_t AT_11H = 1704103200; // 01/01/2024 11:00:00 in Paris

// The code, depot and reference equal the fixture's defaults, so digests made from this key match
// rows read from the fixture's logs. Changing them on one side only would break those comparisons.
PharmaMLKey key(const std::string& line, const std::string& ean = "3400930000000")
{
    return {"W12", "D1", "REQ.0001", line, ean};
}

PharmaMLRecord request(const PharmaMLKey& k, std::int64_t stamp, std::optional<std::int64_t> quantity = 1)
{
    return {k, true, stamp, {.quantity = quantity}};
}

PharmaMLRecord reply(const PharmaMLKey& k, std::int64_t stamp, const std::string& status, const std::string& code = "")
{
    // The false in second place marks a reply where request() has true. The stamp is the reply's
    // own, so pairing rests on the key and on the order of the stamps.
    return {k, false, stamp, {.status = status, .return_code = code}};
}

TEST(PharmaMLExchangeKey, DigestOfTheKeyAndTheRequestStamp)
{
    // The fixed digest catches a change in how key and stamp are combined, which comparing two
    // computed digests would miss.
    EXPECT_EQ(exchange_key({"W12", "D1", "REQ.0001", "3", "3400930000000"}, 1704103200),
              "9f4ceeeb1a7a824691c865dd99436bb7ee670ec561bee8dbf7e71dd2693631ca");
    // The depot counts in the digest even when empty, so the same line sent to another depot is
    // another exchange.
    EXPECT_NE(exchange_key({"W12", "", "REQ.0001", "3", "3400930000000"}, 1704103200),
              exchange_key({"W12", "D1", "REQ.0001", "3", "3400930000000"}, 1704103200));
}

TEST(PharmaMLCorrelate, PairsEachRequestLineWithItsLatestReply)
{
    const auto rows = correlate({
        reply(key("9"), AT_11H, "available"),              // no request: no row
        request(key("2"), AT_11H + 10, 4),
        request(key("1"), AT_11H),
        reply(key("1"), AT_11H + 3, "unavailable", "R1"),
        reply(key("1"), AT_11H + 7, "available", "OK"),     // the latest reply wins
        reply(key("2"), AT_11H + 9, "available"),           // older than its request: unpaired
        request(key("3"), AT_11H + 20, 1),
        request(key("3"), AT_11H + 20, 5),                  // equal stamps: the one read last
        reply(key("3"), AT_11H + 20, "deferred_or_promised"), // same stamp as the request: paired
        request(key("2"), AT_11H + 5, 8),                   // an older request never replaces a later one
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].operator_code, "W12");
    // The quantity 4 comes from the request at +10; the 8 read later is stamped +5 and loses.
    EXPECT_EQ(rows[0].quantity, 4);
    EXPECT_EQ(rows[0].status, "inconclusive");
    // Without a usable reply the return time falls back to the request's stamp, and the status is
    // inconclusive.
    EXPECT_EQ(rows[0].returned_at, rows[0].requested_at);
    EXPECT_EQ(rows[0].return_code, "");
    EXPECT_EQ(rows[0].exchange_key, exchange_key(key("2"), AT_11H + 10));

    EXPECT_EQ(rows[1].status, "available");
    EXPECT_EQ(rows[1].return_code, "OK");
    EXPECT_EQ(rows[1].returned_at, AT_11H + 7);
    EXPECT_EQ(rows[1].exchange_key, exchange_key(key("1"), AT_11H)); // the reply leaves the key alone

    EXPECT_EQ(rows[2].quantity, 5);
    EXPECT_EQ(rows[2].status, "deferred_or_promised");
}

TEST(PharmaMLCorrelate, RowJsonKeepsItsMemberOrder)
{
    const auto rows = correlate({request(key("3"), AT_11H, std::nullopt)});
    ASSERT_EQ(rows.size(), 1u);
    // Comparing text checks the member order. A missing quantity is written as null, not left out,
    // and the digest is the one from the key test because key("3") and the stamp are the same.
    EXPECT_EQ(rows[0].to_json().dump(),
              R"({"requested_at":1704103200,"returned_at":1704103200,"ean":"3400930000000","operator_code":"W12",)"
              R"("depot":"D1","status":"inconclusive","return_code":"","replacement_ean":"","quantity":null,)"
              R"("exchange_key":"9f4ceeeb1a7a824691c865dd99436bb7ee670ec561bee8dbf7e71dd2693631ca"})");
}

// A TELECOM folder in a temporary directory, and a collector whose posts are recorded and answered as scripted.
class PharmaMLCollectorTest : public ::testing::Test {
protected:
    fs::path folder() const { return fs::path(dir.path().toStdString()); }

    // Replaces the whole file, so a test that extends a log must write the earlier text again.
    void write_log(const std::string& name, const std::string& text, Encoding encoding = Encoding::utf8)
    {
        write_file(folder() / name, encode(text, encoding));
    }

    void set_modified(const std::string& name, std::int64_t seconds)
    {
        // The file clock may have another epoch than Unix time, so the seconds are first made a
        // system time and then converted.
        fs::last_write_time(folder() / name,
                            std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
    }

    // One pass; returns the batches posted during it.
    std::vector<std::vector<PharmaMLExchangeRow>> pass(std::int64_t now)
    {
        std::vector<std::vector<PharmaMLExchangeRow>> posted;
        collector.collect(
            folder(),
            [&](const std::vector<PharmaMLExchangeRow>& rows) {
                // Stored before the answer is given, so a refused batch is part of the result too.
                // The size after the push is the batch number, counted from 1 in each pass.
                posted.push_back(rows);
                return accept_batch(posted.size());
            },
            now);
        return posted;
    }

    // Comes first so that the zone is pinned before the collector exists and restored after it is
    // gone. The logs carry local times.
    PinnedTimeZone paris;
    QTemporaryDir dir;
    // Tests swap this between passes to refuse a chosen batch; true accepts it.
    std::function<bool(std::size_t batch)> accept_batch = [](std::size_t) { return true; };
    CounterCollector collector;
};

TEST_F(PharmaMLCollectorTest, SendsNewRowsThenOnlyTheirAnswers)
{
    const std::int64_t now = AT_11H + 60;
    // The request is in the rotated log, UTF-16 as RarAzuvuv may write it; its reply comes later in pml.log.
    write_log("PML.LOG.1", request_message("01/01/2024 11:00:00", {.lines = request_line("3400930000000", "3")}),
              Encoding::utf16le_bom);
    // The content is valid but the name is not that of a log, so the single row expected below
    // proves that the file was passed over. The upper-case PML.LOG.1 is accepted.
    write_log("notes.txt", request_message("01/01/2024 11:00:00", {.lines = request_line("3400930000017", "1")}));

    auto posted = pass(now);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].size(), 1u);
    // The request is sent at once, without waiting for a reply.
    EXPECT_EQ(posted[0][0].status, "inconclusive");
    const std::string exchange = posted[0][0].exchange_key;
    EXPECT_TRUE(pass(now + 1).empty()); // nothing new: no upload at all

    // The reply lies in another file than its request, so pairing must work across the whole
    // folder.
    write_log("pml.log", reply_message("01/01/2024 11:00:30",
                                       {.lines = reply_line("3400930000000", "3", "<msg:DISPO/>")}));
    posted = pass(now + 2);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].size(), 1u);
    EXPECT_EQ(posted[0][0].status, "available");
    EXPECT_EQ(posted[0][0].returned_at, AT_11H + 30);
    // The key is made from the request's stamp, so the answered row keeps the key under which it
    // was first sent.
    EXPECT_EQ(posted[0][0].exchange_key, exchange);
    EXPECT_TRUE(pass(now + 3).empty());

    // The reply's log goes: the row is not sent again as inconclusive.
    fs::remove(folder() / "pml.log");
    EXPECT_TRUE(pass(now + 4).empty());
}

TEST_F(PharmaMLCollectorTest, HarvestWindow)
{
    const std::int64_t now = AT_11H + WEEK;
    std::string log;
    // Stamps now - WEEK - 1, now - WEEK, now + 299 and now + 300 (Paris is UTC+1 in January).
    log += request_message("01/01/2024 10:59:59", {.lines = request_line("3400930000000", "1")});
    log += request_message("01/01/2024 11:00:00", {.lines = request_line("3400930000000", "2")});
    log += request_message("08/01/2024 11:04:59", {.lines = request_line("3400930000000", "3")});
    log += request_message("08/01/2024 11:05:00", {.lines = request_line("3400930000000", "4")});
    // The .l01 ending counts as a log name as well.
    write_log("pml.l01", log);

    auto posted = pass(now);
    ASSERT_EQ(posted.size(), 1u);
    std::vector<std::string> lines;
    // An unexpected row becomes a question mark and so fails the comparison. The window includes a
    // stamp exactly a week old and excludes one exactly 300 seconds ahead.
    for (const auto& row : posted[0]) {
        lines.push_back(row.exchange_key == exchange_key(key("2"), AT_11H)             ? "2"
                        : row.exchange_key == exchange_key(key("3"), AT_11H + WEEK + 299) ? "3"
                                                                                          : "?");
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"2", "3"}));

    // A second later the line stamped 300 s ahead is due, without the file being read again.
    posted = pass(now + 1);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].size(), 1u);
    EXPECT_EQ(posted[0][0].requested_at, now + 300);
}

TEST_F(PharmaMLCollectorTest, LogModifiedBeforeTheWindowIsIgnored)
{
    const std::int64_t now = AT_11H + 60;
    write_log("pml.log", request_message("01/01/2024 11:00:00", {.lines = request_line("3400930000000", "1")}));
    // The request inside is only 60 seconds old, so it is the file's modification time alone that
    // keeps it out.
    set_modified("pml.log", now - WEEK - 1);
    EXPECT_TRUE(pass(now).empty());
    // Exactly a week old is still inside the window. The earlier skip must not count as a read, or
    // the row would not appear now.
    set_modified("pml.log", now - WEEK);
    EXPECT_EQ(pass(now).size(), 1u);
}

TEST_F(PharmaMLCollectorTest, RefusedBatchStopsThePassAndIsSentAgain)
{
    std::string lines;
    for (int i = 1; i <= 1200; ++i) {
        lines += request_line("3400930000000", std::to_string(i));
    }
    write_log("pml.log", request_message("01/01/2024 11:00:00", {.lines = lines}));

    // The 1200 lines split into 500, 500 and 200. Refusing the second batch must keep the third
    // from being tried.
    accept_batch = [](std::size_t batch) { return batch != 2; };
    auto posted = pass(AT_11H + 60);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].size(), 500u);
    EXPECT_EQ(posted[1].size(), 500u);

    accept_batch = [](std::size_t) { return true; };
    posted = pass(AT_11H + 61);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].size(), 500u);
    EXPECT_EQ(posted[1].size(), 200u);
    EXPECT_EQ(posted[0].front().exchange_key, exchange_key(key("501"), AT_11H));
    EXPECT_TRUE(pass(AT_11H + 62).empty());
}

TEST_F(PharmaMLCollectorTest, UnchangedLogIsNotReadAgainAndAFailedReadKeepsTheLastSnapshot)
{
    int reads = 0;
    bool fail = false;
    // Wraps the real reader to count and fail on demand. Captured by reference, the flag can be
    // switched between passes on the same collector, which has to keep its memory.
    collector = CounterCollector([&](const fs::path& path) {
        ++reads;
        if (fail) {
            throw fs::filesystem_error("locked", path, std::make_error_code(std::errc::permission_denied));
        }
        return detail::_read_log(path);
    });
    write_log("pml.log", request_message("01/01/2024 11:00:00", {.lines = request_line("3400930000000", "1")}));
    EXPECT_EQ(pass(AT_11H + 60).size(), 1u);
    EXPECT_TRUE(pass(AT_11H + 61).empty());
    // Two passes but one read: the second used the snapshot of the unchanged file.
    EXPECT_EQ(reads, 1);

    // RarAzuvuv holds the log while it appends the reply, and a new log that cannot be read appears.
    write_log("pml.log", request_message("01/01/2024 11:00:00", {.lines = request_line("3400930000000", "1")})
                             + reply_message("01/01/2024 11:00:09",
                                             {.lines = reply_line("3400930000000", "1", "<msg:NON_DISPO/>")}));
    write_log("pml.log.2", request_message("01/01/2024 11:00:00", {.lines = request_line("3400930000017", "1")}));
    fail = true;
    // Both reads fail without ending the pass. The old snapshot of pml.log holds only the row
    // already sent, so there is nothing to post.
    EXPECT_TRUE(pass(AT_11H + 62).empty());

    // Once readable, both are read again.
    fail = false;
    const auto posted = pass(AT_11H + 63);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].size(), 2u);
    // Indexed by ean so that the check does not depend on the order of rows from different files.
    std::map<std::string, std::string> status_by_ean;
    for (const auto& row : posted[0]) {
        status_by_ean[row.ean] = row.status;
    }
    EXPECT_EQ(status_by_ean, (std::map<std::string, std::string>{{"3400930000000", "unavailable"},
                                                                 {"3400930000017", "inconclusive"}}));
}

TEST_F(PharmaMLCollectorTest, FolderThatCannotBeListedFailsThePass)
{
    CounterCollector fresh;
    // Unlike a single unreadable log, a folder that cannot be listed lets the error reach the
    // caller.
    EXPECT_THROW(fresh.collect(folder() / "absent", [](const auto&) { return true; }, AT_11H),
                 fs::filesystem_error);
}

} // namespace pharmaml_harvest_test
} // namespace velmora::rarazuvuv
