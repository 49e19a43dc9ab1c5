// The folder spooler and its printer device contexts: printers and queues from the desk, RAW jobs and driver
// jobs recorded under the spool folder, failures injected per call.

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/desk/desk_printer_dc.h"
#include "platform/desk/desk_spooler.h"
#include "platform/qt/printer_dc_image.h"
#include "platform/win_error.h"
#include "support/sim_desk.h"
#include "support/sim_printers.h"

namespace velmora::platform {
namespace spooler_test {

using velmora::testing::SimDesk;
using testing::SimPrinter;
using velmora::testing::SimPrinters;

const std::string RECEIPT = "EPSON TM-T20III";
const std::string SHARED = "\\\\caisse2\\Tickets";

int win_code_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const WinError& error) {
        return error.code();
    }
    return 0;
}

class SpoolerTest : public ::testing::Test {
protected:
    SpoolerTest()
    {
        printers.add({.name = RECEIPT, .status = 0x80, .attributes = 0x400, .jobs = {{7, 2, "old ticket"}}});
        printers.add({.name = SHARED});
        printers.set_default(RECEIPT);
        EXPECT_TRUE(printers.write());
    }

    void TearDown() override
    {
        EXPECT_EQ(printers.open_handles(RECEIPT), 0);
        EXPECT_EQ(printers.open_handles(SHARED), 0);
    }

    // Sends one RAW job the way the spooler access does.
    void print_raw(const std::string& name, const std::string& bytes, const std::string& document = "Brevlin")
    {
        const auto handle = spooler.open_printer(name);
        handle->start_doc(document, "RAW");
        handle->start_page();
        handle->write(bytes);
        handle->end_page();
        handle->end_doc();
    }

    SimDesk desk;
    SimPrinters printers{desk};
    std::shared_ptr<const DeskSource> source =
        std::make_shared<const DeskSource>([file = desk.file()] { return std::optional(file); });
    DeskSpooler spooler{source};
    DeskPrinterDevices devices{source};
};

TEST_F(SpoolerTest, ListsPrintersInDeskOrderWithDefaultAndInjectedEnumFailure)
{
    EXPECT_EQ(spooler.enum_printers(), (std::vector<std::string>{RECEIPT, SHARED}));
    EXPECT_EQ(spooler.default_printer(), RECEIPT);

    printers.set_enum_failure(1722);
    printers.set_default(std::nullopt);
    ASSERT_TRUE(printers.write());
    EXPECT_EQ(win_code_of([&] { spooler.enum_printers(); }), 1722);
    EXPECT_EQ(spooler.default_printer(), std::nullopt);
}

TEST_F(SpoolerTest, UnknownPrinterFailsOpenAndCreateDcWithInvalidPrinterName)
{
    EXPECT_EQ(win_code_of([&] { spooler.open_printer("Nope"); }), WIN_ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(win_code_of([&] { devices.create_printer_dc("Nope"); }), WIN_ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(win_code_of([&] { devices.create_dc("Nope", DevMode {}); }), WIN_ERROR_INVALID_PRINTER_NAME);
    EXPECT_TRUE(printers.events("Nope").empty());
}

TEST_F(SpoolerTest, PrinterInfoComesFromTheDesk)
{
    const auto handle = spooler.open_printer("epson tm-t20iii"); // names compare without case
    const PrinterInfo2 info = handle->info2();
    EXPECT_EQ(info.status, 0x80u);
    EXPECT_EQ(info.attributes, 0x400u);
    EXPECT_EQ(info.jobs, 1u);
    ASSERT_TRUE(info.devmode.has_value());
    EXPECT_EQ(info.devmode->paper_size, 256);

    printers.printer(SHARED).devmode.reset();
    ASSERT_TRUE(printers.write());
    EXPECT_FALSE(spooler.open_printer(SHARED)->info2().devmode.has_value());
}

TEST_F(SpoolerTest, RawJobIsRecordedAndQueuedWithStatusZero)
{
    const std::string bytes("\x1b@Bonjour\n\x1dV\x00", 13);
    print_raw(SHARED, bytes, "Ticket 12");

    const auto jobs = printers.raw_jobs(SHARED);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].data, bytes);
    EXPECT_EQ(jobs[0].document, "Ticket 12");
    EXPECT_EQ(jobs[0].datatype, "RAW");
    EXPECT_EQ(jobs[0].pages, 1);
    EXPECT_TRUE(jobs[0].completed);
    // The connection's name holds separators; its folder does not.
    EXPECT_EQ(printer_spool_folder(printers.spool_root(), SHARED).parent_path(), printers.spool_root());

    const auto handle = spooler.open_printer(SHARED);
    EXPECT_EQ(handle->info2().jobs, 1u);
    const auto queue = handle->enum_jobs(0, 20);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].job_id, RAW_JOB_ID_BASE + 1);
    EXPECT_EQ(queue[0].status, 0u);
    EXPECT_EQ(queue[0].document, "Ticket 12");
}

