/*
 * Checks the functions that feed the side tabs, then the building of the tabs themselves. The
 * first tests set switches, addresses or widget visibility by hand and read what the providers
 * return, including the label settings written to a configuration file. The later ones pass
 * build_side_panels factories that make small recording or failing controllers, and judge the
 * result by the controllers' counters, the captured log and the handles. Factories hand ownership
 * to the panels, so the raw pointers kept by the tests are good only while those panels live.
 */
#include <stdexcept>

#include <QWidget>
#include <gtest/gtest.h>

#include "app/side_panels.h"
#include "core/log.h"
#include "support/log_capture.h"

namespace side_panels_test {

using velmora::app::HandleGetter;
using velmora::counter::InterviewSwitches;
using velmora::counter::StationState;

// A station with default start values, so each test turns on just the switches it needs and the
// rest keep their defaults.
std::unique_ptr<StationState> fresh_state()
{
    return std::make_unique<StationState>(velmora::counter::StationStart{},
                                          velmora::counter::make_endpoints("http://127.0.0.1:1", "http://127.0.0.1:2"));
}

TEST(SidePanelProviders, InterviewSwitchByKind)
{
    auto state = fresh_state();
    InterviewSwitches switches;
    // Neighbouring switches get opposite values, so a kind wired to the wrong one is likely to
    // show up.
    switches.entretien_enabled = false;
    switches.femme_enceinte_enabled = true;
    switches.mad_enabled = true;
    switches.orthese_genou_enabled = false;
    // Only two accompaniment kinds are listed. "avk" is off by its own entry, while "aod", absent
    // from the map, must read as on.
    switches.accompaniment_interviews_enabled = {{"avk", false}, {"asthme", true}};
    state->switches().set_interviews(switches);

    // "aod" and "anything else" look alike but differ: a known accompaniment kind without an entry
    // defaults to on, an unknown kind to off. "opioides" is off because its switch is left at its
    // default.
    const struct {
        const char* kind;
        bool expected;
    } cases[] = {
        {"avk", false},           // its own switch
        {"aod", true},            // an accompaniment kind the map lacks
        {"asthme", true},
        {"femme_enceinte", true},
        {"mad", true},
        {"orthese_genou", false},
        {"opioides", false},      // the opioid interview's switch
        {"anything else", false},
    };
    for (const auto& c : cases) {
        // Adds the kind to a failure message, since all the cases share one expectation line.
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(velmora::app::interview_enabled(*state, c.kind), c.expected);
    }
}

TEST(SidePanelProviders, LinksOnlyWhileTheirEntryIsOn)
{
    auto state = fresh_state();
    state->set_orthese_genou_url("https://orthese.example/");
    state->set_mad_url("https://mad.example/");
    // The addresses are already set, so the empty results come from the switches, which are still
    // off by default.
    EXPECT_EQ(velmora::app::orthese_genou_url_provider(*state), "");
    EXPECT_EQ(velmora::app::mad_url_provider(*state), "");

    InterviewSwitches switches;
    switches.orthese_genou_enabled = true;
    switches.mad_enabled = true;
    state->switches().set_interviews(switches);
    EXPECT_EQ(velmora::app::orthese_genou_url_provider(*state), "https://orthese.example/");
    EXPECT_EQ(velmora::app::mad_url_provider(*state), "https://mad.example/");
}

TEST(SidePanelProviders, NeighboursPreferTheVisibleTabs)
{
    // Top-level widgets start hidden, and the test shows them one at a time to change the outcome.
    QWidget ovela;
    QWidget entretien;
    QWidget conseil;
    const HandleGetter none{};
    // The getters are called at each lookup, so the same ones serve before and after a tab is
    // shown.
    const HandleGetter get_ovela = [&] { return &ovela; };
    const HandleGetter get_entretien = [&] { return &entretien; };
    const HandleGetter get_conseil = [&] { return &conseil; };

    EXPECT_EQ(velmora::app::conseil_neighbor(get_entretien, get_ovela), nullptr) << "hidden tabs are no neighbour";
    ovela.show();
    EXPECT_EQ(velmora::app::conseil_neighbor(get_entretien, get_ovela), &ovela);
    // With both tabs visible the interview one wins, although it was shown last: the preference is
    // fixed and does not follow the order of showing.
    entretien.show();
    EXPECT_EQ(velmora::app::conseil_neighbor(get_entretien, get_ovela), &entretien);
    // Empty getters are accepted and count as having no tab.
    EXPECT_EQ(velmora::app::conseil_neighbor(none, none), nullptr);

    // The advice tab's own neighbour serves as the fallback. While conseil is hidden the lookup
    // falls through to entretien; once it is shown, conseil itself is chosen.
    const auto neighbour = [&] { return velmora::app::conseil_neighbor(get_entretien, get_ovela); };
    EXPECT_EQ(velmora::app::posologie_neighbor(get_conseil, neighbour), &entretien);
    conseil.show();
    EXPECT_EQ(velmora::app::posologie_neighbor(get_conseil, neighbour), &conseil);
}

TEST(SidePanelProviders, HandleListHasFourEntriesInOrder)
{
    QWidget ovela;
    QWidget posologie;
    // The second getter is empty and the third returns null. Both must keep their place as a null
    // entry, so that a position in the list still tells which tab it belongs to.
    const auto list = velmora::app::handle_list([&] { return &ovela; }, {}, [] { return nullptr; },
                                                [&] { return &posologie; });
    EXPECT_EQ(list, (std::vector<QWidget*>{&ovela, nullptr, nullptr, &posologie}));
}

TEST(SidePanelProviders, LabelSettingsFromTheControllersMap)
{
    // Keys missing from the map leave their fields unset, which means no change. Height is the
    // exception: it is null rather than unset, and null is itself a value to store.
    const auto empty = velmora::app::label_settings_update(nlohmann::json::object());
    EXPECT_FALSE(empty.printer_name || empty.enabled || empty.width_mm || empty.pad_x_mm || empty.margin_mm
                 || empty.font_pt);
    EXPECT_TRUE(empty.height_mm.is_null()) << "a missing height asks for a continuous roll";

    const auto full = velmora::app::label_settings_update(
        {{"printer_name", "Brother QL"}, {"enabled", true}, {"width_mm", 62}, {"height_mm", nullptr},
         {"pad_x_mm", 1.5}, {"margin_mm", 2}, {"font_pt", 9}});
    // Values are carried over as JSON and not converted, so the text stays text and 62 stays a
    // number.
    EXPECT_EQ(full.printer_name, nlohmann::ordered_json("Brother QL"));
    EXPECT_EQ(full.width_mm, nlohmann::ordered_json(62));
    EXPECT_TRUE(full.height_mm.is_null()) << "an explicit null asks for a continuous roll";
    EXPECT_EQ(full.font_pt, nlohmann::ordered_json(9));
}

TEST(SidePanelProviders, TheLabelWriterStoresAContinuousRollWhenTheMapHasNoHeight)
{
    const auto path = std::filesystem::temp_directory_path() / "side_panels_test_label_config.json";
    // The file name is fixed, so a copy left by an interrupted run is removed first; its values
    // would otherwise be loaded as if this test had stored them.
    std::filesystem::remove(path);
    velmora::settings::ConfigStore config(path);
    // A default error_code means success. The height is given as the integer 30 and compared with
    // 30.0, which JSON numbers treat as equal.
    EXPECT_EQ(velmora::app::save_label_settings(config, {{"height_mm", 30}, {"font_pt", 9}}), std::error_code());
    EXPECT_EQ(config.load_label_printer_settings().at("label_media_height_mm"), 30.0);

    // The second save names only the printer. Height goes from 30 to null because its absence is
    // written as null, while the font size of 9 from the first save is kept.
    EXPECT_EQ(velmora::app::save_label_settings(config, {{"printer_name", "QL-800"}}), std::error_code());
    const auto stored = config.load_label_printer_settings();
    EXPECT_TRUE(stored.at("label_media_height_mm").is_null());
    EXPECT_EQ(stored.at("label_printer_name"), "QL-800");
    EXPECT_EQ(stored.at("label_font_pt"), 9) << "the other missing entries stay";
    std::filesystem::remove(path);
}

// Counts its starts, which tells a tab that was only built from one that was also started.
class RecordingEdge final : public velmora::ui::EdgeHandleController {
public:
    void start() override { ++starts; }
    void hide() override {}
    int starts = 0;
};

// Stands for a scan controller that is built normally and then fails when its flags are applied,
// so the failure comes after construction.
class FailingScan final : public velmora::ui::PrescriptionScanController {
public:
    void apply_flags(const nlohmann::json&) override { throw std::runtime_error("flags refused"); }
    void restack_qr() override {}
};

TEST(SidePanels, APrescriptionScanFailureLeavesTheOtherTabsAndTheKeepAlive)
{
    auto state = fresh_state();
    // Only the advice tab is enabled; ovela keeps its default of off, so the two tabs show both
    // outcomes in a single build.
    state->set_conseil_enabled(true);
    velmora::ui::UiController hub(velmora::ui::UiControllerOptions{});
    velmora::settings::ConfigStore config(std::filesystem::temp_directory_path() / "side_panels_test_config.json");
    velmora::testing::LogCapture capture("side_panels_test");
    const auto log = velmora::core::logger("side_panels_test");
    velmora::app::SidePanels panels;
    // A borrowed view of the controller the factory hands over. It is filled in during the build
    // and stays valid as long as panels owns the controller.
    RecordingEdge* conseil = nullptr;
    velmora::app::SidePanelFactories factories;
    factories.ovela = [](const velmora::app::SidePanelContext&) {
        return velmora::app::SidePanel<velmora::ui::EdgeHandleController>{std::make_unique<RecordingEdge>(), {}};
    };
    factories.conseil = [&conseil](const velmora::app::SidePanelContext&) {
        auto controller = std::make_unique<RecordingEdge>();
        conseil = controller.get();
        return velmora::app::SidePanel<velmora::ui::EdgeHandleController>{std::move(controller), {}};
    };
    factories.trevalix = [](const velmora::app::SidePanelContext&) {
        return velmora::app::SidePanel<velmora::ui::PrescriptionScanController>{std::make_unique<FailingScan>(), {}};
    };
    velmora::app::build_side_panels(panels, factories, *state, hub, config, *log);

    // The failed controller is not kept, so later code sees an empty slot instead of a
    // half-configured tab.
    EXPECT_EQ(panels.trevalix.controller, nullptr);
    ASSERT_NE(conseil, nullptr);
    EXPECT_EQ(conseil->starts, 1);
    // The controller exists even though the tab is disabled: being off prevents the start, not the
    // construction.
    EXPECT_EQ(dynamic_cast<RecordingEdge&>(*panels.ovela.controller).starts, 0) << "ovela_enabled starts false";
    ASSERT_NE(panels.handle_keepalive, nullptr);
    EXPECT_TRUE(panels.handle_keepalive->active());
    const auto infos = capture.messages(spdlog::level::info);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "[OVELA] Disabled (ovela_enabled=False)"), infos.end());
    EXPECT_NE(std::find(infos.begin(), infos.end(), "[CONSEIL] Edge handle shown"), infos.end());
    // The whole list of warnings is compared, so the refused flags must give exactly one, ending
    // with the exception's text.
    EXPECT_EQ(capture.messages(spdlog::level::warn),
              std::vector<std::string>{"[TREVALIX] greffe NON branch\u00e9e : flags refused"});
}

