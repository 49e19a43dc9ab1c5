// The ticket window the hub builds on its own (no factory given): its first ticks are the ones the server serves
// at the moment each window opens, and its printing follows the same switch as the hub's corner cards, with one
// default when the program hands no switch.

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include "counter/ticket/printing_default.h"
#include "ui/cards/advice_card.h"
#include "ui/hub/hub_corners_fixture.h"
#include "ui/selection/selection_fixture.h"

namespace velmora::ui::testing {
namespace hub_selection_window_test {

using nlohmann::json;

class HubSelectionWindowTest : public HubCornersTest {
protected:
    ~HubSelectionWindowTest() override
    {
        close_all();
        own_hub.reset();
    }

    // A hub whose ticket window is built by its default path over `selection`.
    UiController& make_hub(HubServices hub_services, SelectionServices selection)
    {
        AdviceFlowServices advice;
        advice.download_picture = [](const std::string&) { return QImage(); };
        advice.clipboard = [](const QString&) {};
        advice.selection = std::move(selection);
        hub_services.run_detached = [](std::string, std::function<void()> body) { body(); };
        own_hub = std::make_unique<UiController>(UiControllerOptions{
            .display = &display, .services = std::move(hub_services), .advice = std::move(advice)});
        return *own_hub;
    }

    // Shows an advice card with one free advice and one product, then closes it: the window opens.
    SelectionDialog* advice_window(UiController& controller)
    {
        controller.showFlow(nlohmann::ordered_json(
            {{"ordonnance_id", 11}, {"all_gratuit", {conseil("Boire")}}, {"all_payant", {produit("Sirop", "34009")}},
             {"eligibilities", {elig("VACCINE_FLU", "Grippe")}}}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* card = qobject_cast<NotificationWidget*>(w); card != nullptr && !card->is_closed()) {
                QPushButton* cross = button_named(*card, QStringLiteral("\u2715"));
                if (cross != nullptr) {
                    cross->click();
                }
            }
        }
        return open_window();
    }

    static SelectionDialog* open_window()
    {
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<SelectionDialog*>(w); dialog != nullptr && dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    static void close_all()
    {
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* card = qobject_cast<NotificationWidget*>(w); card != nullptr) {
                card->dismiss_silently();
            }
            if (auto* dialog = qobject_cast<SelectionDialog*>(w); dialog != nullptr) {
                dialog->reject();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static std::vector<bool> ticks(const SelectionDialog& dialog)
    {
        std::vector<bool> out;
        for (const auto* cards : {&dialog.elig_cards(), &dialog.cg_cards(), &dialog.cp_cards()}) {
            for (const auto* card : *cards) {
                out.push_back(card->cb()->isChecked());
            }
        }
        return out;
    }

    SelectionRecorder recorder;
    std::unique_ptr<UiController> own_hub;
};

TEST_F(HubSelectionWindowTest, EachWindowStartsWithTheTicksServedWhenItOpens)
{
    SelectionDefaults served{.eligibilites = false, .conseils_gratuits = true, .conseils_payants = true};
    SelectionServices selection = recorder.services();
    selection.selection_defaults = [&served] { return served; };
    UiController& controller = make_hub(services(), std::move(selection));

    SelectionDialog* first = advice_window(controller);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ticks(*first), (std::vector<bool>{false, true, true}));
    first->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The settings block changed the defaults while the program ran: the next window takes them.
    served = SelectionDefaults{.eligibilites = true, .conseils_gratuits = false, .conseils_payants = true};
    SelectionDialog* second = advice_window(controller);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ticks(*second), (std::vector<bool>{true, false, true}));
}

TEST_F(HubSelectionWindowTest, UnreadableServedTicksFallBackOnTheWindowsOwn)
{
    SelectionServices selection = recorder.services();
    selection.selection_defaults = []() -> SelectionDefaults { throw std::runtime_error("state gone"); };
    UiController& controller = make_hub(services(), std::move(selection));
    SelectionDialog* window = advice_window(controller);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ticks(*window), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[UI] selection_defaults illisibles, cases par défaut : state gone"});
}

TEST_F(HubSelectionWindowTest, TheWindowPrintsOnlyWhenTheHubsSwitchSaysSo)
{
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "printing on" : "printing off");
        printing_enabled = enabled;
        SelectionServices selection = recorder.services();
        selection.printer_values = {};
        recorder.prints.clear();
        UiController& controller = make_hub(services(), std::move(selection));

        controller.showEligibilitiesOnly("A9", json::array({elig("bilan_prevention", "Bilan")}), false, 30);
        SelectionDialog* window = open_window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->print_button()->text(), enabled ? QStringLiteral("Imprimer") : QStringLiteral("Valider"));
        window->print_button()->click();
        EXPECT_EQ(recorder.prints.size(), enabled ? 1U : 0U);
        close_all();
    }
}

TEST_F(HubSelectionWindowTest, WithoutASwitchTheHubAndTheWindowBothTakeTheStationDefault)
{
    HubServices hub_services = services();
    hub_services.ticket_printing_enabled = {};
    SelectionServices selection = recorder.services();
    selection.printer_values = {};
    UiController& controller = make_hub(std::move(hub_services), std::move(selection));

    controller.showEligibilityNotif(json::array({elig("VACCINE_FLU", "Grippe")}), nullptr);
    ASSERT_NE(controller.elig_notif(), nullptr);
    const bool bubble_prints = button_named(*controller.elig_notif(), "Imprimer ces éligibilités") != nullptr;

    SelectionDialog* window = advice_window(controller);
    ASSERT_NE(window, nullptr);
    const bool window_prints = window->print_button()->text() == QStringLiteral("Imprimer");

    EXPECT_EQ(bubble_prints, counter::TICKET_PRINTING_ENABLED_DEFAULT);
    EXPECT_EQ(window_prints, counter::TICKET_PRINTING_ENABLED_DEFAULT);
}

} // namespace hub_selection_window_test
} // namespace velmora::ui::testing
