// The panel read runs the OCR engine only when the captured pixels changed since the previous read.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "counter/panel/billing_window_capture.h"
#include "counter/panel/panel_ocr.h"
#include "platform/desk/desk.h"
#include "platform/desk/desk_screen_capture.h"
#include "platform/desk/desk_windows.h"
#include "platform/windows.h"
#include "support/sim_desk.h"

namespace velmora::counter {
namespace billing_window_ocr_memo_test {

constexpr platform::ScreenRect BILLING_RECT{0, 0, 1920, 1040};

QImage plain_screen(const QColor& panel_colour)
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(panel_colour);
    return screen;
}

// An engine stand-in that answers scripted texts in turn (the last one again when they run out) and counts its
// runs; an empty script entry makes that run fail.
struct ScriptedEngine {
    std::vector<std::string> texts;
    int runs = 0;

    OcrRunner runner()
    {
        return [this](const QImage&) {
            const std::string text = texts[std::min<std::size_t>(static_cast<std::size_t>(runs), texts.size() - 1)];
            ++runs;
            if (text.empty()) {
                throw std::runtime_error("engine failed");
            }
            return text;
        };
    }
};

class PanelOcrMemo : public ::testing::Test {
protected:
    PanelOcrMemo()
    {
        hwnd_ = desk_.add_window(velmora::testing::WindowSpec{.title = "RarAzuvuv - Facturation", .rect = BILLING_RECT});
        show(QColor(236, 240, 245));
    }

    void show(const QColor& colour)
    {
        desk_.set_screen_image(plain_screen(colour));
        ASSERT_TRUE(desk_.write());
    }

    BillingWindowCapture reader()
    {
        const auto source = std::make_shared<const platform::DeskSource>();
        return BillingWindowCapture({.windows = std::make_shared<platform::DeskWindowSystem>(source),
                                     .screen = std::make_shared<platform::DeskScreenCapture>(source),
                                     .ocr = std::make_shared<const PanelOcr>(engine_.runner(), clock_)});
    }

    const std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>(
        static_cast<double>(QDateTime(QDate(2025, 6, 15), QTime(12, 0)).toSecsSinceEpoch()));
    velmora::testing::SimDesk desk_;
    platform::WindowHandle hwnd_ = 0;
    ScriptedEngine engine_;
};

TEST_F(PanelOcrMemo, AnUnchangedPanelIsNotReadAgainAndAChangedOneIs)
{
    engine_.texts = {"Nom : DURAND\nPrenom : CLAIRE\n", "Nom : MARTIN\nPrenom : PAUL\n"};
    const BillingWindowCapture capture = reader();

    const PatientPanelRead first = capture.ocr_patient_region(hwnd_);
    EXPECT_EQ(first.nom, "DURAND");
    EXPECT_EQ(capture.ocr_patient_region(hwnd_), first);
    EXPECT_EQ(engine_.runs, 1);

    show(QColor(230, 236, 240));
    const PatientPanelRead second = capture.ocr_patient_region(hwnd_);
    EXPECT_EQ(engine_.runs, 2);
    EXPECT_EQ(second.nom, "MARTIN");
    EXPECT_NE(second.region_digest, first.region_digest);

    // Back to the first pixels: only the last capture is remembered, so the engine reads them again.
    show(QColor(236, 240, 245));
    capture.ocr_patient_region(hwnd_);
    EXPECT_EQ(engine_.runs, 3);
}

TEST_F(PanelOcrMemo, AFailedReadIsNotRememberedAndTheNextStepRunsTheEngineAgain)
{
    engine_.texts = {"", "Nom : DURAND\nPrenom : CLAIRE\n"};
    const BillingWindowCapture capture = reader();

    EXPECT_EQ(capture.ocr_patient_region(hwnd_), PatientPanelRead{});
    const PatientPanelRead read = capture.ocr_patient_region(hwnd_);
    EXPECT_EQ(engine_.runs, 2);
    EXPECT_EQ(read.nom, "DURAND");
    EXPECT_EQ(read.prenom, "CLAIRE");
}

// The same pixels are read again without the engine, but never from a read made for another day or another window
// place: the age follows the calendar, the diagnostic the window.
TEST_F(PanelOcrMemo, UnchangedPixelsAreReadAgainForANewDayOrAMovedWindowWithoutTheEngine)
{
    engine_.texts = {"Nom : DURAND\nPrenom : CLAIRE\nLien/Ne(e) : ASSURE 16/06/1985\n"};
    const BillingWindowCapture capture = reader();

    const PatientPanelRead before_birthday = capture.ocr_patient_region(hwnd_);
    EXPECT_EQ(before_birthday.age, 39);

    clock_->advance(core::SECONDS_PER_DAY);
    const PatientPanelRead birthday = capture.ocr_patient_region(hwnd_);
    EXPECT_EQ(birthday.age, 40);
    EXPECT_EQ(birthday.region_digest, before_birthday.region_digest);

    desk_.remove(hwnd_);
    constexpr platform::ScreenRect moved {10, 0, 1930, 1040};
    const auto moved_hwnd
        = desk_.add_window(velmora::testing::WindowSpec {.title = "RarAzuvuv - Facturation", .rect = moved});
    ASSERT_TRUE(desk_.write());
    const PatientPanelRead after_move = capture.ocr_patient_region(moved_hwnd);
    ASSERT_TRUE(after_move.diag);
    EXPECT_EQ(after_move.diag->rect, moved);
    EXPECT_EQ(after_move.age, 40);
    EXPECT_EQ(after_move.region_digest, before_birthday.region_digest);

    EXPECT_EQ(engine_.runs, 1);
}

} // namespace billing_window_ocr_memo_test
} // namespace velmora::counter
