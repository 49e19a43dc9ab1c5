#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/log_capture.h"
#include "ui/enter_key_check.h"
#include "ui/hub/app_stylesheet.h"
#include "ui/printer/printer_dialog_fixture.h"
#include "ui/printer/printer_settings_dialog.h"

namespace velmora::ui {
namespace printer_settings_dialog_test {

using test::OFFICE;
using test::Prompt;
using test::RECEIPT;

const Prompt SAVED{"information", "Paramètres", "Paramètres enregistrés."};
const Prompt LEGACY_QUESTION{"question", "QR anciennes Epson",
    "Le texte et le QR sont-ils sortis correctement ?\nVérifiez que le QR se scanne avec un téléphone."};
const Prompt LEGACY_REFUSED{"warning", "QR anciennes Epson",
    "Imprimez et validez le ticket test avec son QR avant d'enregistrer."};

class PrinterSettingsTest : public test::PrinterDialogFixture {
protected:
    std::unique_ptr<PrinterSettingsDialog> open(const std::string& printer = RECEIPT, double scale = 1.0,
        std::optional<DetectionOutcome> detection = std::nullopt)
    {
        auto dialog = std::make_unique<PrinterSettingsDialog>(config, printer, scale, services(detection), nullptr,
            [this](QWidget* parent) { branding_parents.push_back(parent); });
        spy = std::make_unique<QSignalSpy>(dialog.get(), &PrinterSettingsDialog::_test_done);
        return dialog;
    }

    void print_test(PrinterSettingsDialog& dialog)
    {
        const int before = static_cast<int>(spy->count());
        QTest::mouseClick(dialog.test_button(), Qt::LeftButton);
        wait_results(*spy, before + 1);
    }

    void save(PrinterSettingsDialog& dialog) { QTest::mouseClick(dialog.save_button(), Qt::LeftButton); }

    std::unique_ptr<QSignalSpy> spy;
    std::vector<QWidget*> branding_parents;
    velmora::testing::LogCapture logs{counter::APP_LOGGER_NAME};
};

TEST_F(PrinterSettingsTest, OpeningModeDecidesImageBoxesAndSaveButton)
{
    struct Case {
        std::string backend;
        bool image_boxes;
        bool save_enabled;
    };
    const Case cases[] = {{"escpos", false, true}, {"gdi", true, true}, {"escpos_legacy", false, false}, {"?", false, true}};
    running.ticket_left_offset_mm = 45.0;
    for (const Case& c : cases) {
        running.print_backend = c.backend;
        const auto dialog = open(RECEIPT, 0.2);
        EXPECT_EQ(!dialog->scale_spin()->isHidden(), c.image_boxes) << c.backend;
        EXPECT_EQ(!dialog->offset_spin()->isHidden(), c.image_boxes) << c.backend;
        EXPECT_EQ(!dialog->offset_info()->isHidden(), c.image_boxes) << c.backend;
        EXPECT_EQ(dialog->save_button()->isEnabled(), c.save_enabled) << c.backend;
        EXPECT_DOUBLE_EQ(dialog->scale_spin()->value(), 0.5);
        EXPECT_DOUBLE_EQ(dialog->offset_spin()->value(), 30.0) << "the offset box holds -30 to 30 mm";
    }
}

// The fixed window holds the ESC/POS rows whole without a scroll bar; the image mode's four more rows scroll.
TEST_F(PrinterSettingsTest, OnlyTheImageModeScrolls)
{
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(qt_stylesheet(counter::FONT_SCALE_DEFAULT));
    for (const char* backend : {"escpos", "gdi"}) {
        running.print_backend = backend;
        const auto dialog = open();
        dialog->show();
        QCoreApplication::processEvents();
        const auto* scroll = dialog->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), std::string(backend) == "gdi") << backend;
        EXPECT_TRUE(dialog->save_button()->isVisible());
    }
    qApp->setStyleSheet(before);

    EXPECT_EQ(settings_rows_bottom_margin(300, 18, 320), 18);
    EXPECT_EQ(settings_rows_bottom_margin(332, 18, 320), 6);
    EXPECT_EQ(settings_rows_bottom_margin(338, 18, 320), 0);
    EXPECT_EQ(settings_rows_bottom_margin(339, 18, 320), std::nullopt);
}

TEST_F(PrinterSettingsTest, SaveWritesTheFiveKeysThenTheRunningValuesAndSwitchesPrintingOn)
{
    ASSERT_TRUE(config.update_printer_settings(
        {.ticket_printer_calibrated = false, .ticket_printing_enabled = nlohmann::ordered_json(false)}));
    running.ticket_printing_enabled = false;
    const auto dialog = open(RECEIPT, 1.4);
    dialog->printer_combo()->setCurrentIndex(0);
    dialog->offset_spin()->setValue(-45.0);

    save(*dialog);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(boxes.shown, std::vector<Prompt>{SAVED});
    const auto saved = stored();
    EXPECT_EQ(saved["printer_name"], OFFICE);
    EXPECT_EQ(saved["ticket_printer_scale"], 1.4) << "written even while hidden";
    EXPECT_EQ(saved["ticket_left_offset_mm"], -30.0);
    EXPECT_EQ(saved["ticket_printing_enabled"], true);
    EXPECT_EQ(saved["print_backend"], "escpos");
    EXPECT_EQ(saved["ticket_printer_calibrated"], false) << "saving is no calibration";
    EXPECT_EQ(applied, (std::vector<RunningPrinterUpdate>{{.printer_name = OFFICE, .ticket_printer_scale = 1.4,
                           .ticket_left_offset_mm = -30.0, .ticket_printing_enabled = true, .print_backend = "escpos"}}));
}

