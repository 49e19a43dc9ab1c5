#include "trevalix/ui/posologie_controller.h"

#include <memory>
#include <stdexcept>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "trevalix/label_device.h"
#include "trevalix/ui/label_printer_dialog.h"

namespace velmora::trevalix::ui::posologie_controller_test {

using nlohmann::json;

// The services of one counter, each answer set by the test, and what the controller did with them.
struct Counter {
    std::pair<std::string, std::string> identity;
    json lines = json::array();
    json settings = {{"printer_name", "Brother TD-2130N"}, {"enabled", true}};
    std::vector<std::string> events;
    std::vector<json> printed;
    int workers = 0;
    bool fail_key_b = false;

    PosologieControllerOptions options()
    {
        PosologieServices services;
        services.identity_provider = [this] { return identity; };
        services.lines_provider = [this] {
            if (lines.is_string()) {
                throw std::runtime_error("vente indisponible");
            }
            return lines;
        };
        services.printer_settings_provider = [this] { return settings; };
        services.capacity_fixed_fn = [](const json&) { return 30; };
        services.print_fn = [this](const json& spec, const json&) -> json {
            printed.push_back(spec);
            if (fail_key_b && spec.value("key", "") == "B") {
                throw LabelPrintError("PilotRefused", "refus");
            }
            return {{"pages", 1}};
        };
        services.on_event = [this](const std::string& name) { events.push_back(name); };
        return {.scale = {},
                .palette = {},
                .services = std::move(services),
                .neighbor_handle_getter = {},
                .start_worker = [this](const std::string& name, std::function<void()> body) {
                    EXPECT_EQ(name, "label-print");
                    ++workers;
                    body();
                },
                .run_printer_dialog = {}};
    }
};

json view(json lignes, bool lecture = false)
{
    return {{"mode", "ordonnance"}, {"lignes", std::move(lignes)}, {"lecture_en_cours", lecture}};
}

json line(const std::string& key, const std::string& poso = "1 cp")
{
    return {{"key", key}, {"source", "ordonnance"}, {"label", "MED " + key}, {"posologie", poso}};
}

TEST(PosologieControllerTest, TheBadgeWaitsForAResultWhileThePanelIsFoldedAndOpeningCountsOnce)
{
    Counter counter;
    PosologieController controller(counter.options());
    controller.refresh(false, true);
    EXPECT_FALSE(controller.handle()->has_badge()); // not started
    controller.start();
    EXPECT_TRUE(controller.handle()->isVisible());
    controller.refresh(false, true);
    EXPECT_TRUE(controller.handle()->has_badge());
    EXPECT_EQ(controller.panel(), nullptr);

    counter.lines = view({line("A")});
    Q_EMIT controller.handle()->clicked();
    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_TRUE(controller.panel()->isVisible());
    EXPECT_FALSE(controller.handle()->has_badge());
    EXPECT_EQ(controller.panel()->row_count(), 1);
    EXPECT_EQ(controller.panel()->status()->text(), "Brother TD-2130N");
    EXPECT_EQ(counter.events, std::vector<std::string>{"poso_onglet_ordo"});

    controller.refresh(false, true);
    EXPECT_FALSE(controller.handle()->has_badge()); // the panel is open
    PosologiePanel* const panel = controller.panel();
    Q_EMIT controller.handle()->clicked(); // folds only
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(counter.events.size(), 1U);
    controller.refresh(false, true);
    EXPECT_TRUE(controller.handle()->has_badge());
    Q_EMIT controller.handle()->clicked();
    EXPECT_EQ(controller.panel(), panel); // the same panel
    panel->btn_close()->click();
    EXPECT_FALSE(controller.handle()->has_badge());

    controller.hide();
    EXPECT_FALSE(controller.handle()->isVisible());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->row_count(), 1);
}

TEST(PosologieControllerTest, AGeometryReadOnAWorkerReachesTheCountersOnTheGuiThread)
{
    Counter counter;
    PosologieControllerOptions options = counter.options();
    std::function<void()> listener;
    options.services.watch_geometry = [&listener](std::function<void()> given) { listener = std::move(given); };
    int asked = 0;
    options.services.capacity_fixed_fn = [&asked](const json&) {
        ++asked;
        return 30;
    };
    auto controller = std::make_unique<PosologieController>(std::move(options));
    ASSERT_TRUE(listener) << "the controller listens for the readings";
    counter.lines = view({line("A")});
    Q_EMIT controller->handle()->clicked();
    ASSERT_NE(controller->panel(), nullptr);

    const int before = asked;
    std::thread reading(listener);
    reading.join();
    EXPECT_EQ(asked, before) << "nothing runs on the reading's thread";
    QCoreApplication::processEvents();
    EXPECT_GT(asked, before) << "the counters asked again for the capacity";

    // A reading that comes in once the controller is gone is dropped.
    controller.reset();
    std::thread late(listener);
    late.join();
    QCoreApplication::processEvents();
}

TEST(PosologieControllerTest, ANewPatientOverwritesTheNamesAndAPassingBlankDoesNot)
{
    Counter counter;
    PosologieController controller(counter.options());
    counter.identity = {"MARTIN", "Anne"};
    Q_EMIT controller.handle()->clicked();
    PosologiePanel& panel = *controller.panel();
    panel.nom()->setFocus();
    panel.nom()->selectAll();
    panel.nom()->insert("MARTINEZ"); // the pharmacist's correction

    counter.identity = {"", ""};
    controller.refresh();
    counter.identity = {"MARTIN", "Anne"};
    controller.refresh();
    EXPECT_EQ(panel.identity().first, "MARTINEZ");

    counter.identity = {"DURAND", "Luc"};
    controller.refresh();
    EXPECT_EQ(panel.identity(), std::make_pair(QString("DURAND"), QString("Luc")));

    controller.reset();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.identity().first, "");
    controller.refresh();
    EXPECT_EQ(panel.identity().first, "DURAND"); // after a reset the same patient is new again
}

