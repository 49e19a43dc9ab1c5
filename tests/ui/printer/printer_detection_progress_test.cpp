#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/threads.h"
#include "counter/process/app_log.h"
#include "support/log_capture.h"
#include "ui/printer/printer_detection_progress.h"

namespace velmora::ui {
namespace printer_detection_progress_test {

constexpr double START = 1000.0;

// A detection that the test finishes by hand: it records its deadline, waits for `release`, then answers
// `answer` (or throws `failure` when set).
struct ScriptedDetection {
    std::shared_ptr<core::Event> release = std::make_shared<core::Event>();
    std::shared_ptr<double> deadline_seen = std::make_shared<double>(0.0);
    std::optional<std::string> answer{};
    std::optional<std::string> failure{};

    ReceiptPrinterDetector detector() const
    {
        return [release = release, seen = deadline_seen, answer = answer, failure = failure](double deadline) {
            *seen = deadline;
            release->wait(10.0);
            if (failure) {
                throw std::runtime_error(*failure);
            }
            return answer;
        };
    }
};

class DetectionProgressTest : public ::testing::Test {
protected:
    ~DetectionProgressTest() override { detection.release->set(); }

    DetectionOutcome run()
    {
        return _detect_printer_with_progress(
            &owner, {.detect = detection.detector(), .clock = clock, .poll_interval_ms = 1});
    }
    QProgressDialog* busy_window() const { return owner.findChild<QProgressDialog*>(); }

    QDialog owner;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(0.0, START);
    ScriptedDetection detection;
    velmora::testing::LogCapture logs{counter::APP_LOGGER_NAME};
};

TEST_F(DetectionProgressTest, BusyWindowShowsWhileTheWorkerRunsAndItsAnswerComesBack)
{
    detection.answer = "EPSON TM-T20III";
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        QProgressDialog* busy = busy_window();
        ASSERT_NE(busy, nullptr);
        EXPECT_TRUE(busy->isVisible());
        EXPECT_EQ(busy->windowTitle(), QStringLiteral("Détection"));
        EXPECT_EQ(busy->labelText(), QStringLiteral("Recherche de l'imprimante ticket en cours…\n(30 secondes maximum)"));
        EXPECT_EQ(busy->windowModality(), Qt::WindowModal);
        EXPECT_EQ(busy->minimum(), 0);
        EXPECT_EQ(busy->maximum(), 0);
        EXPECT_EQ(busy->findChild<QPushButton*>(), nullptr) << "no cancel button";
        inspected = true;
        detection.release->set();
    });

    const DetectionOutcome outcome = run();

    EXPECT_TRUE(inspected);
    EXPECT_EQ(outcome, (DetectionOutcome{std::string("EPSON TM-T20III"), false}));
    EXPECT_DOUBLE_EQ(*detection.deadline_seen, START + DETECTION_DEADLINE_S);
    EXPECT_TRUE(busy_window() == nullptr || !busy_window()->isVisible());
}

TEST_F(DetectionProgressTest, NothingFoundAndFailureBothReadAsNothingFoundInTime)
{
    struct Case {
        std::optional<std::string> failure;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {std::string("EnumPrinters refusé"), {"[PRINTER] Détection échouée: EnumPrinters refusé"}},
    };
    for (const Case& c : cases) {
        velmora::testing::LogCapture captured{counter::APP_LOGGER_NAME};
        ScriptedDetection scripted;
        scripted.failure = c.failure;
        scripted.release->set();

        const DetectionOutcome outcome = _detect_printer_with_progress(
            &owner, {.detect = scripted.detector(), .clock = clock, .poll_interval_ms = 1});

        EXPECT_EQ(outcome, DetectionOutcome{}) << c.failure.value_or("none");
        EXPECT_EQ(captured.messages(spdlog::level::warn), c.warnings);
    }
}

TEST_F(DetectionProgressTest, WaitEndsOnlyAtDeadlinePlusGraceAndEscapeDoesNotEndIt)
{
    bool returned = false;
    bool still_waiting_after_escape = false;
    QTimer::singleShot(0, [&] {
        clock->advance(DETECTION_DEADLINE_S + 0.9);
        if (QProgressDialog* busy = busy_window()) {
            QTest::keyClick(busy, Qt::Key_Escape);
            busy->close();
        }
        QTimer::singleShot(30, [&] {
            still_waiting_after_escape = !returned;
            clock->advance(0.1);
        });
    });

    const DetectionOutcome outcome = run();
    returned = true;

    EXPECT_TRUE(still_waiting_after_escape);
    EXPECT_EQ(outcome, (DetectionOutcome{std::nullopt, true}));

    // The late worker ends on its own and nothing more is logged.
    detection.release->set();
    EXPECT_TRUE(logs.lines().empty());
}

TEST(DetectionWarningText, WordingFollowsTheTimeOutFlagWithTheSameTail)
{
    const QString tail = QStringLiteral("\n\nChoisissez-la dans la liste déroulante, ou saisissez le format\n"
                                        "\\\\NOM_PC\\NOM_IMPRIMANTE pour une imprimante partagée entre comptoirs.");
    EXPECT_EQ(_detection_warning_text(false), QStringLiteral("Aucune imprimante ticket détectée automatiquement.") + tail);
    EXPECT_EQ(_detection_warning_text(true),
        QStringLiteral("La détection a dépassé 30 secondes et a été interrompue.") + tail);
}

} // namespace
} // namespace velmora::ui