TEST_F(SpoolerTest, DeskSetsStatusOfRecordedJobAndDeletionLeavesQueue)
{
    print_raw(RECEIPT, "a");
    print_raw(RECEIPT, "b");
    const std::uint32_t second = RAW_JOB_ID_BASE + 2;
    printers.printer(RECEIPT).jobs.push_back({second, 0x200, "b"});
    ASSERT_TRUE(printers.write());

    const auto handle = spooler.open_printer(RECEIPT);
    auto queue = handle->enum_jobs(0, 50);
    ASSERT_EQ(queue.size(), 3u); // desk job 7, then the desk's entry for job 1002, then job 1001
    EXPECT_EQ(queue[1].job_id, second);
    EXPECT_EQ(queue[1].status, 0x200u);
    EXPECT_EQ(handle->enum_jobs(1, 1).size(), 1u);
    EXPECT_TRUE(handle->enum_jobs(3, 5).empty());

    handle->delete_job(7);
    handle->delete_job(second);
    EXPECT_EQ(win_code_of([&] { handle->delete_job(7); }), WIN_ERROR_INVALID_PARAMETER);
    queue = handle->enum_jobs(0, 50);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].job_id, RAW_JOB_ID_BASE + 1);
    EXPECT_EQ(printers.deleted_jobs(RECEIPT), (std::vector<std::uint32_t>{7, second}));
}

TEST_F(SpoolerTest, ConcurrentJobsGetDistinctRecords)
{
    constexpr int THREADS = 4;
    constexpr int JOBS_EACH = 5;
    {
        std::vector<std::jthread> senders;
        for (int t = 0; t < THREADS; ++t) {
            senders.emplace_back([this, t] {
                for (int j = 0; j < JOBS_EACH; ++j) {
                    print_raw(RECEIPT, std::to_string(t) + "/" + std::to_string(j));
                }
            });
        }
    }
    std::set<std::string> payloads;
    std::set<std::uint32_t> ids;
    for (const auto& job : printers.raw_jobs(RECEIPT)) {
        EXPECT_TRUE(job.completed);
        payloads.insert(job.data);
        ids.insert(job.job_id);
    }
    EXPECT_EQ(payloads.size(), static_cast<std::size_t>(THREADS * JOBS_EACH));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(THREADS * JOBS_EACH));
    EXPECT_EQ(spooler.open_printer(RECEIPT)->info2().jobs, 1u + THREADS * JOBS_EACH);
}

TEST_F(SpoolerTest, InjectedFailuresThrowTheirCodeAndLeaveNoQueuedJob)
{
    struct Case {
        std::string call;
        int code;
    };
    const std::vector<Case> cases = {{"open", 5}, {"start_doc", 1722}, {"start_page", 5}, {"write", 5},
        {"end_page", 6}, {"end_doc", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        printers.printer(SHARED).fail = {{c.call, c.code}};
        ASSERT_TRUE(printers.write());
        EXPECT_EQ(win_code_of([&] { print_raw(SHARED, "xyz"); }), c.code);
        EXPECT_EQ(printers.open_handles(SHARED), 0);
    }
    printers.printer(SHARED).fail.clear();
    ASSERT_TRUE(printers.write());
    EXPECT_EQ(spooler.open_printer(SHARED)->info2().jobs, 0u);
}

TEST_F(SpoolerTest, FailuresAreReadAgainWhileHandleIsOpen)
{
    const auto handle = spooler.open_printer(RECEIPT);
    printers.printer(RECEIPT).fail = {{"info2", 5}, {"enum_jobs", 53}, {"delete_job:7", 5}};
    ASSERT_TRUE(printers.write());
    EXPECT_EQ(win_code_of([&] { handle->info2(); }), 5);
    EXPECT_EQ(win_code_of([&] { handle->enum_jobs(0, 1); }), 53);
    EXPECT_EQ(win_code_of([&] { handle->delete_job(7); }), 5);
    EXPECT_TRUE(printers.deleted_jobs(RECEIPT).empty());
}

TEST_F(SpoolerTest, DeviceCapsComeFromTheDesk)
{
    printers.printer(RECEIPT).caps = {.dpi_x = 180, .dpi_y = 360, .horzres = 512, .horzsize = 72,
        .physical_offset_x = 12, .physical_offset_y = 3, .physical_width = 640};
    ASSERT_TRUE(printers.write());
    const auto context = devices.create_printer_dc(RECEIPT);
    EXPECT_EQ(context->device_caps(WIN_LOGPIXELSX), 180);
    EXPECT_EQ(context->device_caps(WIN_LOGPIXELSY), 360);
    EXPECT_EQ(context->device_caps(WIN_HORZRES), 512);
    EXPECT_EQ(context->device_caps(WIN_HORZSIZE), 72);
    EXPECT_EQ(context->device_caps(WIN_PHYSICALOFFSETX), 12);
    EXPECT_EQ(context->device_caps(WIN_PHYSICALOFFSETY), 3);
    EXPECT_EQ(context->device_caps(WIN_PHYSICALWIDTH), 640);
    EXPECT_EQ(context->device_caps(117), 0);
}

TEST(SpoolEvents, ALineNestedTooDeeplyIsSkipped)
{
    const QTemporaryDir root;
    const auto folder = printer_spool_folder(root.path().toStdString(), "Ticket");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "events.jsonl", std::ios::binary)
        << "{\"event\": \"open\"}\n{\"event\": \"close\", \"x\": " << std::string(100, '[') << std::string(100, ']')
        << "}\n";

    const auto events = read_spool_events(root.path().toStdString(), "Ticket");
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].event, "open");
}

