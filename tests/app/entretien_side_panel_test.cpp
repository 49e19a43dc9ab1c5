/*
 * Checks how the entretien panel is wired to the objects around it. One test fills a station
 * state, a config store and a held identity, builds the side panels from them, reads those values
 * back from the tab and the controller, then hides the tab with a hub signal. The other wraps
 * recording factories and notes which insurance lookup each one is handed.
 */
#include "app/entretien_side_panel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/log.h"

namespace entretien_side_panel_test {

using velmora::counter::InterviewSwitches;
using velmora::counter::StationState;

TEST(EntretienSidePanel, JoinedToTheHubAndFedByTheRunningState)
{
    StationState state(velmora::counter::StationStart{},
                       velmora::counter::make_endpoints("http://127.0.0.1:1", "http://127.0.0.1:2"));
    InterviewSwitches switches;
    switches.entretien_enabled = true;
    switches.mad_enabled = true;
    state.switches().set_interviews(switches);
    // The spaces around the address are deliberate: the controller must give it back trimmed.
    state.set_mad_url(" https://mad.example/ ");
    QTemporaryDir dir;
    velmora::settings::ConfigStore config(std::filesystem::path(dir.path().toStdString()) / "config.json");
    // Counted from the top of the usable screen, so a 30 px bar there gives 150. It is saved
    // before the build, since the tab must open at the stored height.
    const int top = QGuiApplication::primaryScreen()->availableGeometry().top() + 120;
    config.save_entretien_handle_y(top);
    auto tenue = std::make_shared<velmora::vouchers::IdentiteTenue>();
    tenue->lue("Martin", "Lea", "01/02/1990");

    velmora::ui::UiController hub(velmora::ui::UiControllerOptions{});
    velmora::app::SidePanels panels;
    velmora::app::SidePanelFactories factories;
    factories.entretien = velmora::app::entretien_side_panel_factory({.identite_tenue = tenue});
    velmora::app::build_side_panels(panels, factories, state, hub, config, *velmora::core::logger("entretien_panel_test"));

    auto& controller = dynamic_cast<velmora::entretien::EntretienController&>(*panels.entretien.controller);
    QWidget* const tab = panels.entretien.handle();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->isVisible());
    EXPECT_EQ(tab->y(), top);
    EXPECT_EQ(controller._current_mad_url(), "https://mad.example/");
    EXPECT_EQ(controller._contexte()["nom"], "Martin");

    // No event loop runs between the signal and the check, so the tab must hide within the emit
    // itself.
    Q_EMIT hub.entretienVisibilityChanged(false);
    EXPECT_FALSE(tab->isVisible());
}

TEST(EntretienSidePanel, EachVoucherAsksTheInsuranceWithItsOwnLookupAndTheOtherPanelsWithTheControllers)
{
    using velmora::entretien::AssuranceProvider;
    using velmora::entretien::PanelArgs;
    // The lookup ignores the patient and answers with its own tag, which shows who was asked.
    const auto named = [](const char* name) {
        return AssuranceProvider([name](const std::string&, const std::string&, const std::string&) {
            return nlohmann::ordered_json{{"asked", name}};
        });
    };
    std::vector<std::string> asked;
    // Calls the lookup it was given, as a panel would, and returns null because no widget is
    // needed here.
    const auto recording = [&asked](const PanelArgs& args) -> std::unique_ptr<velmora::entretien::InterviewPanel> {
        asked.push_back(args.assurance_provider("N", "P", "").at("asked").get<std::string>());
        return nullptr;
    };
    velmora::entretien::InterviewPanelFactories factories;
    factories.bon_grippe = recording;
    factories.bon_vaccin = recording;
    factories.mcisaac = recording;
    factories = velmora::app::with_voucher_lookups(std::move(factories), named("flu voucher"), named("vaccine voucher"));

    const PanelArgs controllers{.assurance_provider = named("controller")};
    factories.bon_grippe(controllers);
    factories.bon_vaccin(controllers);
    factories.mcisaac(controllers);
    EXPECT_EQ(asked, (std::vector<std::string>{"flu voucher", "vaccine voucher", "controller"}));
}

} // namespace entretien_side_panel_test
