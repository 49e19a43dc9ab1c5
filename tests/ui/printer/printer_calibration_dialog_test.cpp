#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/printer/printer_dialog_fixture.h"
#include "ui/printer/printer_calibration_dialog.h"
#include "ui/enter_key_check.h"

namespace velmora::ui {
namespace printer_calibration_dialog_test {

using test::BROKEN;
using test::OFFICE;
using test::Prompt;
using test::RECEIPT;

const QString TEST_QUESTION = QStringLiteral("Le ticket est-il sorti correctement\n(lisible, accents corrects) ?");
const QString LEGACY_QUESTION
    = QStringLiteral("Le texte et le QR sont-ils sortis correctement ?\nVérifiez que le QR se scanne avec un téléphone.");
const QString IMAGE_OFFER = QStringLiteral("Cette imprimante ne comprend peut-être pas le langage ESC/POS.\n\n"
                                           "Essayer le mode Image (compatible avec toutes les imprimantes) ?");

class CalibrationTest : public test::PrinterDialogFixture {
protected:
    std::unique_ptr<PrinterCalibrationDialog> open(const std::string& printer = RECEIPT, double scale = 1.0,
        std::optional<DetectionOutcome> detection = std::nullopt)
    {
        auto dialog = std::make_unique<PrinterCalibrationDialog>(config, printer, scale, services(detection));
        spy = std::make_unique<QSignalSpy>(dialog.get(), &PrinterCalibrationDialog::_test_done);
        return dialog;
    }

