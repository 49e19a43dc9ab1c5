// The spooler access over the folder spooler: the printer list, RAW jobs, status and purge of the queue, the
// paper width query with its time-out, the Win32 code of a failure, and the "[SPOOL]" log lines.

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/desk/desk_printer_dc.h"
#include "platform/desk/desk_spooler.h"
#include "platform/win_error.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "support/sim_printers.h"
#include "ticket_printer/winspool.h"

namespace velmora::ticket_printer {
namespace winspool_test {

using platform::WinError;
using spdlog::level::debug;
using spdlog::level::info;
using spdlog::level::warn;
using velmora::testing::LogCapture;
using velmora::testing::SimDesk;
using testing::SimJob;
using velmora::testing::SimPrinters;

// The expected log lines below spell this name out as literal text, so changing it here breaks
// those checks.
const std::string PRINTER = "EPSON TM-T20III";

using Strings = std::vector<std::string>;

// Each test gets a fresh simulated desk holding two printers. A test changes the simulated state,
// publishes it with write(), calls the spooler through io, then compares the result, the remaining
// queue and the captured log.
class WinspoolTest : public ::testing::Test {
protected:
    WinspoolTest()
    {
        printers.add({.name = PRINTER});
        printers.add({.name = "\\\\caisse2\\Tickets"});
        EXPECT_TRUE(printers.write());
    }

    // Runs after each test body, so a handle left open on PRINTER fails the test even when its own
    // checks say nothing about handles.
    void TearDown() override
    {
        // ClosePrinter in every case.
        EXPECT_EQ(printers.open_handles(PRINTER), 0);
    }

    // Replaces the whole queue instead of appending to it. The write() also publishes changes made
    // earlier through printers.printer(), which is why some tests set a status first and then only
    // call this. A failed ASSERT here leaves just this helper, not the calling test.
    void set_jobs(std::vector<SimJob> jobs)
    {
        printers.printer(PRINTER).jobs = std::move(jobs);
        ASSERT_TRUE(printers.write());
    }

    // Maps a step name to the Win32 code that step fails with. The map replaces the previous one,
    // so a loop arms one step at a time and an empty map clears all failures.
    void set_failures(std::map<std::string, int> failures)
    {
        printers.printer(PRINTER).fail = std::move(failures);
        ASSERT_TRUE(printers.write());
    }

