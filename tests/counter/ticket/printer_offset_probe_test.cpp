#include "counter/ticket/printer_offset_probe.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/threads.h"
#include "platform/desk/desk_printer_dc.h"
#include "platform/win_error.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "support/sim_printers.h"

namespace velmora::counter {
namespace printer_offset_probe_test {

using velmora::testing::LogCapture;
using velmora::testing::SimDesk;
using testing::SimPrinter;
using velmora::testing::SimPrinters;

// What a test learns from the fake driver and how it holds it back.
struct DriverProbe {
    // Set: the HORZRES query answers; clear: it blocks until set, as a hung network driver does.
    core::Event answer;
    core::Event context_deleted;
    // Set when the last owner of the fake devices let them go (the worker has ended).
    core::Event devices_released;
};

class FakeContext final : public platform::DeviceContext {
public:
    FakeContext(std::map<int, int> caps, std::shared_ptr<DriverProbe> probe)
        : caps_(std::move(caps))
        , probe_(std::move(probe))
    {
    }
    ~FakeContext() override { probe_->context_deleted.set(); }
    FakeContext(const FakeContext&) = delete;
    FakeContext& operator=(const FakeContext&) = delete;

    int device_caps(int index) override
    {
        if (index == platform::WIN_HORZRES) {
            probe_->answer.wait();
        }
        const auto it = caps_.find(index);
        if (it == caps_.end()) {
            throw platform::WinError(platform::WIN_ERROR_INVALID_PARAMETER, "unexpected index");
        }
        return it->second;
    }
    void start_doc(const std::string&) override {}
    void start_page() override {}
    void draw_image(const platform::RgbPixels&, const platform::DeviceRect&) override {}
    int escape(int, std::string_view) override { return 0; }
    void end_page() override {}
    void end_doc() override {}

private:
    std::map<int, int> caps_;
    std::shared_ptr<DriverProbe> probe_;
};

class FakeDevices final : public platform::PrinterDevices {
public:
    FakeDevices(PrinterCaps caps, std::shared_ptr<DriverProbe> probe)
        : caps_(caps)
        , probe_(std::move(probe))
    {
    }
    ~FakeDevices() override { probe_->devices_released.set(); }
    FakeDevices(const FakeDevices&) = delete;
    FakeDevices& operator=(const FakeDevices&) = delete;

