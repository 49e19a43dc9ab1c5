// Driver printing of ticket images: the page sized to the image, the offset, the cut through the driver and
// the failures, on recording fakes of the device contexts and the spooler, then once on the folder spooler.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "platform/desk/desk_printer_dc.h"
#include "platform/desk/desk_spooler.h"
#include "platform/qt/printer_dc_image.h"
#include "platform/win_error.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "support/sim_printers.h"
#include "ticket_printer/gdi.h"

namespace velmora::ticket_printer::gdi {
namespace gdi_print_test {

using platform::DevMode;
using platform::WinError;
using velmora::testing::LogCapture;

// Drives print_image with recording fakes, so a test can compare the whole sequence of device
// context and spooler calls with an expected list. Each fake appends to one shared Journal and
// takes its answers and failures from one Driver, which it holds by reference and which therefore
// has to outlive it. The expected path asks a default context for its capabilities, reads the
// printer's DEVMODE through the spooler, creates a second context with a page as long as the
// image, and runs the job on that one. Destructors write journal entries too, which makes the
// release of contexts and handles part of the tested order. The last test runs the same path on
// the folder spooler and reads the recorded sessions back.
const std::string PRINTER = "TM-T20";

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Plain char may be signed, so a byte of 0x80 or more could become a negative index into
        // digits without this cast. 0x1d gives digits[1] and digits[13], which is "1d".
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

// What the fakes saw, in order: "<context>.<call>" for device contexts, plain names for the spooler.
struct Journal {
    // Destructor entries such as "sized.DeleteDC" land here as well, so lifetimes can be checked
    // together with calls.
    std::vector<std::string> calls;
    // Filled before a configured CreateDC failure is thrown, so an entry means the context was
    // asked for, not that it was created.
    std::vector<DevMode> devmodes;
    // Runs parallel to targets: images[i] was drawn into targets[i].
    std::vector<QImage> images;
    std::vector<QRect> targets;
};

// How the fake driver answers.
struct Driver {
    // An index left out of the map is answered with 0, which is how a test simulates a driver that
    // reports nothing.
    std::map<int, int> caps
        = {{platform::WIN_LOGPIXELSX, 203}, {platform::WIN_LOGPIXELSY, 203}, {platform::WIN_HORZRES, 576}};
    // Names carry neither label nor arguments, so "Escape" fails on the default and the sized
    // context alike.
    std::set<std::string> failing_calls; // device context calls that throw WinError(5)
    // The non-zero starting values let a test tell fields that print_image replaces from bits that
    // it keeps. An empty optional stands for a printer without a DEVMODE.
    std::optional<DevMode> devmode = DevMode{.paper_size = 256, .paper_length = 2000, .fields = 0x100};
    std::optional<int> open_error;
    // Affects create_dc alone; create_printer_dc still succeeds, which leaves a default context to
    // fall back on.
    std::optional<int> create_dc_error;
    int escape_result = 0;
};

// Records each job call under its label, "default" or "sized", so the journal shows which of the
// two contexts did the work.
class FakeDc final : public platform::DeviceContext {
public:
    FakeDc(std::string label, std::shared_ptr<Journal> journal, const Driver& driver)
        : label_(std::move(label))
        , journal_(std::move(journal))
        , driver_(driver)
    {
    }
    // Runs during stack unwinding too, which is how the failure tests see that the context is
    // released when a job call throws.
    ~FakeDc() override { journal_->calls.push_back(label_ + ".DeleteDC"); }