TEST(PosologieControllerTest, UnreadableLinesAreLoggedAndTheShownOnesStay)
{
    Counter counter;
    PosologieController controller(counter.options());
    counter.lines = view({line("A")}, true);
    Q_EMIT controller.handle()->clicked();
    EXPECT_TRUE(controller.lecture_timer().isActive());
    EXPECT_EQ(controller.lecture_timer().interval(), 5000);
    EXPECT_EQ(controller.panel()->bandeau()->text(), "Lecture de l'ordonnance en cours…");

    const testing::LogCapture log("velmora.trevalix");
    counter.lines = view({line("A"), "abîmé"});
    controller.refresh();
    counter.lines = "raises";
    controller.refresh();
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[POSOLOGIE] lignes indisponibles : ").size(), 2U);
    EXPECT_EQ(controller.panel()->row_count(), 1);

    counter.lines = json::array({{{"key", "P"}, {"source", "panier"}, {"label", "BOITE"}}}); // the older list form
    controller.refresh();
    EXPECT_EQ(controller.panel()->mode(), "panier");
    EXPECT_EQ(controller.panel()->sources(), (QStringList{"ordonnance", "panier"})); // a basket view drops no line
}

TEST(PosologieControllerTest, TheGearsSavedSettingsReachTheStatusAndTheProviders)
{
    Counter counter;
    counter.settings = {{"printer_name", "TD"}, {"enabled", false}};
    PosologieControllerOptions options = counter.options();
    options.services.printer_settings_saver = [&counter](const json& values) {
        counter.settings = values;
        return std::error_code();
    };
    std::vector<QWidget*> parents;
    options.run_printer_dialog = [&parents](LabelPrinterDialog& dialog) {
        parents.push_back(dialog.parentWidget());
        EXPECT_FALSE(dialog.enabled_box()->isChecked());
        dialog.enabled_box()->setChecked(true);
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "Enregistrer") {
                button->click();
            }
        }
    };
    PosologieController controller(std::move(options));
    Q_EMIT controller.handle()->clicked();
    PosologiePanel& panel = *controller.panel();
    EXPECT_EQ(panel.status()->text(), "Impression d'étiquettes désactivée sur ce poste");
    EXPECT_FALSE(panel.printer_ok());
    EXPECT_EQ(controller.capacity_provider()("MED", "X"), 30); // the fixed form alone
    EXPECT_FALSE(static_cast<bool>(controller.plan_provider()));

    panel.btn_gear()->click();
    ASSERT_EQ(parents, std::vector<QWidget*>{&panel});
    EXPECT_EQ(counter.settings["enabled"], true);
    EXPECT_EQ(panel.status()->text(), "TD");
    EXPECT_TRUE(panel.printer_ok());
}

TEST(PosologieControllerTest, PrintAllPrintsEveryLineMarksThemAndFoldsOnlyAfterACompleteSuccess)
{
    Counter counter;
    counter.fail_key_b = true;
    PosologieController controller(counter.options());
    counter.lines = view({line("A"), line("B"), line("C")});
    Q_EMIT controller.handle()->clicked();
    PosologiePanel& panel = *controller.panel();
    counter.events.clear();

    panel.btn_all()->click();
    EXPECT_EQ(counter.workers, 1);
    EXPECT_EQ(counter.events, std::vector<std::string>{"poso_tout_imprimer"});
    QApplication::processEvents();
    ASSERT_EQ(counter.printed.size(), 3U);
    EXPECT_EQ(panel.rows()[0]->btn_print()->text(), "Imprimée ✓");
    EXPECT_EQ(panel.rows()[1]->btn_print()->text(), "Échec");
    EXPECT_EQ(panel.rows()[2]->btn_print()->text(), "Imprimée ✓");
    EXPECT_EQ(std::count(counter.events.begin(), counter.events.end(), "print_failed_PilotRefused"), 1);
    EXPECT_TRUE(panel.isVisible());

    counter.fail_key_b = false;
    counter.events.clear();
    panel.btn_all()->click();
    QApplication::processEvents();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(counter.events.back(), "poso_ferme_apres_tout_imprimer");

    counter.settings = {{"printer_name", ""}};
    Q_EMIT controller.handle()->clicked();
    panel.set_printer_status("", true); // buttons enabled although no printer is named
    counter.events.clear();
    panel.rows()[0]->btn_print()->click();
    EXPECT_EQ(counter.workers, 2);
    EXPECT_TRUE(counter.events.empty());
    EXPECT_EQ(panel.status()->text(), "Aucune imprimante d'étiquettes — cliquez sur l'engrenage pour en choisir une");
}

TEST(PosologieControllerTest, TheTabStandsAboveAVisibleNeighbour)
{
    Counter counter;
    QWidget neighbour;
    neighbour.move(1000, 600);
    PosologieControllerOptions options = counter.options();
    options.neighbor_handle_getter = [&neighbour] { return &neighbour; };
    const PosologieController controller(std::move(options));
    EXPECT_EQ(controller.default_y(), std::nullopt); // hidden
    neighbour.show();
    EXPECT_EQ(controller.default_y(), neighbour.y() - 170 - 14);

    PosologieControllerOptions failing = counter.options();
    failing.neighbor_handle_getter = []() -> QWidget* { throw std::runtime_error("absent"); };
    EXPECT_EQ(PosologieController(std::move(failing)).default_y(), std::nullopt);
}

} // namespace velmora::trevalix::ui::posologie_controller_test
