// The record of the processes started decides whose a process was once it has gone, its id perhaps given again.
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "sim/process_record.h"

namespace process_record_test {

using velmora::sim::ProcessRecord;
using velmora::sim::WriterPresence;

// Made-up ids, no real process behind them. They need only differ from each other and from HELPER
// - 1 (199), the parent in the case of a helper's helper.
constexpr long ROOT = 100;
constexpr long OTHER = 50;
constexpr long HELPER = 200;

// Each case replays a few events into a new record, then asks whether the process that had the id
// HELPER descends from the root. What is known of the writer matters as much as the events: after
// a start under ROOT, an end and a start under OTHER, a writer that has ended was the first holder
// (true), one that still holds the id is the second (false).
TEST(ProcessRecord, AProcessGoneIsStillKnownByItsStartAndAnIdGivenAgainIsNotTakenForTheFirst)
{
    struct Case {
        const char* what;
        std::function<void(ProcessRecord&)> told;
        WriterPresence presence;
        // No value means that the record cannot tell, which must stay distinct from false, a
        // writer known to be another's.
        std::optional<bool> counter_s;
    };
    // The comma operator runs its operands from left to right, so the events of a case reach the
    // record in the order written. Lost events leave a descent already recorded standing (true),
    // but turn a "no" into no answer, since a missed start may have given the id to someone else.
    const std::vector<Case> cases {
        {"a helper that ended and was reaped", [](ProcessRecord& r) { r.started(HELPER, ROOT), r.ended(HELPER); },
         WriterPresence::ended, true},
        {"a helper's helper, its parent ended first",
         [](ProcessRecord& r) { r.started(HELPER - 1, ROOT), r.started(HELPER, HELPER - 1), r.ended(HELPER - 1); },
         WriterPresence::holds_its_id, true},
        {"another program's process that ended", [](ProcessRecord& r) { r.started(HELPER, OTHER), r.ended(HELPER); },
         WriterPresence::ended, false},
        {"a process older than the record", [](ProcessRecord&) {}, WriterPresence::untold, false},
        {"a helper's id given to another program, the writer gone",
         [](ProcessRecord& r) { r.started(HELPER, ROOT), r.ended(HELPER), r.started(HELPER, OTHER); },
         WriterPresence::ended, true},
        {"a helper's id given to another program, the writer there",
         [](ProcessRecord& r) { r.started(HELPER, ROOT), r.ended(HELPER), r.started(HELPER, OTHER); },
         WriterPresence::holds_its_id, false},
        {"both gone: which one wrote is not told",
         [](ProcessRecord& r) { r.started(HELPER, ROOT), r.ended(HELPER), r.started(HELPER, OTHER), r.ended(HELPER); },
         WriterPresence::ended, std::nullopt},
        {"gone, its end never told (lost)", [](ProcessRecord& r) { r.started(HELPER, OTHER), r.lost(); },
         WriterPresence::ended, std::nullopt},
        {"another program's, some starts lost", [](ProcessRecord& r) { r.started(HELPER, OTHER), r.lost(); },
         WriterPresence::holds_its_id, std::nullopt},
        {"a helper, some starts lost", [](ProcessRecord& r) { r.started(HELPER, ROOT), r.lost(); },
         WriterPresence::holds_its_id, true},
        {"a helper that ended, not yet reaped", [](ProcessRecord& r) { r.started(HELPER, ROOT), r.ended(HELPER); },
         WriterPresence::holds_its_id, true},
        {"another program's process that ended, not yet reaped",
         [](ProcessRecord& r) { r.started(HELPER, OTHER), r.ended(HELPER); }, WriterPresence::holds_its_id, false},
        {"another program's process not yet reaped, given the id a helper had",
         [](ProcessRecord& r) { r.started(HELPER, ROOT), r.ended(HELPER), r.started(HELPER, OTHER), r.ended(HELPER); },
         WriterPresence::holds_its_id, false},
        {"not yet reaped, some starts lost since its end",
         [](ProcessRecord& r) { r.started(HELPER, OTHER), r.ended(HELPER), r.lost(); }, WriterPresence::holds_its_id,
         std::nullopt},
        {"a helper whose first thread ended before another ran a program",
         [](ProcessRecord& r) { r.started(HELPER, ROOT), r.ended(HELPER), r.executed(HELPER); },
         WriterPresence::holds_its_id, true},
    };
    for (const Case& c : cases) {
        // All cases share one expectation below, so a failure needs the case's name beside it.
        SCOPED_TRACE(c.what);
        ProcessRecord record;
        // OTHER gets a parent outside the root, so that what it starts has a known line that does
        // not lead to ROOT.
        record.started(OTHER, 1);
        // Taken before the case's events, so the root stands for the process that had this id
        // ahead of every start told below.
        const ProcessRecord::Entry root = record.at(ROOT);
        c.told(record);
        EXPECT_EQ(record.descends(HELPER, c.presence, root), c.counter_s);
    }
}

} // namespace process_record_test