    // Clicks the test button and waits for the result (and for `extra` chained results).
    void print_test(PrinterCalibrationDialog& dialog, int extra = 0)
    {
        const int before = static_cast<int>(spy->count());
        QTest::mouseClick(dialog.test_button(), Qt::LeftButton);
        wait_results(*spy, before + 1 + extra);
    }

    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(CalibrationTest, OpeningValuesFollowTheStoredSettings)
{
    struct Case {
        std::string printer;
        double scale;
        std::string backend;
        QString shown_printer;
        double shown_scale;
        int mode;
    };
    const Case cases[] = {
        {RECEIPT, 1.2, "escpos", QString::fromUtf8(RECEIPT), 1.2, 0},
        {"\\\\PC2\\Caisse", 0.2, "gdi", QStringLiteral("\\\\PC2\\Caisse"), 0.5, 1},
        {"", 5.0, "laser", QString::fromUtf8(OFFICE), 3.0, 0},
        {"", 1.0, "escpos_legacy", QString::fromUtf8(OFFICE), 1.0, 2},
    };
    for (const Case& c : cases) {
        running.print_backend = c.backend;
        const auto dialog = open(c.printer, c.scale);
        EXPECT_EQ(dialog->printer_combo()->currentText(), c.shown_printer) << c.printer;
        EXPECT_DOUBLE_EQ(dialog->scale_spin()->value(), c.shown_scale) << c.printer;
        EXPECT_EQ(dialog->backend_combo()->currentIndex(), c.mode) << c.printer;
        EXPECT_EQ(dialog->scale_spin()->isHidden(), c.mode != 1) << c.printer;
        EXPECT_EQ(dialog->scale_label()->isHidden(), c.mode != 1) << c.printer;
        EXPECT_FALSE(dialog->validate_button()->isEnabled());
        EXPECT_EQ(dialog->validate_button()->toolTip(), QString::fromUtf8(CALIBRATION_VALIDATE_TOOLTIP));
    }
    EXPECT_EQ(open()->scale_spin()->suffix(), QStringLiteral(" ×"));
    EXPECT_EQ(open()->windowTitle(), QStringLiteral("Calibration de l'imprimante"));
}

TEST_F(CalibrationTest, ConfirmedTestUnlocksValidationWhichSavesThePrinter)
{
    ASSERT_TRUE(config.update_printer_settings({.ticket_left_offset_mm = nlohmann::ordered_json(2.5)}));
    running.ticket_printing_enabled = false;
    const auto dialog = open(RECEIPT, 1.25);
    boxes.answers = {true};

    print_test(*dialog);

    EXPECT_EQ(raw_jobs(RECEIPT), 1u) << "the test ticket went through the spooler";
    EXPECT_EQ(boxes.shown, (std::vector<Prompt>{{"question", "Ticket test", TEST_QUESTION}}));
    EXPECT_TRUE(dialog->validate_button()->isEnabled());
    EXPECT_TRUE(dialog->validate_button()->toolTip().isEmpty());
    EXPECT_TRUE(dialog->test_button()->isEnabled());

    QTest::mouseClick(dialog->validate_button(), Qt::LeftButton);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const auto saved = stored();
    EXPECT_EQ(saved["printer_name"], RECEIPT);
    EXPECT_EQ(saved["ticket_printer_scale"], 1.25);
    EXPECT_EQ(saved["ticket_printer_calibrated"], true);
    EXPECT_EQ(saved["ticket_printing_enabled"], true);
    EXPECT_EQ(saved["print_backend"], "escpos");
    EXPECT_EQ(saved["ticket_left_offset_mm"], 2.5) << "the offset is not the calibration's business";
    EXPECT_EQ(applied, (std::vector<RunningPrinterUpdate>{{.printer_name = RECEIPT, .ticket_printer_scale = 1.25,
                           .ticket_printer_calibrated = true, .ticket_printing_enabled = true, .print_backend = "escpos"}}));
}

TEST_F(CalibrationTest, ACalibrationThatCannotBeWrittenIsNeitherAppliedNorAccepted)
{
    const auto dialog = open(RECEIPT, 1.25);
    dialog->show();
    boxes.answers = {true};
    print_test(*dialog);
    disk_full = true;

    QTest::mouseClick(dialog->validate_button(), Qt::LeftButton);

    EXPECT_EQ(boxes.shown,
              (std::vector<Prompt> {{"question", "Ticket test", TEST_QUESTION},
                                    {"warning", "Erreur", "Calibration non enregistrée — rien n'est changé."}}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(std::filesystem::exists(config_path()));
}

TEST_F(CalibrationTest, RefusedTestOrClosingSavesNothing)
{
    const auto dialog = open();
    boxes.answers = {false, false};

    print_test(*dialog);
    QTest::mouseClick(dialog->validate_button(), Qt::LeftButton);
    dialog->reject();

    EXPECT_EQ(boxes.shown, (std::vector<Prompt>{{"question", "Ticket test", TEST_QUESTION},
                               {"question", "Mode Image", IMAGE_OFFER}}));
    EXPECT_EQ(dialog->backend_combo()->currentIndex(), 0);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(std::filesystem::exists(config_path()));
    EXPECT_TRUE(applied.empty());
}

TEST_F(CalibrationTest, RefusedTextTicketOffersImageModeAndPrintsAgainAtOnce)
{
    const auto dialog = open();
    boxes.answers = {false, true, true};

    print_test(*dialog, 1);

    EXPECT_EQ(dialog->backend_combo()->currentIndex(), 1);
    EXPECT_FALSE(dialog->scale_spin()->isHidden());
    EXPECT_EQ(raw_jobs(RECEIPT), 1u);
    EXPECT_EQ(image_jobs(RECEIPT), 1u) << "the second ticket is printed through the driver";
    EXPECT_EQ(boxes.shown.size(), 3u);
    EXPECT_TRUE(dialog->validate_button()->isEnabled());
}

TEST_F(CalibrationTest, RefusedLegacyAndImageTestsEndAsTheirModeSays)
{
    struct Case {
        std::string backend;
        std::vector<Prompt> expected;
    };
    const Case cases[] = {
        {"escpos_legacy", {{"question", "Ticket test", LEGACY_QUESTION},
                              {"warning", "QR anciennes Epson",
                                  "Le test n'est pas validé. Conservez les réglages précédents.\n"
                                  "Ce mode conserve l'impression directe sur rouleau."}}},
        {"gdi", {{"question", "Ticket test", TEST_QUESTION}}},
    };
    for (const Case& c : cases) {
        running.print_backend = c.backend;
        boxes = {};
        const auto dialog = open();
        print_test(*dialog);
        EXPECT_EQ(boxes.shown, c.expected) << c.backend;
        EXPECT_FALSE(dialog->validate_button()->isEnabled()) << c.backend;
    }
}

TEST_F(CalibrationTest, FailedTestShowsTheSpoolerErrorAndNoQuestion)
{
    const auto dialog = open(BROKEN);

    print_test(*dialog);

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, "warning");
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Erreur d'impression"));
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("Impossible d'imprimer sur :\nCaisse HS\n\nErreur : ")));
    EXPECT_TRUE(boxes.shown[0].text.endsWith(QStringLiteral("utilisez le format :\n\\\\NOM_PC\\NOM_IMPRIMANTE")));
    EXPECT_FALSE(dialog->validate_button()->isEnabled());
}

TEST_F(CalibrationTest, EmptyPrinterIsRefusedBeforeAnyTicket)
{
    const auto dialog = open();
    dialog->printer_combo()->setEditText(QStringLiteral("   "));

    QTest::mouseClick(dialog->test_button(), Qt::LeftButton);

    EXPECT_EQ(boxes.shown, (std::vector<Prompt>{{"warning", "Erreur", "Indiquez le nom de l'imprimante."}}));
    EXPECT_TRUE(dialog->test_button()->isEnabled());
    EXPECT_EQ(spy->count(), 0);
}

TEST_F(CalibrationTest, AnyChangeAfterAConfirmedTestWithdrawsIt)
{
    const auto dialog = open();
    const auto confirm = [&] {
        boxes.answers = {true};
        print_test(*dialog);
        ASSERT_TRUE(dialog->validate_button()->isEnabled());
    };

    confirm();
    dialog->backend_combo()->setCurrentIndex(1);
    EXPECT_FALSE(dialog->validate_button()->isEnabled());

    confirm();
    dialog->scale_spin()->stepUp();
    dialog->scale_spin()->stepDown();
    EXPECT_FALSE(dialog->validate_button()->isEnabled()) << "coming back to the tested value does not restore it";
    EXPECT_TRUE(dialog->validate_button()->toolTip().isEmpty());

    confirm();
    dialog->printer_combo()->setCurrentIndex(0);
    EXPECT_FALSE(dialog->validate_button()->isEnabled());
    QTest::mouseClick(dialog->validate_button(), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(config_path()));
}

TEST_F(CalibrationTest, TypingAPrinterLeavesTheLegacyMode)
{
    running.print_backend = "escpos_legacy";
    const auto dialog = open();
    ASSERT_EQ(dialog->backend_combo()->currentIndex(), 2);

    QTest::keyClick(dialog->printer_combo()->lineEdit(), Qt::Key_X);

    EXPECT_EQ(dialog->backend_combo()->currentIndex(), 0);
}

TEST_F(CalibrationTest, ResultOfChangedValuesIsDroppedSilently)
{
    held.emplace();
    const auto dialog = open();
    QTest::mouseClick(dialog->test_button(), Qt::LeftButton);
    EXPECT_FALSE(dialog->test_button()->isEnabled());

    dialog->scale_spin()->stepUp();
    held->release->set();
    wait_results(*spy, 1);

    EXPECT_TRUE(dialog->test_button()->isEnabled());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(dialog->validate_button()->isEnabled());
}

TEST_F(CalibrationTest, ResultAfterTheDialogIsGoneReachesNothing)
{
    held.emplace();
    auto dialog = open();
    QTest::mouseClick(dialog->test_button(), Qt::LeftButton);
    dialog.reset();

    held->release->set();
    ASSERT_TRUE(QTest::qWaitFor([&] { return raw_jobs(RECEIPT) == 1u; }, 5000));
    QTest::qWait(50); // lets the worker's queued answer arrive and be dropped

    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CalibrationTest, DetectionSelectsTheFoundPrinterOrWarnsAndAlwaysWithdrawsTheTest)
{
    struct Case {
        DetectionOutcome outcome;
        QString shown_printer;
        Prompt prompt;
    };
    const Case cases[] = {
        {{std::string(RECEIPT), false}, QString::fromUtf8(RECEIPT),
            {"information", "Détection", QStringLiteral("Imprimante détectée :\n") + RECEIPT}},
        {{std::string("\\\\PC2\\TM-T88"), true}, QStringLiteral("\\\\PC2\\TM-T88"),
            {"information", "Détection", QStringLiteral("Imprimante détectée :\n\\\\PC2\\TM-T88")}},
        {{std::nullopt, true}, QString::fromUtf8(RECEIPT), {"warning", "Détection", _detection_warning_text(true)}},
        {{std::nullopt, false}, QString::fromUtf8(RECEIPT), {"warning", "Détection", _detection_warning_text(false)}},
    };
    for (const Case& c : cases) {
        boxes = {};
        const auto dialog = open(RECEIPT, 1.0, c.outcome);
        boxes.answers = {true};
        print_test(*dialog);
        ASSERT_TRUE(dialog->validate_button()->isEnabled());

        QTest::mouseClick(dialog->detect_button(), Qt::LeftButton);

        EXPECT_EQ(dialog->printer_combo()->currentText(), c.shown_printer);
        EXPECT_EQ(boxes.shown.back(), c.prompt);
        EXPECT_FALSE(dialog->validate_button()->isEnabled());
    }
}

TEST_F(CalibrationTest, EnterInAFieldPressesNoButton)
{
    const auto dialog = open();
    EXPECT_EQ(test::buttons_pressed_by_enter(*dialog, dialog->scale_spin()), QStringList());
    EXPECT_EQ(test::buttons_pressed_by_enter(*dialog, dialog->printer_combo()), QStringList());
    EXPECT_EQ(detections, 0);
}

} // namespace
} // namespace velmora::ui