TEST(SidePanels, WithoutThePrescriptionScanPackageOneLineAndNoPosologieTab)
{
    auto state = fresh_state();
    velmora::ui::UiController hub(velmora::ui::UiControllerOptions{});
    velmora::settings::ConfigStore config(std::filesystem::temp_directory_path() / "side_panels_test_config.json");
    velmora::testing::LogCapture capture("side_panels_test");
    velmora::app::SidePanels panels;
    // No factory at all: no tab can be built, and the exact comparison below allows a single info
    // line for the whole build.
    velmora::app::build_side_panels(panels, {}, *state, hub, config, *velmora::core::logger("side_panels_test"));
    EXPECT_EQ(capture.messages(spdlog::level::info),
              std::vector<std::string>{"[TREVALIX] paquet absent \u2014 greffe inactive"});
    // Handles of tabs that were never built are still accepted by handle_list and give null in all
    // four places.
    EXPECT_EQ(velmora::app::handle_list(panels.ovela.handle, panels.entretien.handle, panels.conseil.handle,
                                        panels.trevalix.handle),
              (std::vector<QWidget*>{nullptr, nullptr, nullptr, nullptr}));
}

// Notes which test panel it was asked to open and reports success, so a true result can come from
// here.
class RecordingInterviews final : public velmora::ui::InterviewTabController {
public:
    void set_enabled(bool) override {}
    bool ouvrir_trod(const std::string& outil) override
    {
        opened.push_back(outil);
        return true;
    }
    std::vector<std::string> opened;
};