    int device_caps(int index) override
    {
        const auto it = driver_.caps.find(index);
        return it == driver_.caps.end() ? 0 : it->second;
    }
    void start_doc(const std::string& doc_name) override { call("StartDoc", " " + doc_name); }
    void start_page() override { call("StartPage"); }
    void draw_image(const platform::RgbPixels& rgb, const platform::DeviceRect& target) override
    {
        // Comes before the two push_backs: a failing DrawImage throws here and leaves images and
        // targets at equal length.
        call("DrawImage");
        journal_->images.push_back(platform::rgb_image(rgb));
        journal_->targets.push_back(platform::qt_rect(target));
    }
    int escape(int code, std::string_view input) override
    {
        call("Escape", " " + std::to_string(code) + " " + hex(input));
        return driver_.escape_result;
    }
    void end_page() override { call("EndPage"); }
    void end_doc() override { call("EndDoc"); }

private:
    void call(const std::string& name, const std::string& detail = {})
    {
        // The entry is written before the failure is thrown, so a failing call is still the last
        // one seen ahead of DeleteDC.
        journal_->calls.push_back(label_ + "." + name + detail);
        if (driver_.failing_calls.contains(name)) {
            // The text is built from the bare call name; a failing Escape yields code 5 and
            // "Escape failed", which the log expectation for the cut repeats.
            throw WinError(platform::WIN_ERROR_ACCESS_DENIED, name + " failed");
        }
    }

    std::string label_;
    // Shared ownership keeps the journal alive for the entry that the destructor writes.
    std::shared_ptr<Journal> journal_;
    const Driver& driver_;
};

class FakeDevices final : public platform::PrinterDevices {
public:
    FakeDevices(std::shared_ptr<Journal> journal, const Driver& driver)
        : journal_(std::move(journal))
        , driver_(driver)
    {
    }

    std::unique_ptr<platform::DeviceContext> create_printer_dc(const std::string& printer_name) override
    {
        journal_->calls.push_back("CreatePrinterDC " + printer_name);
        // PRINTER is the one name the fake knows. Any other name fails after its call was
        // journalled, so the attempt itself stays visible.
        if (printer_name != PRINTER) {
            throw WinError(platform::WIN_ERROR_INVALID_PRINTER_NAME, "CreatePrinterDC");
        }
        return std::make_unique<FakeDc>("default", journal_, driver_);
    }
    std::unique_ptr<platform::DeviceContext> create_dc(const std::string& printer_name, const DevMode& devmode) override
    {
        journal_->calls.push_back("CreateDC " + printer_name);
        // Stored ahead of the error check, so the requested page can be inspected even when
        // creation fails.
        journal_->devmodes.push_back(devmode);
        if (driver_.create_dc_error) {
            throw WinError(*driver_.create_dc_error, "CreateDC");
        }
        return std::make_unique<FakeDc>("sized", journal_, driver_);
    }

private:
    std::shared_ptr<Journal> journal_;
    const Driver& driver_;
};

// Supports reading the DEVMODE and nothing else; the job and raw writing calls throw, because
// driver printing has to go through a device context.
class FakePrinterHandle final : public platform::PrinterHandle {
public:
    FakePrinterHandle(std::shared_ptr<Journal> journal, const Driver& driver)
        : journal_(std::move(journal))
        , driver_(driver)
    {
    }
    // Marks when the handle is released, which the full call list expects to happen before
    // CreateDC.
    ~FakePrinterHandle() override { journal_->calls.push_back("ClosePrinter"); }

    platform::PrinterInfo2 info2() override
    {
        journal_->calls.push_back("GetPrinter 2");
        return platform::PrinterInfo2{.devmode = driver_.devmode};
    }
    std::vector<platform::JobInfo1> enum_jobs(std::uint32_t, std::uint32_t) override { throw unused(); }
    void delete_job(std::uint32_t) override { throw unused(); }
    void start_doc(const std::string&, const std::string&) override { throw unused(); }
    void start_page() override { throw unused(); }
    void write(std::string_view) override { throw unused(); }
    void end_page() override { throw unused(); }
    void end_doc() override { throw unused(); }

private:
    // A std::logic_error is not a WinError, so an unexpected spooler call can't satisfy the tests
    // that wait for a WinError.
    static std::logic_error unused() { return std::logic_error("not used by the driver printing"); }

    std::shared_ptr<Journal> journal_;
    const Driver& driver_;
};

class FakeSpooler final : public platform::Spooler {
public:
    FakeSpooler(std::shared_ptr<Journal> journal, const Driver& driver)
        : journal_(std::move(journal))
        , driver_(driver)
    {
    }