    std::unique_ptr<platform::DeviceContext> create_printer_dc(const std::string&) override
    {
        return std::make_unique<FakeContext>(std::map<int, int> {{WIN_PHYSICALWIDTH, caps_.phys_w},
                                                                 {platform::WIN_PHYSICALOFFSETX, caps_.phys_off},
                                                                 {platform::WIN_HORZRES, caps_.print_w},
                                                                 {platform::WIN_LOGPIXELSX, caps_.dpi_x}},
                                             probe_);
    }
    std::unique_ptr<platform::DeviceContext> create_dc(const std::string&, const platform::DevMode&) override
    {
        throw platform::WinError(platform::WIN_ERROR_INVALID_PARAMETER, "not used by the probe");
    }

private:
    PrinterCaps caps_;
    std::shared_ptr<DriverProbe> probe_;
};

struct OffsetCase {
    PrinterCaps caps;
    int shift_px;
    double mm;
};

const OffsetCase OFFSET_CASES[] = {
    {{640, 20, 576, 203}, -12, 1.5},
    {{832, 40, 720, 203}, -16, 2.0},
    {{576, 0, 576, 203}, 0, 0.0},
    {{609, 17, 575, 203}, 0, 0.0},   // 575 div 2 is 287
    {{576, 40, 576, 203}, 40, -5.0}, // printable area right of centre: shift left
    {{600, 0, 576, 300}, -12, 1.0},
    {{577, 0, 576, 203}, 0, 0.0},    // odd paper width halved down
};

TEST(PrinterOffset, ShiftAndOffsetOfTheWorkedExamples)
{
    for (const auto& c : OFFSET_CASES) {
        SCOPED_TRACE(::testing::Message() << c.caps.phys_w << " " << c.caps.phys_off << " " << c.caps.print_w << " "
                                        << c.caps.dpi_x);
        EXPECT_EQ(printable_shift_px(c.caps), c.shift_px);
        const auto mm = offset_mm_from_caps(c.caps);
        ASSERT_TRUE(mm);
        EXPECT_DOUBLE_EQ(*mm, c.mm);
    }
    // A centred printable area gives a plain 0.0.
    EXPECT_FALSE(std::signbit(*offset_mm_from_caps({576, 0, 576, 203})));
}

TEST(PrinterOffset, RoundsToATenthHalvesToEven)
{
    // 5 px at 508 dpi is exactly 0.25 mm: the tie goes to the even 0.2.
    EXPECT_DOUBLE_EQ(*offset_mm_from_caps({100, 0, 90, 508}), 0.2);
    // 5 px at 2032 dpi is 0.0625 mm -> 0.1; 1 px is 0.0125 mm -> 0.0.
    EXPECT_DOUBLE_EQ(*offset_mm_from_caps({100, 0, 90, 2032}), 0.1);
    EXPECT_DOUBLE_EQ(*offset_mm_from_caps({100, 0, 98, 2032}), 0.0);
}

TEST(PrinterOffset, InvalidCapabilitiesGiveNothing)
{
    for (const PrinterCaps caps : {PrinterCaps{640, 20, 576, 0}, PrinterCaps{640, 20, 576, -203},
             PrinterCaps{0, 20, 576, 203}, PrinterCaps{-640, 20, 576, 203}}) {
        EXPECT_FALSE(offset_mm_from_caps(caps));
    }
}

TEST(DetectPrinterOffset, AnswersTheDriversOffset)
{
    LogCapture capture;
    auto probe = std::make_shared<DriverProbe>();
    probe->answer.set();
    const auto mm = detect_printer_offset(
        std::make_shared<FakeDevices>(PrinterCaps{640, 20, 576, 203}, probe), "EPSON TM-T20III", 1.0);
    ASSERT_TRUE(mm);
    EXPECT_DOUBLE_EQ(*mm, 1.5);
    EXPECT_TRUE(probe->context_deleted.is_set());
    const auto debug = capture.messages(spdlog::level::debug);
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(debug[0],
        "[PRINTER] EPSON TM-T20III — PHYSICALWIDTH=640 PHYSICALOFFSETX=20 HORZRES=576 LOGPIXELSX=203");
    EXPECT_EQ(debug[1], "[PRINTER] shift_px=-12 → auto-offset=1.5 mm");
    EXPECT_TRUE(capture.messages(spdlog::level::warn).empty());
    EXPECT_TRUE(probe->devices_released.wait(5.0));
}

TEST(DetectPrinterOffset, InvalidCapsWarnAndGiveNothing)
{
    LogCapture capture;
    auto probe = std::make_shared<DriverProbe>();
    probe->answer.set();
    EXPECT_FALSE(
        detect_printer_offset(std::make_shared<FakeDevices>(PrinterCaps{640, 20, 576, 0}, probe), "P", 1.0));
    EXPECT_EQ(capture.messages(spdlog::level::warn),
        std::vector<std::string>{"[PRINTER] Invalid GDI caps — offset detection skipped"});
    EXPECT_TRUE(probe->devices_released.wait(5.0));
}

TEST(DetectPrinterOffset, HungDriverTimesOutAndItsLateAnswerIsDropped)
{
    auto probe = std::make_shared<DriverProbe>();
    std::optional<double> mm = 42.0;
    {
        LogCapture capture;
        mm = detect_printer_offset(
            std::make_shared<FakeDevices>(PrinterCaps{640, 20, 576, 203}, probe), "\\\\srv\\Ticket", 0.05);
        EXPECT_EQ(capture.messages(spdlog::level::warn),
            std::vector<std::string>{"[PRINTER] offset detection timed out for \\\\srv\\Ticket"});
        // The worker is still blocked in the driver.
        EXPECT_FALSE(probe->context_deleted.is_set());
    }
    EXPECT_FALSE(mm);
    // The driver answers late: the worker ends on its own and the caller's answer stays none.
    probe->answer.set();
    EXPECT_TRUE(probe->context_deleted.wait(5.0));
    EXPECT_TRUE(probe->devices_released.wait(5.0));
    EXPECT_FALSE(mm);
}

class DetectPrinterOffsetOnDesk : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimPrinter ticket;
        ticket.name = "EPSON TM-T20III";
        printers_.add(ticket);
        ASSERT_TRUE(printers_.write());
    }