TEST_F(PrinterSettingsTest, SettingsThatCannotBeWrittenAreNeitherAppliedNorCalledSaved)
{
    const auto dialog = open(RECEIPT, 1.4);
    dialog->show();
    dialog->printer_combo()->setCurrentIndex(0);
    disk_full = true;

    save(*dialog);

    EXPECT_EQ(
        boxes.shown,
        (std::vector<Prompt> {{"warning", "Erreur", "Paramètres d'impression non enregistrés — rien n'est changé."}}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(std::filesystem::exists(config_path()));

    // Room again: the same click saves.
    disk_full = false;
    boxes = {};
    save(*dialog);
    EXPECT_EQ(boxes.shown, std::vector<Prompt> {SAVED});
    EXPECT_EQ(stored()["printer_name"], OFFICE);
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(PrinterSettingsTest, EmptyPrinterBoxFallsBackOnThePrinterInForceElseIsRefused)
{
    {
        const auto dialog = open();
        dialog->printer_combo()->setEditText(QStringLiteral("  "));
        save(*dialog);
        EXPECT_EQ(stored()["printer_name"], RECEIPT);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    std::filesystem::remove(config_path());
    boxes = {};
    running.printer_name.clear();
    const auto dialog = open("");
    dialog->printer_combo()->setEditText(QString());

    save(*dialog);

    EXPECT_EQ(boxes.shown, (std::vector<Prompt>{{"warning", "Erreur", "Indiquez le nom de l'imprimante."}}));
    EXPECT_FALSE(std::filesystem::exists(config_path()));
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

TEST_F(PrinterSettingsTest, LegacyModeSavesOnlyAfterAConfirmedTestOfTheCurrentValues)
{
    running.print_backend = "escpos_legacy";
    const auto dialog = open();

    dialog->save_button()->setEnabled(true); // even when forced, the save itself checks the confirmation
    save(*dialog);
    EXPECT_EQ(boxes.shown, std::vector<Prompt>{LEGACY_REFUSED});
    EXPECT_FALSE(std::filesystem::exists(config_path()));

    boxes = {};
    boxes.answers = {false};
    print_test(*dialog);
    EXPECT_EQ(boxes.shown, std::vector<Prompt>{LEGACY_QUESTION});
    EXPECT_FALSE(dialog->save_button()->isEnabled());
    EXPECT_EQ(raw_jobs(RECEIPT), 1u);

    boxes = {};
    boxes.answers = {true};
    print_test(*dialog);
    ASSERT_TRUE(dialog->save_button()->isEnabled());
    save(*dialog);

    EXPECT_EQ(boxes.shown, (std::vector<Prompt>{LEGACY_QUESTION, SAVED}));
    EXPECT_EQ(stored()["print_backend"], "escpos_legacy");
}

TEST_F(PrinterSettingsTest, ConfirmedLegacyTestIsLostBySwitchingModesOrTypingAPrinter)
{
    running.print_backend = "escpos_legacy";
    const auto dialog = open();
    boxes.answers = {true};
    print_test(*dialog);
    ASSERT_TRUE(dialog->save_button()->isEnabled());

    dialog->backend_combo()->setCurrentIndex(0);
    dialog->backend_combo()->setCurrentIndex(2);
    EXPECT_FALSE(dialog->save_button()->isEnabled());

    QTest::keyClick(dialog->printer_combo()->lineEdit(), Qt::Key_X);
    EXPECT_EQ(dialog->backend_combo()->currentIndex(), 0);
    EXPECT_TRUE(dialog->save_button()->isEnabled());
}

TEST_F(PrinterSettingsTest, TestTicketIsReportedSentOrFailed)
{
    const auto dialog = open();
    print_test(*dialog);
    dialog->printer_combo()->setEditText(QString::fromUtf8(test::BROKEN));
    print_test(*dialog);

    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0], (Prompt{"information", "Ticket test",
                                  "Ticket envoyé à :\nEPSON TM-T20III\n\nVérifiez qu'il est bien sorti et lisible."}));
    EXPECT_EQ(boxes.shown[1].title, QStringLiteral("Erreur d'impression"));
    EXPECT_TRUE(boxes.shown[1].text.startsWith(QStringLiteral("Impossible d'imprimer sur :\nCaisse HS\n\nErreur : ")));
    EXPECT_EQ(raw_jobs(RECEIPT), 1u);
    EXPECT_TRUE(dialog->save_button()->isEnabled());
}

TEST_F(PrinterSettingsTest, OffsetChangedWhileTheTicketPrintsDropsTheResult)
{
    held.emplace();
    const auto dialog = open();
    QTest::mouseClick(dialog->test_button(), Qt::LeftButton);
    dialog->offset_spin()->stepUp();
    held->release->set();
    wait_results(*spy, 1);

    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(dialog->test_button()->isEnabled());
}

TEST_F(PrinterSettingsTest, DetectionFillsPrinterAndProbedOffsetAndLogsIt)
{
    struct Case {
        DetectionOutcome outcome;
        std::optional<double> probe;
        double offset_after;
        std::vector<std::string> info_log;
        std::vector<std::string> warn_log;
        Prompt prompt;
    };
    const Case cases[] = {
        {{std::string(RECEIPT), false}, 2.3, 2.3, {"[PRINTER] Detected: EPSON TM-T20III | auto-offset=2.3 mm"}, {},
            {"information", "Détection", "Imprimante détectée :\nEPSON TM-T20III"}},
        {{std::string(RECEIPT), true}, std::nullopt, 1.5, {}, {},
            {"information", "Détection", "Imprimante détectée :\nEPSON TM-T20III"}},
        {{std::nullopt, true}, 2.3, 1.5, {}, {"[PRINTER] Auto-detection found no receipt printer (timed_out=True)"},
            {"warning", "Détection", _detection_warning_text(true)}},
    };
    for (const Case& c : cases) {
        velmora::testing::LogCapture captured{counter::APP_LOGGER_NAME};
        boxes = {};
        probed_offset = c.probe;
        running.ticket_left_offset_mm = 1.5;
        const auto dialog = open(OFFICE, 1.0, c.outcome);

        QTest::mouseClick(dialog->detect_button(), Qt::LeftButton);

        EXPECT_EQ(dialog->printer_combo()->currentText(), QString::fromUtf8(c.outcome.name ? RECEIPT : OFFICE));
        EXPECT_DOUBLE_EQ(dialog->offset_spin()->value(), c.offset_after);
        EXPECT_EQ(captured.messages_starting(spdlog::level::info, "[PRINTER]"), c.info_log);
        EXPECT_EQ(captured.messages_starting(spdlog::level::warn, "[PRINTER]"), c.warn_log);
        EXPECT_EQ(boxes.shown, std::vector<Prompt>{c.prompt});
    }
}

TEST_F(PrinterSettingsTest, DetectingThePrinterAlreadyConfirmedKeepsTheLegacyTest)
{
    running.print_backend = "escpos_legacy";
    running.ticket_left_offset_mm = 2.0;
    probed_offset = 2.0;
    const auto dialog = open(RECEIPT, 1.0, DetectionOutcome{std::string(RECEIPT), false});
    boxes.answers = {true};
    print_test(*dialog);

    QTest::mouseClick(dialog->detect_button(), Qt::LeftButton);

    EXPECT_TRUE(dialog->save_button()->isEnabled());
    EXPECT_EQ(offset_probes, std::vector<std::string>{RECEIPT});
}

TEST_F(PrinterSettingsTest, BrandingOpensOverTheDialogAndClosingSavesNothing)
{
    const auto dialog = open();
    QTest::mouseClick(dialog->branding_button(), Qt::LeftButton);
    dialog->reject();

    EXPECT_EQ(branding_parents, std::vector<QWidget*>{dialog.get()});
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(std::filesystem::exists(config_path()));
    EXPECT_TRUE(applied.empty());
}

TEST_F(PrinterSettingsTest, SecondaryButtonsKeepTheStartScaleStyleWhateverScaleTheDialogOpensUnder)
{
    const QString expected = QStringLiteral(
        "QPushButton#Secondary{background-color:#e2e8f0;color:#0f172a;border-radius:7px;padding:7px 11px;"
        "font-weight:600;}QPushButton#Secondary:hover{background-color:#cbd5e1;}");
    // A served scale before the first opening must not become the buttons' style for the rest of the run.
    for (const double scale : {1.2, 0.9}) {
        PrinterDialogServices served = services();
        served.font_scale = scale;
        const PrinterSettingsDialog dialog(config, RECEIPT, 1.0, served);
        EXPECT_EQ(dialog.detect_button()->styleSheet(), expected) << scale;
        EXPECT_EQ(dialog.test_button()->styleSheet(), expected) << scale;
        EXPECT_EQ(dialog.branding_button()->styleSheet(), expected) << scale;
    }
}

TEST_F(PrinterSettingsTest, EnterInAFieldPressesNoButton)
{
    const auto dialog = open();
    EXPECT_EQ(test::buttons_pressed_by_enter(*dialog, dialog->offset_spin()), QStringList());
    EXPECT_EQ(test::buttons_pressed_by_enter(*dialog, dialog->printer_combo()), QStringList());
    EXPECT_EQ(detections, 0);
}

} // namespace
} // namespace velmora::ui