    std::vector<std::string> enum_printers() override { return {PRINTER}; }
    std::optional<std::string> default_printer() override { return PRINTER; }
    std::unique_ptr<platform::PrinterHandle> open_printer(const std::string& name) override
    {
        // Journalled before the error, so a failed open leaves "OpenPrinter" without a matching
        // "ClosePrinter".
        journal_->calls.push_back("OpenPrinter " + name);
        if (driver_.open_error) {
            throw WinError(*driver_.open_error, "OpenPrinter");
        }
        return std::make_unique<FakePrinterHandle>(journal_, driver_);
    }

private:
    std::shared_ptr<Journal> journal_;
    const Driver& driver_;
};

// A grey ticket image: white with a black 10 x 10 square in the top-left corner.
QImage ticket_image(int width, int height)
{
    // Both sides are expected to be at least 10, since the loops below paint the square without
    // checking bounds. The grey format also lets a test see the conversion to RGB before drawing.
    QImage img(width, height, QImage::Format_Grayscale8);
    img.fill(QColor(255, 255, 255));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            img.setPixelColor(x, y, QColor(0, 0, 0));
        }
    }
    return img;
}

class GdiPrint : public ::testing::Test {
protected:
    // Both fakes share the fixture's journal and driver, so spooler and context calls interleave
    // in one list. Changes a test makes to driver count even after this call, because the fakes
    // keep a reference.
    GdiDevices devices() const
    {
        return GdiDevices{.spooler = std::make_shared<FakeSpooler>(journal, driver),
                          .devices = std::make_shared<FakeDevices>(journal, driver)};
    }

    std::vector<std::string> debug_lines(std::string_view prefix) const
    {
        return log.messages_starting(spdlog::level::debug, prefix);
    }

    Driver driver;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    LogCapture log;
};

// ---- sizes and positions ----------------------------------------------------------------------------------

TEST(GdiPrintGeometry, FittedSize)
{
    // The height follows the width ratio and is cut to whole pixels: 1000 * 832 / 576 = 1444.4
    // gives 1444.
    EXPECT_EQ(fitted_size(QSize(576, 1000), 832), QSize(832, 1444));
    EXPECT_EQ(fitted_size(QSize(576, 1000), 576), QSize(576, 1000));
    // A printable width of 0 means the driver gave no answer, and the image keeps its size.
    EXPECT_EQ(fitted_size(QSize(576, 1000), 0), QSize(576, 1000));
    EXPECT_EQ(fitted_size(QSize(576, 1000), 384), QSize(384, 666));
    // 1 * 288 / 576 is 0.5 and would truncate to 0; the height is held at one pixel at least.
    EXPECT_EQ(fitted_size(QSize(576, 1), 288), QSize(288, 1));
}

TEST(GdiPrintGeometry, PageLengthAndOffset)
{
    // 1000 * 254 / 203 = 1251.2 tenths of a millimetre, truncated to 1251.
    EXPECT_EQ(page_length_tenths_mm(1000, 203), 1251);
    // One pixel would come to 1 tenth of a millimetre; the result is held at a minimum of 10.
    EXPECT_EQ(page_length_tenths_mm(1, 203), 10);
    // A resolution of 0 is calculated as 1 dpi, which avoids the division by zero: 1000 * 254 =
    // 254000.
    EXPECT_EQ(page_length_tenths_mm(1000, 0), 254000);
    EXPECT_EQ(left_offset_px(5.0, 203), 39);
    // -3.0 * 203 / 25.4 = -23.98 becomes -23, so negative offsets are truncated towards zero, not
    // rounded down.
    EXPECT_EQ(left_offset_px(-3.0, 203), -23);
    EXPECT_EQ(left_offset_px(0.0, 203), 0);
    EXPECT_EQ(left_offset_px(5.0, 300), 59);
}

TEST(GdiPrintGeometry, CutBytes)
{
    // The job tests below spell out this payload and the document name literally, so a change to
    // either constant shows up here first.
    EXPECT_EQ(hex(PASSTHROUGH_CUT), "03001d5600");
    EXPECT_EQ(GDI_DOC_NAME, "Brevlin");
}