TEST_F(SpoolerTest, DriverJobRecordsItsCallsInOrder)
{
    QImage page(40, 10, QImage::Format_RGB888);
    page.fill(Qt::black);
    {
        const auto context = devices.create_dc(RECEIPT, DevMode {0, 1251, WIN_DM_PAPERSIZE});
        context->start_doc("Brevlin");
        context->start_page();
        draw_image(*context, page, QRect(39, 0, 40, 10));
        EXPECT_EQ(context->escape(WIN_PASSTHROUGH, std::string("\x03\x00\x1d\x56\x00", 5)), 5);
        context->end_page();
        context->end_doc();
    }
    const auto sessions = printers.dc_sessions(RECEIPT);
    ASSERT_EQ(sessions.size(), 1u);
    const auto& session = sessions[0];
    EXPECT_EQ(session.created_by, "create_dc");
    ASSERT_TRUE(session.devmode.has_value());
    EXPECT_EQ(session.devmode->paper_length, 1251);
    EXPECT_EQ(session.devmode->fields, WIN_DM_PAPERSIZE);
    EXPECT_EQ(session.document(), "Brevlin");
    EXPECT_EQ(session.call_names(),
        (std::vector<std::string>{"start_doc", "start_page", "draw_image", "escape", "end_page", "end_doc"}));
    EXPECT_EQ(session.calls[2]["rect"], nlohmann::json({39, 0, 40, 10}));
    const QImage saved(QString::fromStdString(session.image_path(session.calls[2]).string()));
    EXPECT_EQ(saved.size(), page.size());
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(session.calls[3]["code"], WIN_PASSTHROUGH);
    EXPECT_EQ(session.calls[3]["hex"], "03001d5600");
    EXPECT_TRUE(session.deleted);
}

TEST_F(SpoolerTest, DriverFailuresAreInjectedAndRecorded)
{
    printers.printer(RECEIPT).fail = {{"escape", 87}, {"create_dc", 1801}, {"device_caps:8", 5}};
    ASSERT_TRUE(printers.write());
    EXPECT_EQ(win_code_of([&] { devices.create_dc(RECEIPT, DevMode{}); }), 1801);
    {
        const auto context = devices.create_printer_dc(RECEIPT);
        EXPECT_EQ(win_code_of([&] { context->device_caps(WIN_HORZRES); }), 5);
        EXPECT_EQ(context->device_caps(WIN_LOGPIXELSX), 203);
        EXPECT_EQ(win_code_of([&] { context->escape(WIN_PASSTHROUGH, "abc"); }), 87);
        const auto sessions = printers.dc_sessions(RECEIPT);
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_FALSE(sessions[0].deleted);
        EXPECT_EQ(sessions[0].calls.at(0)["error"], 87);
        EXPECT_EQ(sessions[0].document(), std::nullopt);
    }
    EXPECT_TRUE(printers.dc_sessions(RECEIPT).at(0).deleted);
}

} // namespace
} // namespace velmora::platform