TEST(SidePanels, TheAdviceChatOpensTestPanelsThroughTheInterviewControllerOnceThereIsOne)
{
    auto state = fresh_state();
    velmora::ui::UiController hub(velmora::ui::UiControllerOptions{});
    velmora::settings::ConfigStore config(std::filesystem::temp_directory_path() / "side_panels_test_config.json");
    const auto log = velmora::core::logger("side_panels_test");
    // Keeps the callback handed to the advice tab so that the test can call it after the build, as
    // the chat would.
    std::function<bool(const std::string&)> conseil_opener;
    RecordingInterviews* interviews = nullptr;
    velmora::app::SidePanelFactories factories;
    factories.conseil = [&conseil_opener](const velmora::app::SidePanelContext& context) {
        // Runs in both builds, so the second replaces the callback kept from the first.
        conseil_opener = context.ouvrir_trod;
        return velmora::app::SidePanel<velmora::ui::EdgeHandleController>{std::make_unique<RecordingEdge>(), {}};
    };

    velmora::app::SidePanels without;
    velmora::app::build_side_panels(without, factories, *state, hub, config, *log);
    // The callback is supplied even when there is no interview controller; its absence shows as a
    // false result, not as an empty function.
    ASSERT_TRUE(conseil_opener);
    EXPECT_FALSE(conseil_opener("angine")) << "no interview controller: nothing opens";

    factories.entretien = [&interviews](const velmora::app::SidePanelContext&) {
        auto controller = std::make_unique<RecordingInterviews>();
        interviews = controller.get();
        return velmora::app::SidePanel<velmora::ui::InterviewTabController>{std::move(controller), {}};
    };
    // A second, separate set of panels, built with the interview factory added. It must stay alive
    // for the checks below, which read the controller it owns through the raw pointer.
    velmora::app::SidePanels with;
    velmora::app::build_side_panels(with, factories, *state, hub, config, *log);
    EXPECT_TRUE(conseil_opener("cystite"));
    ASSERT_NE(interviews, nullptr);
    // The name arrives unchanged and once. The earlier "angine" request is not replayed when a
    // controller appears later.
    EXPECT_EQ(interviews->opened, std::vector<std::string>{"cystite"});
}

} // namespace side_panels_test