    // Declaration order matters: printers is built from desk, source reads desk.file(), and
    // winspool is built from source. Destruction runs the other way round, so desk outlives them.
    SimDesk desk;
    SimPrinters printers{desk};
    LogCapture log;
    // The spooler and the printer devices share this one source, so both look at the same
    // simulated file.
    std::shared_ptr<const platform::DeskSource> source =
        std::make_shared<const platform::DeskSource>([file = desk.file()] { return std::optional(file); });
    Winspool winspool{
        std::make_shared<platform::DeskSpooler>(source), std::make_shared<platform::DeskPrinterDevices>(source)};
    // Calls go through the interface, so default arguments such as the document name and the
    // time-out are the ones declared in SpoolerAccess.
    SpoolerAccess& io = winspool;
};

// A queue of `count` jobs with ids 1..count, all idle but the ones given.
std::vector<SimJob> queue_of(std::uint32_t count, const std::map<std::uint32_t, std::uint32_t>& statuses)
{
    std::vector<SimJob> jobs;
    for (std::uint32_t id = 1; id <= count; ++id) {
        const auto it = statuses.find(id);
        // An id absent from the map gets status 0. queue_of(30, {{25, WIN_JOB_STATUS_ERROR}})
        // gives thirty jobs of which only the 25th carries a bit.
        jobs.push_back({id, it == statuses.end() ? 0u : it->second, "job " + std::to_string(id)});
    }
    return jobs;
}

TEST(WinspoolConstants, MasksHoldTheWindowsBits)
{
    EXPECT_EQ(PHYSICAL_STATUS_MASK, 0x4010D8u);
    // A printer that is only paused or only reports the general error bit must not count as
    // physically blocked.
    EXPECT_EQ(PHYSICAL_STATUS_MASK & (WIN_PRINTER_STATUS_PAUSED | WIN_PRINTER_STATUS_ERROR), 0u);
    // 514 is 2 + 512, the error bit and the blocked-queue bit.
    EXPECT_EQ(STUCK_JOB_MASK, 514u);
    EXPECT_EQ(STUCK_JOB_MASK & WIN_JOB_STATUS_PAUSED, 0u);
    EXPECT_EQ(CONFIG_WIN_ERRORS, (std::set<int>{2, 53, 66, 1722, 1723, 1801}));
}

TEST(WinErrorCode, ReadsTheCodeOfAWindowsErrorOnly)
{
    EXPECT_EQ(win_error_code(WinError(1801, "OpenPrinter")), 1801);
    // The code comes from the exception's type; digits in the message text are not parsed.
    EXPECT_EQ(win_error_code(std::runtime_error("1801")), std::nullopt);
    EXPECT_EQ(win_error_code(std::make_exception_ptr(WinError(53, "net"))), 53);
    EXPECT_EQ(win_error_code(std::make_exception_ptr(std::logic_error("x"))), std::nullopt);
    // An exception pointer may hold something that is no std::exception, or nothing at all; both
    // must give no code instead of letting an exception escape.
    EXPECT_EQ(win_error_code(std::make_exception_ptr(42)), std::nullopt);
    EXPECT_EQ(win_error_code(std::exception_ptr()), std::nullopt);
}

TEST_F(WinspoolTest, ListsPrintersOrEmptyWithWarning)
{
    EXPECT_EQ(io.list_printers(), (Strings{PRINTER, "\\\\caisse2\\Tickets"}));
    EXPECT_TRUE(log.lines().empty());

    printers.set_enum_failure(1722);
    ASSERT_TRUE(printers.write());
    EXPECT_TRUE(io.list_printers().empty());
    const auto warnings = log.messages(warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("[SPOOL] EnumPrinters failed: (1722, ")) << warnings[0];
}

TEST_F(WinspoolTest, SendRawWritesOneJobAndLogsIt)
{
    // The explicit length 11 keeps the final NUL byte, which a plain C string constructor would
    // drop.
    const std::string bytes("\x1b@Merci\n\x1dV\x00", 11);
    io.send_raw(PRINTER, bytes);

    const auto jobs = printers.raw_jobs(PRINTER);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].data, bytes);
    EXPECT_EQ(jobs[0].document, "Brevlin");
    EXPECT_EQ(jobs[0].datatype, "RAW");
    EXPECT_EQ(jobs[0].pages, 1);
    EXPECT_TRUE(jobs[0].completed);
    EXPECT_EQ(log.messages(info), (Strings{"[SPOOL] RAW sent to EPSON TM-T20III (11 bytes)"}));

    // The sent job is queued with status 0: not stuck until the spooler says so.
    EXPECT_EQ(io.get_status(PRINTER), (SpoolerStatus{0, 0, 1, 0}));
    // Puts the same job id back with the error bit set, so the status now counts it as stuck and
    // the purge can delete it, leaving an empty queue.
    set_jobs({{jobs[0].job_id, WIN_JOB_STATUS_ERROR, "Brevlin"}});
    EXPECT_EQ(io.get_status(PRINTER).stuck_jobs, 1u);
    EXPECT_EQ(io.purge_stuck_jobs(PRINTER), 1);
    EXPECT_EQ(io.get_status(PRINTER).jobs, 0u);
}

TEST_F(WinspoolTest, SendRawToUnknownPrinterFailsWithAConfigurationCode)
{
    try {
        io.send_raw("Nope", "abc", "Test");
        FAIL() << "send_raw did not fail";
    } catch (const std::exception& error) {
        const auto code = win_error_code(error);
        // Must be an ASSERT: it leaves the test when there is no code, before the next line
        // dereferences the optional.
        ASSERT_EQ(code, platform::WIN_ERROR_INVALID_PRINTER_NAME);
        EXPECT_TRUE(CONFIG_WIN_ERRORS.contains(*code));
    }
    EXPECT_TRUE(log.messages(info).empty());
}

TEST_F(WinspoolTest, SendRawFailingStepClosesThePrinterAndPropagates)
{
    for (const std::string step : {"start_doc", "start_page", "write", "end_page", "end_doc"}) {
        SCOPED_TRACE(step);
        set_failures({{step, 5}});
        try {
            io.send_raw(PRINTER, "abc");
            // ADD_FAILURE records the problem without returning, so the remaining steps are still
            // tried.
            ADD_FAILURE() << "send_raw did not fail";
        } catch (const WinError& error) {
            EXPECT_EQ(error.code(), 5);
        }
        // Checked after each step, because TearDown would only see the state after the last one.
        EXPECT_EQ(printers.open_handles(PRINTER), 0);
    }
    EXPECT_TRUE(log.messages(info).empty());
    set_failures({});
    // None of the five failed sends may leave a job in the queue.
    EXPECT_EQ(io.get_status(PRINTER).jobs, 0u);
}