// ---- the job ----------------------------------------------------------------------------------------------

TEST_F(GdiPrint, ScalesToThePrintableWidthAndSizesThePage)
{
    // Wider than the 576-pixel image, so the ticket has to be enlarged to 832 x 1444.
    driver.caps[platform::WIN_HORZRES] = 832;
    print_image(devices(), PRINTER, ticket_image(576, 1000), 5.0);

    // The order matters in two places: the printer handle is closed before CreateDC, and the
    // default context is deleted only once the sized one exists, so it is still at hand if
    // CreateDC fails.
    EXPECT_EQ(journal->calls,
              (std::vector<std::string>{"CreatePrinterDC " + PRINTER, "OpenPrinter " + PRINTER, "GetPrinter 2",
                                        "ClosePrinter", "CreateDC " + PRINTER, "default.DeleteDC",
                                        "sized.StartDoc Brevlin", "sized.StartPage", "sized.DrawImage",
                                        "sized.Escape 19 03001d5600", "sized.EndPage", "sized.EndDoc",
                                        "sized.DeleteDC"}));
    ASSERT_EQ(journal->devmodes.size(), 1u);
    EXPECT_EQ(journal->devmodes[0].paper_size, 0);
    // 1444 * 254 / 203 gives 1806, in place of the 2000 that the fake DEVMODE started with.
    EXPECT_EQ(journal->devmodes[0].paper_length, page_length_tenths_mm(1444, 203));
    // The paper size bit is added to the bits the driver had already set; 0x100 has to survive.
    EXPECT_EQ(journal->devmodes[0].fields, 0x100u | platform::WIN_DM_PAPERSIZE);

    ASSERT_EQ(journal->images.size(), 1u);
    const QImage& drawn = journal->images[0];
    EXPECT_EQ(drawn.format(), QImage::Format_RGB888);
    EXPECT_EQ(drawn.size(), QSize(832, 1444));
    // Opposite corners are checked, so an image flipped or rotated on its way to the driver would
    // fail.
    EXPECT_EQ(drawn.pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(drawn.pixelColor(831, 1443), QColor(255, 255, 255));
    // The 5 mm offset moves the left edge to 39 and leaves the size of the target alone.
    EXPECT_EQ(journal->targets[0], QRect(39, 0, 832, 1444));
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"[GDI] image ticket sent to " + PRINTER + " (832x1444 px)"}));
}

TEST_F(GdiPrint, ZeroAnswersFromTheDriver)
{
    driver.caps = {}; // 0 for every capability: 203 dpi, no scaling
    print_image(devices(), PRINTER, ticket_image(576, 1000), -3.0);
    ASSERT_EQ(journal->devmodes.size(), 1u);
    EXPECT_EQ(journal->devmodes[0].paper_length, 1251);
    ASSERT_EQ(journal->images.size(), 1u);
    EXPECT_EQ(journal->images[0].size(), QSize(576, 1000));
    // With the assumed 203 dpi, -3 mm becomes -23, and the negative position is passed on without
    // clamping.
    EXPECT_EQ(journal->targets[0], QRect(-23, 0, 576, 1000));
}