    std::shared_ptr<platform::PrinterDevices> devices() const
    {
        return std::make_shared<platform::DeskPrinterDevices>(std::make_shared<platform::DeskSource>());
    }

    SimDesk desk_;
    SimPrinters printers_{desk_};
};

TEST_F(DetectPrinterOffsetOnDesk, UnknownPrinterWarnsAndGivesNothing)
{
    LogCapture capture;
    EXPECT_FALSE(detect_printer_offset(devices(), "Absent", 2.0));
    const auto warnings = capture.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
        "[PRINTER] offset detection failed for Absent: (1801, CreateDC: the printer name is invalid)");
}

TEST_F(DetectPrinterOffsetOnDesk, FailingCapabilityQueryWarnsAndStillDeletesTheContext)
{
    printers_.printer("EPSON TM-T20III").fail = {{"device_caps:112", platform::WIN_ERROR_ACCESS_DENIED}};
    ASSERT_TRUE(printers_.write());
    LogCapture capture;
    EXPECT_FALSE(detect_printer_offset(devices(), "EPSON TM-T20III", 2.0));
    const auto warnings = capture.messages_starting(
        spdlog::level::warn, "[PRINTER] offset detection failed for EPSON TM-T20III: (5,");
    EXPECT_EQ(warnings.size(), 1u);
    const auto sessions = printers_.dc_sessions("EPSON TM-T20III");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].created_by, "create_printer_dc");
    EXPECT_TRUE(sessions[0].deleted);
}

// A printer's name comes from the system's list, whatever length and characters it has: the line carries its first
// bytes, on one line.
TEST(DetectPrinterOffsetWithoutAccess, NoPrinterAccessGivesNothingAndLogsTheNameCut)
{
    LogCapture capture;
    EXPECT_FALSE(detect_printer_offset(nullptr, std::string(5000, 'p') + "\n[X] forged", 1.0));
    const auto warnings = capture.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("[PRINTER] offset detection failed for ppp")) << warnings[0];
    EXPECT_EQ(capture.unbounded_lines(400), std::vector<std::string> {});
}

TEST(LabelPrinters, FallbackAnswersFalseAndSortingKeepsOrder)
{
    std::vector<std::string> names = {"EPSON TM-T20III", "Brother TD-2125N", "HP LaserJet", "brother td-4550"};
    const auto fallback = label_printer_test_or_fallback({});
    for (const auto& name : names) {
        EXPECT_FALSE(fallback(name)) << name;
    }
    auto unchanged = names;
    sort_label_printers_first(unchanged, fallback);
    EXPECT_EQ(unchanged, names);

    const auto package = label_printer_test_or_fallback([](std::string_view name) {
        return name.find("TD-") != std::string_view::npos || name.find("td-") != std::string_view::npos;
    });
    sort_label_printers_first(names, package);
    EXPECT_EQ(names,
        (std::vector<std::string>{"Brother TD-2125N", "brother td-4550", "EPSON TM-T20III", "HP LaserJet"}));
}

} // namespace
} // namespace velmora::counter