TEST_F(WinspoolTest, StatusOfUnknownPrinterIsZeroWithDebugLine)
{
    EXPECT_EQ(io.get_status("Nope"), SpoolerStatus{});
    const auto lines = log.messages(debug);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[SPOOL] get_status(Nope) failed: (1801, ")) << lines[0];
}

TEST_F(WinspoolTest, StatusReadsBitsAndCountsStuckJobsAmongTheFirstTwenty)
{
    auto& printer = printers.printer(PRINTER);
    printer.status = WIN_PRINTER_STATUS_PAPER_OUT | WIN_PRINTER_STATUS_PAUSED;
    printer.attributes = ATTRIBUTE_WORK_OFFLINE;
    set_jobs({{1, WIN_JOB_STATUS_ERROR}, {2, WIN_JOB_STATUS_PAUSED}, {3, WIN_JOB_STATUS_BLOCKED_DEVQ}, {4, 0}});
    // 0x11 is paper out (0x10) plus paused (0x1), reported unmasked. Four jobs are queued, but
    // only 1 and 3 are stuck, since a pause is no stuck state.
    EXPECT_EQ(io.get_status(PRINTER), (SpoolerStatus{0x11, 0x400, 4, 2}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(WinspoolTest, StatusKeepsWhatWasReadBeforeAFailure)
{
    printers.printer(PRINTER).status = WIN_PRINTER_STATUS_OFFLINE;
    set_jobs({{1, WIN_JOB_STATUS_ERROR}});
    set_failures({{"enum_jobs", 5}});
    // The job count is 1 although the enumeration failed, so it does not come from the enumerated
    // list. The stuck count does, and stays 0 despite the job's error bit.
    EXPECT_EQ(io.get_status(PRINTER), (SpoolerStatus {WIN_PRINTER_STATUS_OFFLINE, 0, 1, 0}));
    const auto lines = log.messages(debug);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[SPOOL] get_status(EPSON TM-T20III) failed: (5, ")) << lines[0];
}

TEST_F(WinspoolTest, OnlyTheTwentyFifthOfThirtyJobsStuck)
{
    set_jobs(queue_of(30, {{25, WIN_JOB_STATUS_ERROR}}));
    // Job 25 lies past the twenty jobs examined for the status, so the stuck count is 0 while the
    // total still says 30. The purge looks further and finds it.
    EXPECT_EQ(io.get_status(PRINTER), (SpoolerStatus{0, 0, 30, 0}));

    EXPECT_EQ(io.purge_stuck_jobs(PRINTER), 1);
    EXPECT_EQ(printers.deleted_jobs(PRINTER), (std::vector<std::uint32_t>{25}));
    EXPECT_EQ(log.messages(info), (Strings{"[SPOOL] Purged 1 stuck job(s) on EPSON TM-T20III"}));
    EXPECT_EQ(io.get_status(PRINTER).jobs, 29u);
}

TEST_F(WinspoolTest, PurgeLooksAtTheFirstFiftyJobsOnly)
{
    // Jobs 50 and 51 sit on either side of the limit: the 50th is still deleted, the 51st stays
    // although it is stuck.
    set_jobs(queue_of(60, {{2, WIN_JOB_STATUS_BLOCKED_DEVQ}, {50, WIN_JOB_STATUS_ERROR}, {51, WIN_JOB_STATUS_ERROR}}));
    EXPECT_EQ(io.purge_stuck_jobs(PRINTER), 2);
    EXPECT_EQ(printers.deleted_jobs(PRINTER), (std::vector<std::uint32_t>{2, 50}));
}

TEST_F(WinspoolTest, PausedJobIsNeitherStuckNorDeleted)
{
    set_jobs({{1, WIN_JOB_STATUS_PAUSED}});
    EXPECT_EQ(io.get_status(PRINTER).stuck_jobs, 0u);
    EXPECT_EQ(io.purge_stuck_jobs(PRINTER), 0);
    EXPECT_TRUE(printers.deleted_jobs(PRINTER).empty());
    // A purge that deletes nothing writes no "Purged" line.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(WinspoolTest, PurgeGoesOnAfterAFailedDeletion)
{
    set_jobs({{1, WIN_JOB_STATUS_ERROR}, {2, WIN_JOB_STATUS_BLOCKED_DEVQ}});
    // The key names one job id, so only the deletion of job 1 fails. The returned count covers
    // successful deletions only, hence 1 of 2.
    set_failures({{"delete_job:1", 5}});
    EXPECT_EQ(io.purge_stuck_jobs(PRINTER), 1);
    EXPECT_EQ(printers.deleted_jobs(PRINTER), (std::vector<std::uint32_t>{2}));
    const auto lines = log.messages(debug);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[SPOOL] delete job 1 failed: (5, ")) << lines[0];
    EXPECT_EQ(log.messages(info), (Strings{"[SPOOL] Purged 1 stuck job(s) on EPSON TM-T20III"}));
    EXPECT_TRUE(log.messages(warn).empty());
}

TEST_F(WinspoolTest, PurgeFailuresOutsideADeletionWarnAndKeepTheCount)
{
    struct Case {
        std::string printer;
        std::map<std::string, int> failures;
        std::string warning_start;
    };
    const std::vector<Case> cases = {
        {"Nope", {}, "[SPOOL] purge_stuck_jobs(Nope) failed: (1801, "},
        {PRINTER, {{"open", 5}}, "[SPOOL] purge_stuck_jobs(EPSON TM-T20III) failed: (5, "},
        {PRINTER, {{"info2", 1722}}, "[SPOOL] purge_stuck_jobs(EPSON TM-T20III) failed: (1722, "},
        {PRINTER, {{"enum_jobs", 53}}, "[SPOOL] purge_stuck_jobs(EPSON TM-T20III) failed: (53, "},
    };
    // With a stuck job waiting, a result of 0 on PRINTER comes from the injected failure and not
    // from an empty queue.
    set_jobs({{1, WIN_JOB_STATUS_ERROR}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning_start);
        // A new capture per case, so the single expected warning belongs to this case alone.
        LogCapture case_log;
        set_failures(c.failures);
        EXPECT_EQ(io.purge_stuck_jobs(c.printer), 0);
        const auto warnings = case_log.messages(warn);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with(c.warning_start)) << warnings[0];
        EXPECT_TRUE(case_log.messages(info).empty());
    }
    EXPECT_TRUE(printers.deleted_jobs(PRINTER).empty());
}

TEST_F(WinspoolTest, PaperWidthIsTheDriverHorzSize)
{
    printers.printer(PRINTER).caps.horzsize = 72;
    ASSERT_TRUE(printers.write());
    EXPECT_EQ(io.get_paper_width_mm(PRINTER), 72);
    // The worker deleted its device context before the answer was read.
    const auto sessions = printers.dc_sessions(PRINTER);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].created_by, "create_printer_dc");
    EXPECT_TRUE(sessions[0].deleted);
}

TEST_F(WinspoolTest, PaperWidthIsNothingWithoutAPositiveAnswer)
{
    struct Case {
        std::string printer;
        int horzsize;
        std::map<std::string, int> failures;
    };
    // The first two cases get an answer that is no usable width. The failure cases keep a valid
    // 80, so their empty result can only come from the failure.
    const std::vector<Case> cases = {
        {PRINTER, 0, {}},
        {PRINTER, -58, {}},
        {PRINTER, 80, {{"create_printer_dc", 1801}}},
        {PRINTER, 80, {{"device_caps:4", 5}}},
        {"Nope", 80, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer + " " + std::to_string(c.horzsize));
        printers.printer(PRINTER).caps.horzsize = c.horzsize;
        set_failures(c.failures);
        EXPECT_EQ(io.get_paper_width_mm(c.printer), std::nullopt);
    }
    // A failing driver is silent.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(WinspoolTest, PaperWidthGivesUpAfterTheTimeout)
{
    printers.printer(PRINTER).caps.horzsize = 80;
    // The driver takes 2 s and the caller waits 0.2 s. The upper bound of 1.5 s below proves that
    // the call returns without waiting for the driver; the lower bound of 0.19 s leaves a little
    // room for timer rounding.
    printers.printer(PRINTER).paper_width_delay_s = 2.0;
    ASSERT_TRUE(printers.write());

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(io.get_paper_width_mm(PRINTER, 0.2), std::nullopt);
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited.count(), 0.19);
    EXPECT_LT(waited.count(), 1.5);
    EXPECT_EQ(log.messages(warn), (Strings{"[SPOOL] paper width query timed out for EPSON TM-T20III"}));
}

} // namespace
} // namespace velmora::ticket_printer