TEST_F(GdiPrint, PageLengthFailuresKeepTheDefaultPaper)
{
    struct Case {
        const char* name;
        bool no_devmode;
        std::optional<int> open_error;
        std::optional<int> create_dc_error;
        // A printer without a DEVMODE is an ordinary case and logs nothing; a failed call logs one
        // line.
        std::size_t debug_lines;
    };
    const Case cases[] = {
        {"no DEVMODE", true, std::nullopt, std::nullopt, 0},
        {"open fails", false, platform::WIN_ERROR_ACCESS_DENIED, std::nullopt, 1},
        {"CreateDC fails", false, std::nullopt, platform::WIN_ERROR_INVALID_PARAMETER, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Driver, journal and log are fresh for each case, so no entry carries over. The driver is
        // declared before the fakes that refer to it.
        Driver case_driver;
        if (c.no_devmode) {
            case_driver.devmode.reset();
        }
        case_driver.open_error = c.open_error;
        case_driver.create_dc_error = c.create_dc_error;
        auto case_journal = std::make_shared<Journal>();
        const LogCapture case_log;
        const GdiDevices gdi{.spooler = std::make_shared<FakeSpooler>(case_journal, case_driver),
                             .devices = std::make_shared<FakeDevices>(case_journal, case_driver)};

        print_image(gdi, PRINTER, ticket_image(576, 100));

        const auto& calls = case_journal->calls;
        ASSERT_GE(calls.size(), 7u);
        // Only the tail is compared, since the calls before it differ with the point of failure.
        // All seven must belong to the default context.
        EXPECT_EQ(std::vector<std::string>(calls.end() - 7, calls.end()),
                  (std::vector<std::string>{"default.StartDoc Brevlin", "default.StartPage", "default.DrawImage",
                                            "default.Escape 19 03001d5600", "default.EndPage", "default.EndDoc",
                                            "default.DeleteDC"}));
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "sized.StartDoc Brevlin"), 0);
        // A failed open never produced a handle to close; in the other cases the handle is closed
        // exactly once.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "ClosePrinter"), c.open_error ? 0 : 1);
        const auto failures = case_log.messages_starting(spdlog::level::debug, "[GDI] DEVMODE height failed: ");
        ASSERT_EQ(failures.size(), c.debug_lines);
        if (!failures.empty()) {
            const int code = c.open_error ? *c.open_error : *c.create_dc_error;
            // The comma in the pattern ends the number, so code 5 can't match a longer code such
            // as 50.
            EXPECT_NE(failures[0].find("(" + std::to_string(code) + ", "), std::string::npos) << failures[0];
        }
    }
}

TEST_F(GdiPrint, FailingEscapeDoesNotStopTheJob)
{
    driver.failing_calls = {"Escape"};
    EXPECT_NO_THROW(print_image(devices(), PRINTER, ticket_image(576, 100)));
    const auto& calls = journal->calls;
    // The page and the document are still closed on the sized context after the cut has failed.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"sized.EndPage", "sized.EndDoc", "sized.DeleteDC"}));
    EXPECT_EQ(debug_lines("[GDI] PASSTHROUGH cut: "),
              (std::vector<std::string>{"[GDI] PASSTHROUGH cut: (5, Escape failed)"}));
}

TEST_F(GdiPrint, EscapeAnswerIsIgnored)
{
    // A negative answer comes back as a plain return value, without an exception, and must leave
    // no trace in the log.
    driver.escape_result = -1;
    EXPECT_NO_THROW(print_image(devices(), PRINTER, ticket_image(576, 100)));
    EXPECT_TRUE(debug_lines("[GDI] PASSTHROUGH cut").empty());
    EXPECT_EQ(journal->calls.at(journal->calls.size() - 2), "sized.EndDoc");
}

TEST_F(GdiPrint, UnknownPrinterStartsNoJob)
{
    try {
        print_image(devices(), "Inconnue", ticket_image(576, 100));
        FAIL() << "no error";
    } catch (const WinError& error) {
        EXPECT_EQ(error.code(), platform::WIN_ERROR_INVALID_PRINTER_NAME);
    }
    // The list ends after the first call: neither the spooler nor a sized context is touched for
    // an unknown name.
    EXPECT_EQ(journal->calls, (std::vector<std::string>{"CreatePrinterDC Inconnue"}));
    EXPECT_TRUE(log.messages(spdlog::level::info).empty());
}

TEST_F(GdiPrint, FailingJobCallsDeleteTheContextThenRaise)
{
    struct Case {
        const char* failing;
        // The last journal entries expected. After a failed job call nothing but the deletion
        // follows; no EndPage or EndDoc is attempted.
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {"StartDoc", {"sized.StartDoc Brevlin", "sized.DeleteDC"}},
        {"StartPage", {"sized.StartPage", "sized.DeleteDC"}},
        {"DrawImage", {"sized.DrawImage", "sized.DeleteDC"}},
        {"EndDoc", {"sized.EndPage", "sized.EndDoc", "sized.DeleteDC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        Driver case_driver;
        case_driver.failing_calls = {c.failing};
        auto case_journal = std::make_shared<Journal>();
        const LogCapture case_log;
        const GdiDevices gdi{.spooler = std::make_shared<FakeSpooler>(case_journal, case_driver),
                             .devices = std::make_shared<FakeDevices>(case_journal, case_driver)};
        EXPECT_THROW(print_image(gdi, PRINTER, ticket_image(576, 100)), WinError);
        const auto& calls = case_journal->calls;
        ASSERT_GE(calls.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<long>(c.tail.size()), calls.end()), c.tail);
        // The "sent" line may appear only after the whole job has gone through, so even a late
        // EndDoc failure suppresses it.
        EXPECT_TRUE(case_log.messages(spdlog::level::info).empty());
    }
}

// ---- on the folder spooler --------------------------------------------------------------------------------

TEST(GdiPrintOnDesk, RenderedTicketReachesTheDriver)
{
    velmora::testing::SimDesk desk;
    velmora::testing::SimPrinters printers{desk};
    velmora::testing::SimPrinter printer{.name = "EPSON TM-T88"};
    // Narrower than the 576-pixel ticket, so this run covers shrinking, where the fake-based job
    // test covers enlarging.
    printer.caps.horzres = 512;
    printers.add(printer);
    ASSERT_TRUE(printers.write());
    const auto source = std::make_shared<const platform::DeskSource>([file = desk.file()] { return std::optional(file); });
    const GdiDevices gdi{.spooler = std::make_shared<platform::DeskSpooler>(source),
                         .devices = std::make_shared<platform::DeskPrinterDevices>(source)};

    // The explicit time keeps the render independent of the clock.
    const QImage ticket = render(make_test_ticket(), DEFAULT_WIDTH_PX, 1.0, QDateTime(QDate(2025, 3, 5), QTime(9, 7)));
    ASSERT_EQ(ticket.size(), QSize(576, 357));
    print_image(gdi, "EPSON TM-T88", ticket, 2.0);

    const auto sessions = printers.dc_sessions("EPSON TM-T88");
    // One session for the context that was asked for its capabilities, which must not start a
    // document, and one for the job.
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].created_by, "create_printer_dc");
    EXPECT_TRUE(sessions[0].deleted);
    EXPECT_EQ(sessions[0].document(), std::nullopt);
    const auto& job = sessions[1];
    EXPECT_EQ(job.created_by, "create_dc");
    EXPECT_TRUE(job.deleted);
    ASSERT_TRUE(job.devmode.has_value());
    // 357 * 512 / 576 = 317.3, truncated to 317; the page length then comes to 396 tenths of a
    // millimetre.
    const int height = static_cast<int>(357 * (512.0 / 576));
    EXPECT_EQ(job.devmode->paper_size, 0);
    EXPECT_EQ(job.devmode->paper_length, page_length_tenths_mm(height, 203));
    EXPECT_EQ(job.devmode->fields, platform::WIN_DM_PAPERSIZE);
    EXPECT_EQ(job.document(), "Brevlin");
    EXPECT_EQ(job.call_names(),
              (std::vector<std::string>{"start_doc", "start_page", "draw_image", "escape", "end_page", "end_doc"}));
    // 2.0 mm at 203 dpi is 15.98 pixels, truncated to 15.
    EXPECT_EQ(job.calls[2]["rect"], nlohmann::json({15, 0, 512, height}));
    EXPECT_EQ(job.calls[3]["hex"], "03001d5600");
    // Loads the image the folder spooler stored for this call, so the size is checked on what
    // arrived and not on what was sent.
    const QImage drawn(QString::fromStdString(job.image_path(job.calls[2]).string()));
    EXPECT_EQ(drawn.size(), QSize(512, height));
}

} // namespace
} // namespace velmora::ticket_printer::gdi
