// The program's objects built as the counter builds them, on a simulated desk with a temporary data folder and
// fake main and health-data servers, and the hooks the monitor, the basket session, the interview panel and the
// installation report are given of them: a hook left unbound or bound to the wrong object shows here as a memory
// that is never noted or never forgotten, or a report that never leaves.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QComboBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/component_wiring.h"
#include "app/counter_main.h"
#include "app/entretien_side_panel.h"
#include "app/hub_relay.h"
#include "app/install_report_inputs.h"
#include "app/monitor_wiring.h"
#include "app/program_objects.h"
#include "app/trevalix_side_panel.h"
#include "core/atomic_write.h"
#include "core/log.h"
#include "core/threads.h"
#include "counter/hds/hds_client.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/stats/usage_stats.h"
#include "entretien/ui/cystite_panel.h"
#include "entretien/ui/entretien_panel.h"
#include "entretien/ui/kit_colorectal_panel.h"
#include "entretien/ui/mcisaac_panel.h"
#include "support/fake_hds_server.h"
#include "support/fake_main_reports.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "support/sim_printers.h"
#include "trevalix/ui/label_printer_dialog.h"
#include "trevalix/ui/posologie_controller.h"
#include "ui/hub/ui_controller.h"
#include "vouchers/bon_grippe.h"
#include "vouchers/ui/bon_vaccin_panel.h"

namespace program_wiring_test {

using velmora::app::HubRelay;
using velmora::app::ProgramObjects;

// What the relay forwards, kept outside the hub so it can be read after the hub is gone.
struct Calls {
    // Entries stand in call order, and two of the overrides append their arguments after a colon,
    // so one comparison with an expected list checks which calls came, their order and their
    // values.
    std::vector<std::string> names;
};

// Stands in for the hub behind a relay: an override only appends to the shared list and does no
// interface work, so it needs no Qt event loop.
class RecordingHub final : public velmora::counter::HubSignals {
public:
    // The recorder holds a share of the list and not the list itself, so the entries stay readable
    // once the recorder has been destroyed.
    explicit RecordingHub(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    void show_flow(const nlohmann::ordered_json&) override { calls_->names.push_back("show_flow"); }
    void show_eligibilities_only(const std::string&, const nlohmann::json&, bool, int) override
    {
        calls_->names.push_back("show_eligibilities_only");
    }
    // Only the number of items is kept: an array of two gives "show_eligibility_notif:2". The
    // second argument is ignored, so a test may pass null for it.
    void show_eligibility_notif(const nlohmann::json& items, const nlohmann::json&) override
    {
        calls_->names.push_back("show_eligibility_notif:" + std::to_string(items.size()));
    }
    void show_substitution_notif(const nlohmann::json&) override { calls_->names.push_back("show_substitution_notif"); }
    void apply_font_scale(double) override { calls_->names.push_back("apply_font_scale"); }
    // Both values go into the entry, date first, so swapped arguments would show: ("04/03/2025",
    // "ref") gives "show_bilan_followup:04/03/2025:ref".
    void show_bilan_followup(const std::string& last_billed, const std::string& patient_ref) override
    {
        calls_->names.push_back("show_bilan_followup:" + last_billed + ":" + patient_ref);
    }

private:
    std::shared_ptr<Calls> calls_;
};

// SetUp builds a fresh set of objects for each test, over one running state and one settings store
// that the fixture also shares. Tests take hook sets from these objects, drive them as a caller
// would, then read the objects or the requests received by the two fake servers.
class ProgramWiring : public ::testing::Test {
protected:
    // The order matters: the desk is written and the servers have their answers before the objects
    // are created, so whatever the creation or the first hook reads is already in place. A fatal
    // assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(data_.isValid());
        desk_.set_known_folder("ProgramData", desk_.folder() / "ProgramData");
        ASSERT_TRUE(desk_.write());
        main_.answer_json("POST", velmora::counter::ELIGIBILITY_STATS_API_PATH, nlohmann::json::object());
        // The main server hands out the key of the fake health-data server itself, so the two
        // servers agree on the credentials used by the interview tests.
        main_.answer_json("POST", velmora::counter::HDS_CREDENTIALS_PATH, {{"api_key", hds_.api_key()}});
        velmora::counter::StationStart start;
        // The tests work out their expected patient references from this same number, so changing
        // it here means changing "123456" in each of them.
        start.identity.num_pharma = "123456";
        start.identity.pharmacy_id = "PH-TEST";
        // Both base addresses come from the fake servers, so what the objects send through these
        // endpoints can be read back in the tests.
        state_ = std::make_shared<velmora::counter::StationState>(
            start, velmora::counter::make_endpoints(main_.base_url(), hds_.base_url()));
        config_ = std::make_shared<velmora::settings::ConfigStore>(data_dir() / "config.json");
        context_.bundle_dir = data_dir();
        context_.data_dir = data_dir();
        context_.log_file = data_dir() / "velmora_wp_feedback.log";
        context_.log = velmora::core::logger("program_wiring_test");
        // The fixture keeps its own shares of the state and the settings beside those it hands
        // over. A test on lifetimes therefore has to reset the fixture's shares as well before it
        // can conclude anything.
        objects_ = ProgramObjects::create(context_, state_, config_);
    }

    // The same temporary folder serves as program folder, data folder and place of the log, and it
    // is removed with the fixture.
    std::filesystem::path data_dir() const { return std::filesystem::path(data_.path().toStdString()); }

    // Without a relay the hooks are built with no hub, which is enough for tests that only read
    // the objects. It dereferences the fixture's objects, so it must not be called once they have
    // been reset.
    velmora::counter::MonitorServices monitor(std::shared_ptr<HubRelay> relay = {})
    {
        return velmora::app::monitor_services(*objects_, velmora::app::MonitorWiringInputs{.hub = std::move(relay)});
    }

    // The interview panel as the program builds it over these objects.
    velmora::app::SidePanel<velmora::ui::InterviewTabController> entretien_panel()
    {
        // The first call makes the factory from the sources and the second builds the panel. The
        // state and the settings are passed as plain pointers, which keep nothing alive, so the
        // fixture's shares must still be there.
        return velmora::app::entretien_side_panel_factory(velmora::app::entretien_host_sources(*objects_))(
            velmora::app::SidePanelContext{.state = state_.get(), .config = config_.get()});
    }

    // Dates are given in ISO form, year first. Three empty values stand for no patient on screen.
    void set_patient(const std::optional<std::string>& nom, const std::optional<std::string>& prenom,
                     const std::optional<std::string>& dob)
    {
        objects_->patient_state.set_patient_state({.nom = nom, .prenom = prenom, .dob = dob});
    }

    // The prescription scan's side panel built over `config` (the scan turned on) and its POSOLOGIE tab opened;
    // nothing when the tab or its panel is missing.
    velmora::trevalix::ui::PosologiePanel* open_posologie(velmora::app::SidePanels& panels,
                                                          velmora::ui::UiController& hub,
                                                          velmora::settings::ConfigStore& config)
    {
        // The flags are copied, changed and set back as a whole, so the other flags keep their
        // values. This has to come before the panels are built, since the panel is created from
        // the running state.
        nlohmann::ordered_json flags = state_->trevalix_flags();
        flags["trevalix_enabled"] = true;
        state_->set_trevalix_flags(flags);
        velmora::app::SidePanelFactories factories;
        factories.trevalix = velmora::app::trevalix_side_panel_factory(*objects_);
        // The settings store is the caller's and not the fixture's, which lets a test pass one
        // whose writes are refused.
        velmora::app::build_side_panels(panels, factories, *state_, hub, config, *context_.log);
        // A cast to a reference throws when the controller has another type, so a wrong factory
        // stops the test here instead of giving a null pointer to follow.
        auto& side = dynamic_cast<velmora::app::TrevalixSidePanel&>(*panels.trevalix.controller);
        velmora::trevalix::ui::PosologieController* const tab = side.posologie();
        if (tab == nullptr) {
            return nullptr;
        }
        // Emitting the handle's signal follows the same path as a click on the tab, and the panel
        // is asked for only afterwards.
        Q_EMIT tab->handle()->clicked();
        return tab->panel();
    }

    // The first-run report the program sends for `inputs`, as the main server received it.
    nlohmann::json sent_first_run_report(const velmora::counter::InstallReportInputs& inputs)
    {
        velmora::testing::install_main_reports_routes(main_);
        // The station callable reads the fixture's objects when the report is made, not when the
        // reporter is built. The objects must therefore be set at the time of the call, including
        // after a test has replaced them.
        const auto reporter = std::make_shared<velmora::counter::InstallReporter>(
            std::make_shared<velmora::core::HttpClient>(), nullptr,
            velmora::counter::InstallReporterOptions {.base_url = main_.base_url(),
                                                      .station = [this] { return objects_->report_station(); },
                                                      .data_dir = data_dir()});
        // The posts are read straight after this call with no wait, so the helper relies on the
        // report having been sent by the time it returns.
        reporter->maybe_send_first_run_report(inputs, 0, true);
        const auto reports = velmora::testing::posts_to(main_, velmora::testing::DESKTOP_RUN_REPORT_ROUTE);
        // Google Test's fatal assertions need a function returning void, so this helper uses the
        // non-fatal kind and goes on to the fallbacks below.
        EXPECT_EQ(reports.size(), 1U);
        const auto body = reports.empty() ? std::nullopt : reports[0].json();
        EXPECT_TRUE(body);
        // With no report or an unreadable body the caller gets an empty object, and the failures
        // recorded above tell why its own checks then fail.
        return body.value_or(nlohmann::json::object());
    }

    // Waits up to 10 s for `done`.
    static bool eventually(const std::function<bool()>& done)
    {
        // The steady clock is not moved by a change of the system time, so the limit stays ten
        // seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the limit, so one that already holds returns at once and
        // a last success just at the limit still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            // This only sleeps and runs no Qt events. A condition that depends on queued events
            // has to call processEvents itself, as the label printing test does.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Members are destroyed in reverse order of declaration: the program's objects go first, then
    // the settings and the state, then the servers and the desk, and this folder last. Moving a
    // member changes what the objects can still reach while they are being destroyed.
    QTemporaryDir data_;
    velmora::testing::SimDesk desk_;
    velmora::testing::FakeServer main_;
    velmora::testing::FakeHdsServer hds_;
    std::shared_ptr<velmora::counter::StationState> state_;
    std::shared_ptr<velmora::settings::ConfigStore> config_;
    velmora::app::ProgramContext context_;
    std::shared_ptr<ProgramObjects> objects_;
};

// Notes are made through the basket session's hooks and forgotten through the monitor's. The test
// passes only if both sets are bound to the same memories in the shared objects.
TEST_F(ProgramWiring, ANewPersonForgetsEveryPerPersonMemoryTheSessionNoted)
{
    const velmora::counter::ScanSessionServices session = velmora::app::session_services(*objects_, nullptr);
    EXPECT_TRUE(session.vaccin_autre_noter(std::string("REPEVAX SUSP INJ SER")));
    // No vaccine name means nothing to note and gives false. The name noted just before stays in
    // place, as the check that the memory is not empty shows further down.
    EXPECT_FALSE(session.vaccin_autre_noter(std::nullopt));
    EXPECT_TRUE(session.opioide_scanne_noter("TRAMADOL 50MG GELULE"));
    session.note_vaccin_grippe(std::string("VAXIGRIP TETRA SUSP INJ"));
    // One item in the shape the monitor passes on: the boxes map a product code to a number, next
    // to a headroom. Only the presence of the pending entry is checked, not these figures.
    const nlohmann::json pending = nlohmann::json::array(
        {{{"category", "STRIPS_CEILING"}, {"strips_counter", {{"boxes", {{"3400930000001", 50}}}, {"headroom", 10}}}}});

    const velmora::counter::MonitorServices services = monitor();
    services.note_pending_strips("DURAND", "ANNE", pending.get<velmora::counter::Items>());
    // The four memories are shown to hold something before the reset. Without this, the empty
    // values expected afterwards would also be met by hooks that never noted anything.
    ASSERT_TRUE(objects_->test_strips->pending_strips());
    EXPECT_FALSE(objects_->vaccin_autre->courant().empty());
    EXPECT_FALSE(objects_->opioide_scanne->courant().empty());
    EXPECT_FALSE(objects_->bon_grippe->vaccin_grippe_courant().empty());

    // The name speaks only of the age, but this one call also clears the pending strips, the other
    // vaccine, the scanned opioid and the flu vaccine. A new per-person memory belongs in this
    // test too.
    services.reset_patient_age();
    EXPECT_FALSE(objects_->test_strips->pending_strips());
    EXPECT_EQ(objects_->vaccin_autre->courant(), "");
    EXPECT_EQ(objects_->opioide_scanne->courant(), "");
    EXPECT_EQ(objects_->bon_grippe->vaccin_grippe_courant(), "");
}

// The monitor's hook takes the short names, an ISO date and the full canonical name, and the
// holder must come out with the form the voucher shows.
TEST_F(ProgramWiring, TheIdentityReadReachesTheVoucherHolderWithItsCanonicalFormAndDisplayDate)
{
    const velmora::counter::MonitorServices services = monitor();
    // The last argument is the fuller reading: taking the surname DUPONT off "DUPONT JEAN PIERRE"
    // leaves "JEAN PIERRE", which replaces the shorter "JEAN". The date 1950-03-04 is turned round
    // to 04/03/1950.
    services.bon_grippe_identite_lue("DUPONT", "JEAN", std::string("1950-03-04"), std::string("DUPONT JEAN PIERRE"));
    const auto held = objects_->bon_grippe_identite->courante();
    // Fatal on purpose, since the lines after it read through the optional.
    ASSERT_TRUE(held);
    EXPECT_EQ(held->nom, "DUPONT");
    EXPECT_EQ(held->prenom, "JEAN PIERRE");
    EXPECT_EQ(held->naissance, "04/03/1950");
    services.bon_grippe_perdue();
    EXPECT_TRUE(objects_->bon_grippe_identite->courante()) << "the identity is held for a while after the loss";
}

// The running state is left as the fixture starts it, with no MoovCare setting served, so the
// checks describe the behaviour with the service off.
TEST_F(ProgramWiring, MoovCareHooksFollowTheServedSettings)
{
    const velmora::counter::MonitorServices services = monitor();
    EXPECT_FALSE(services.moovcare_active());
    // A scanned card comes back as an object carrying the scanned text as its member_id, and
    // without a card that key is left out altogether rather than set empty.
    EXPECT_EQ(services.moovcare_carte_scan(std::string("TI:42")).value("member_id", ""), "TI:42");
    EXPECT_FALSE(services.moovcare_carte_scan(std::nullopt).contains("member_id"));
    const velmora::counter::Items lines = {{{"category", "ACCOMP_ANTICANCER"}, {"label", "Anticancéreux oraux"}}};
    // The hook splits the lines in two groups, those kept as interviews and those reduced to a QR
    // code. The checks cover both halves, so a line that was lost or doubled would show.
    const auto [kept, qr_only] = services.separer_qr_seul(lines, true);
    EXPECT_EQ(kept, lines) << "MoovCare off: every line stays an interview";
    EXPECT_TRUE(qr_only.empty());
    EXPECT_FALSE(services.moovcare_armer(std::nullopt));
    // A std::function converts to true when something is bound to it. The hook is checked for
    // being bound but is not called.
    EXPECT_TRUE(services.renouv_ref_lue) << "the renewal follow-up is part of this build";
}

TEST_F(ProgramWiring, TheCanonicalIdentityAndTheAccompanimentReferencesUseThePharmacyNumber)
{
    const velmora::counter::MonitorServices services = monitor();
    // Same rule as for the voucher's holder: the surname MARTIN is taken off the full reading and
    // the rest, "PAUL ANDRE", becomes the first names.
    EXPECT_EQ(services.identite_canonique(std::string("MARTIN PAUL ANDRE"), "MARTIN", "PAUL"),
              std::make_pair(std::string("MARTIN"), std::string("PAUL ANDRE")));
    const auto ref = services.hds_accomp_patient_ref("MARTIN", "PAUL", std::string("1960-01-02"));
    ASSERT_TRUE(ref);
    // The pair of checks proves that the pharmacy number enters the fingerprint: the same patient
    // gives the expected value under 123456 and another one under 654321.
    EXPECT_EQ(ref, velmora::counter::hds_accomp_patient_ref("123456", "MARTIN", "PAUL", "1960-01-02"));
    EXPECT_NE(ref, velmora::counter::hds_accomp_patient_ref("654321", "MARTIN", "PAUL", "1960-01-02"));
    // Without a date of birth there is no reference at all, so callers have to handle an empty
    // result.
    EXPECT_FALSE(services.hds_accomp_patient_ref("MARTIN", "PAUL", std::nullopt));
    // Without an accompaniment item the cycle keeps the items whose act was not billed recently.
    const velmora::counter::Items items = {{{"category", "VACCIN"}, {"act_billed_recently", false}}};
    EXPECT_EQ(services.apply_accompaniment_cycle(items, ref, {}), items);
}

TEST_F(ProgramWiring, TheDiscoveryOfAStoppingMonitorEndsWithoutTheDirectoryOrAFailure)
{
    const velmora::counter::MonitorServices services = monitor();
    velmora::core::Event stop;
    // The event is set before the call, so the discovery meets the stop from its start and has no
    // reason to go to the network.
    stop.set();
    EXPECT_FALSE(services.ensure_server_discovered(stop));
    // A stop is not a failure: the count must stay at zero, otherwise quitting would look like an
    // unreachable directory.
    EXPECT_EQ(objects_->discovery->discovery_failures(), 0);
    EXPECT_TRUE(main_.requests_to("GET", std::string(velmora::counter::ELIG_SERVER_LOOKUP_PATH)).empty());
}

// The completion is given straight to the controller, without opening a panel, and is then
// followed to two places: the statistics on the main server and the journal on the health-data
// server.
TEST_F(ProgramWiring, ACompletedInterviewIsCountedSentAndRecordedForThePatientOnScreen)
{
    const auto panel = entretien_panel();
    auto& controller = dynamic_cast<velmora::entretien::EntretienController&>(*panel.controller);
    set_patient("DURAND", "ANNE", "1958-05-12");
    // The capture starts before the completion, because the message comes from another thread and
    // could be written before a later capture existed.
    const velmora::testing::LogCapture log(velmora::counter::STATS_LOGGER);

    controller._fin_entretien(
        {{"category", "KIT_COLORECTAL_REMIS"}, {"label", "Kit colorectal remis"}, {"print_state", "printed"}});

    // The statistics leave at once, on their own thread, with the completion counted under its print state.
    ASSERT_TRUE(eventually([&] {
        return !log.messages_starting(spdlog::level::info, "[ELIGSTAT] 1 entr").empty();
    })) << "the completion's statistics were never sent";
    // Read only once the log has announced the sending, so the request has arrived and exactly one
    // is expected.
    const auto stats = main_.requests_to("POST", velmora::counter::ELIGIBILITY_STATS_API_PATH);
    ASSERT_EQ(stats.size(), 1U);
    // The body is searched as plain text, so the test holds to the category and the print state
    // being present and not to the layout around them.
    const std::string stats_body = stats[0].body;
    EXPECT_NE(stats_body.find("KIT_COLORECTAL_REMIS"), std::string::npos) << stats_body;
    EXPECT_NE(stats_body.find("printed"), std::string::npos) << stats_body;

    // The interview goes to the health-data journal under the fingerprint of the patient on screen.
    ASSERT_TRUE(eventually([&] { return !hds_.requests(velmora::fakes::HDS_ROUTE_ACCOMP_LOG).empty(); }));
    const auto journal = hds_.requests(velmora::fakes::HDS_ROUTE_ACCOMP_LOG)[0].json();
    ASSERT_TRUE(journal);
    // The journal has its own names for interviews: the category KIT_COLORECTAL_REMIS is recorded
    // there as "depistage_colorectal".
    EXPECT_EQ(journal->value("interview_type", ""), "depistage_colorectal");
    // The two fallbacks differ on purpose. A missing reference reads as an empty string on one
    // side and as "?" on the other, so two absent values can't pass for equal.
    EXPECT_EQ(journal->value("patient_ref", ""),
              velmora::counter::hds_accomp_patient_ref("123456", "DURAND", "ANNE", "1958-05-12").value_or("?"));
}

TEST_F(ProgramWiring, InterviewPanelsReadThePatientOnScreenAndAHeldIdentityGetsItsFingerprint)
{
    const auto panel = entretien_panel();
    auto& controller = dynamic_cast<velmora::entretien::EntretienController&>(*panel.controller);
    set_patient("DURAND", "ANNE", "1958-05-12");
    // The patient was set after the panel was built, so a correct answer shows that the controller
    // asks for the patient at each call and keeps no copy from its creation.
    const nlohmann::ordered_json on_screen = controller._contexte();
    EXPECT_EQ(on_screen.value("nom", ""), "DURAND");
    // The interview context gives the date day first: 1958-05-12 on screen becomes 12/05/1958.
    EXPECT_EQ(on_screen.value("naissance", ""), "12/05/1958");
    EXPECT_FALSE(on_screen.value("patient_ref", "").empty());

    // No patient on screen: the identity held for the vouchers takes its place with its own fingerprint.
    set_patient(std::nullopt, std::nullopt, std::nullopt);
    // The patient on screen is cleared first, since the held identity serves only when there is
    // none. Its date is already day first, and the expected fingerprint is worked out from that
    // same form.
    objects_->bon_grippe_identite->lue("MARTIN", "PAUL", "02/01/1960");
    const nlohmann::ordered_json held = controller._contexte();
    EXPECT_EQ(held.value("nom", ""), "MARTIN");
    EXPECT_EQ(held.value("patient_ref", ""),
              velmora::counter::hds_accomp_patient_ref("123456", "MARTIN", "PAUL", "02/01/1960").value_or("?"));
}

TEST_F(ProgramWiring, EachInterviewTestAndVoucherEntryOfTheMenuOpensItsRealPanelOnceAndReusesIt)
{
    // The switches are set before the panel is built and enabled, so that the entries that depend
    // on them are in the menu when it is read.
    velmora::counter::InterviewSwitches switches;
    switches.entretien_enabled = true;
    switches.femme_enceinte_enabled = true;
    state_->switches().set_interviews(switches);
    const auto panel = entretien_panel();
    auto& controller = dynamic_cast<velmora::entretien::EntretienController&>(*panel.controller);
    controller.set_enabled(true);

    using velmora::entretien::InterviewPanel;
    // The entry is a piece of the menu label to look for, the key is the name under which the
    // controller keeps the panel, and the function tells whether the opened panel has the expected
    // type.
    struct Case {
        const char* entry;
        const char* key;
        std::function<bool(InterviewPanel*)> real;
    };
    // The argument is a null pointer that only carries the panel type to the template and is never
    // followed. The returned function accepts the type itself and classes derived from it.
    const auto is = []<class Panel>(Panel*) {
        return [](InterviewPanel* opened) { return dynamic_cast<Panel*>(opened) != nullptr; };
    };
    // The flu voucher is compared by typeid, which wants exactly that class, where a dynamic_cast
    // would also let a derived one through. The loop has already checked the pointer when this
    // runs, as typeid on a null one would throw.
    const Case cases[] = {
        {"Femme enceinte", "femme_enceinte", is(static_cast<velmora::entretien::EntretienPanel*>(nullptr))},
        {"Opioïdes", "opioides", is(static_cast<velmora::entretien::EntretienPanel*>(nullptr))},
        {"TROD angine", "angine", is(static_cast<velmora::entretien::McIsaacPanel*>(nullptr))},
        {"TROD cystite", "cystite", is(static_cast<velmora::entretien::CystitePanel*>(nullptr))},
        {"Kit dépistage colorectal", "kit_colorectal", is(static_cast<velmora::entretien::KitColorectalPanel*>(nullptr))},
        {"Bon vaccination grippe", "bon_grippe",
         [](InterviewPanel* opened) { return typeid(*opened) == typeid(velmora::vouchers::BonGrippePanel); }},
        {"Bon vaccin (hors grippe)", "bon_vaccin", is(static_cast<velmora::vouchers::BonVaccinPanel*>(nullptr))},
    };
    for (const Case& c : cases) {
        // The key is turned into a string_view because comparing two char pointers would compare
        // addresses and not text.
        if (std::string_view(c.key) == "bon_grippe" && !velmora::vouchers::actif()) {
            continue;  // offered only while the voucher's coverage period runs
        }
        // The first pass builds the panel and the second must find the same one.
        for (int opening = 0; opening < 2; ++opening) {
            std::function<void()> open;
            // The menu is read again at each opening, so its callbacks are fresh. The label is
            // searched and not compared whole, because it may carry an icon before the text.
            for (const auto& option : controller._chooser_options()) {
                if (option.label.contains(QString::fromUtf8(c.entry))) {
                    open = option.cb;
                }
            }
            ASSERT_TRUE(open) << c.entry;
            // On the first pass this may be null and is not compared. On the second it is the
            // panel built by the first, and opening the entry again must give that same address.
            InterviewPanel* const before = controller.panel(c.key);
            open();
            InterviewPanel* const opened = controller.panel(c.key);
            ASSERT_NE(opened, nullptr) << c.entry;
            EXPECT_TRUE(c.real(opened)) << c.entry;
            EXPECT_TRUE(opened->isVisible()) << c.entry;
            if (opening == 1) {
                EXPECT_EQ(opened, before) << c.entry << " is built once and reused";
            }
            // Closed between the two passes, so that being visible on the second one proves the
            // entry showed the panel again.
            opened->close();
        }
    }
    // The panels built by the loop are fetched first, so the direct way in, ouvrir_trod, can be
    // shown to reuse them instead of building its own.
    InterviewPanel* const angine = controller.panel("angine");
    EXPECT_TRUE(controller.ouvrir_trod("angine"));
    EXPECT_EQ(controller.panel("angine"), angine);
    EXPECT_TRUE(angine->isVisible());
    InterviewPanel* const cystite = controller.panel("cystite");
    EXPECT_TRUE(controller.ouvrir_trod("cystite"));
    EXPECT_EQ(controller.panel("cystite"), cystite);
    EXPECT_TRUE(cystite->isVisible());
    controller.stop();
}

// Boxes answered without a window: the "Fiche enregistrée" box is closed.
class SilentBoxes final : public velmora::entretien::PanelMessages {
public:
    // Nothing is shown, so no box waits for an answer and blocks the test.
    void information(QWidget*, const QString&, const QString&) override {}
    // The texts are kept, so a test can check that generating a sheet raised no warning and print
    // them if it did.
    void warning(QWidget*, const QString&, const QString& text) override { warnings << text; }
    Choix fiche_enregistree(QWidget*, const QString&) override { return Choix::Fermer; }
    QStringList warnings;
};

// One patient is followed through the whole path: the answer of the health-data server marks the
// step menu, picks the theme to open, and the generated sheet is recorded back on that server.
TEST_F(ProgramWiring, ChronicCareStepsFollowThePatientsCycleAndGapsOnTheHealthDataServer)
{
    velmora::counter::InterviewSwitches switches;
    switches.entretien_enabled = true;
    // Only a kind set to false is switched off. A kind that is absent from the map counts as
    // enabled: avk isn't listed here and is still offered in the menu below.
    switches.accompaniment_interviews_enabled = {{"aod", false}};
    state_->switches().set_interviews(switches);
    // The rest of the test follows from this answer: step 1 is done, step 2 comes next, and the
    // one gap, surveillance, decides which thematic panel opens.
    hds_.answer_json(velmora::fakes::HDS_ROUTE_ACCOMP_CHECK,
                     {{"accompaniments",
                       {{{"interview_key", "avk"}, {"current_step", 1}, {"next_step", 2}, {"eval_gaps", {"surveillance"}}}}},
                      {"entretiens", nlohmann::json::array()},
                      {"resolution", nlohmann::json::object()}});
    velmora::app::EntretienHostSources sources = velmora::app::entretien_host_sources(*objects_);
    // Shared with the panel, so the warnings can still be read here after the controller has used
    // the boxes.
    const auto boxes = std::make_shared<SilentBoxes>();
    // The replacements have to be made before the factory is called, since the panel is built from
    // these sources.
    sources.step_services.panel.messages = boxes;
    const std::filesystem::path sheet = data_dir() / "sheet.pdf";
    // The stub creates no file. It only returns a path and adds it to the list of produced files,
    // which is enough for the steps that follow, and it needs a list that isn't null.
    sources.step_services.build_pdf = [sheet](const auto&, const auto&, const auto&, int, const auto&, const auto&,
                                              std::vector<std::filesystem::path>* produced) {
        produced->push_back(sheet);
        return sheet;
    };
    const auto panel = velmora::app::entretien_side_panel_factory(sources)(
        velmora::app::SidePanelContext{.state = state_.get(), .config = config_.get()});
    // The full controller type is needed here for the step menu and the choice of themes used
    // below.
    auto& controller = dynamic_cast<velmora::entretien::EntretienControllerFull&>(*panel.controller);
    controller.set_enabled(true);
    set_patient("DURAND", "ANNE", "1958-05-12");
    const std::string durand = velmora::counter::hds_accomp_patient_ref("123456", "DURAND", "ANNE", "1958-05-12").value();

    // The menu offers the enabled kinds after the base's interviews.
    std::vector<std::string> kinds;
    std::function<void()> open_avk;
    for (const auto& option : controller._chooser_options()) {
        if (option.section == "entretiens") {
            kinds.push_back(option.label.toStdString());
        }
        if (option.label == QString::fromUtf8("🩸  AVK")) {
            open_avk = option.cb;
        }
    }
    // Fatal, because the next line steps back three places from the end, which would be out of
    // range in a shorter list.
    ASSERT_GE(kinds.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(kinds.end() - 3, kinds.end()),
              (std::vector<std::string>{"🩸  AVK", "🫁  Asthme", "🎗️  Anticancéreux oraux"}));

    // The step menu is marked from the record of the patient on screen.
    ASSERT_TRUE(open_avk);
    open_avk();
    // The menu is read only after the entry's callback has run, since opening the entry is what
    // creates it.
    const auto* menu = controller.step_chooser();
    ASSERT_NE(menu, nullptr);
    std::vector<QString> steps;
    // Each row of the layout is a widget, and its first label holds the step's title together with
    // its mark.
    for (int i = 0; i < menu->buttons_layout()->count(); ++i) {
        steps.push_back(menu->buttons_layout()->itemAt(i)->widget()->findChild<QLabel*>()->text());
    }
    // current_step 1 marks the first row as done, next_step 2 marks the second as the one to do,
    // and the third has no mark.
    EXPECT_EQ(steps, (std::vector<QString>{QString::fromUtf8("Entretien 1 — Évaluation  ✓ fait"),
                                           QString::fromUtf8("Entretien 2 — Thématique  ▶ à faire"),
                                           QString::fromUtf8("Entretien 3 — Thématique / bilan")}));
    const auto checks = hds_.requests(velmora::fakes::HDS_ROUTE_ACCOMP_CHECK);
    ASSERT_FALSE(checks.empty());
    // The last lookup is the one that counts, as there may have been earlier ones. It must carry
    // the fingerprint of the patient on screen.
    EXPECT_EQ(checks.back().json()->value("patient_ref", ""), durand);

    // Interview 2 has its official form: the evaluation's gap opens at once, with no choice of themes, and the
    // thematic panel recalls the evaluation's item.
    controller._open_entretien("avk", 2);
    EXPECT_EQ(controller.picker(), nullptr);
    // The controller files step panels under the kind, the step and the theme, joined by "#". The
    // theme here comes from the server's gap, while the evaluation has none and is filed as
    // "avk#1".
    auto* thematic = dynamic_cast<velmora::entretien::StepPanel*>(controller.panel("avk#2#surveillance"));
    ASSERT_NE(thematic, nullptr);
    EXPECT_TRUE(thematic->isVisible());
    // The gap arrives as the bare key "surveillance", and at least one label of the panel must
    // show the evaluation's full wording for it.
    bool reminded = false;
    for (const QLabel* label : thematic->findChildren<QLabel*>()) {
        reminded = reminded || label->text().contains(QString::fromUtf8("surveillance de l'INR"));
    }
    EXPECT_TRUE(reminded);
    EXPECT_EQ(thematic->field("nom")->text(), "DURAND");

    // Generated: one report, recorded in the patient's cycle on the health-data server.
    thematic->_generate();
    // Checked before waiting for the record: a refused sheet would raise a warning, and its text
    // says more than a wait that runs out.
    EXPECT_TRUE(boxes->warnings.isEmpty()) << boxes->warnings.join("\n").toStdString();
    ASSERT_TRUE(eventually([&] { return !hds_.requests(velmora::fakes::HDS_ROUTE_ACCOMP_RECORD).empty(); }));
    const auto record = hds_.requests(velmora::fakes::HDS_ROUTE_ACCOMP_RECORD)[0].json();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value("patient_ref", ""), durand);
    EXPECT_EQ(record->value("interview_key", ""), "avk");
    // The recorded step is the one opened, 2, and not the step 1 that the server gave as current.
    EXPECT_EQ((*record)["step"], 2);

    // The evaluation panel kept for Durand resets itself when it docks for another patient.
    controller._open_entretien("avk", 1);
    auto* evaluation = dynamic_cast<velmora::entretien::StepPanel*>(controller.panel("avk#1"));
    ASSERT_NE(evaluation, nullptr);
    // A value that belongs to Durand. Were it still there after the change of patient, it would
    // end up on another person's sheet.
    evaluation->field("inr")->setText("2,5");
    set_patient("MARTIN", "PAUL", "1960-01-02");
    controller._open_entretien("avk", 1);
    // It must be the same panel object. The empty field checked below then proves a reset, since a
    // newly built panel would be empty anyway.
    EXPECT_EQ(controller.panel("avk#1"), evaluation);
    EXPECT_EQ(evaluation->field("nom")->text(), "MARTIN");
    EXPECT_EQ(evaluation->field("inr")->text(), "");
    controller.stop();
}

// Only the hook sets and the uploader are kept while the fixture's own shares are dropped. Each
// hook is then called, so one that held a plain pointer or reference would reach destroyed
// objects.
TEST_F(ProgramWiring, WhatOneShotThreadsCallOutlivesTheProgramLettingGoOfItsObjects)
{
    // What the basket analysis, the interview report, the insurance lookup and the log upload hold, taken as the
    // program hands them out; then the program lets go of its objects, running state and settings, as at quit.
    velmora::testing::install_main_reports_routes(main_);
    const velmora::counter::ScanSessionServices session = velmora::app::session_services(*objects_, nullptr);
    const velmora::app::EntretienHostSources entretien = velmora::app::entretien_host_sources(*objects_);
    const std::shared_ptr<const velmora::counter::LogUploader> uploader = objects_->log_uploader;
    // Weak pointers watch the objects and the state without keeping them alive, so they tell
    // whether the hooks alone do.
    const std::weak_ptr<ProgramObjects> objects_left = objects_;
    const std::weak_ptr<velmora::counter::StationState> state_left = state_;
    objects_.reset();
    state_.reset();
    config_.reset();
    // Fatal, because the calls below would otherwise run on objects that are gone. From here on
    // the fixture's pointers are null, so its helpers can't be used.
    ASSERT_FALSE(objects_left.expired()) << "the one-shot threads' shares keep the objects";

    // The basket analysis after its wait on the server.
    EXPECT_EQ(session.station().identity.num_pharma, "123456");
    // These three calls have no result to check. They must simply complete on objects held by
    // nothing but the hooks.
    session.mesure("basket_sent");
    session.count_basket_sent();
    session.note_window_passage(nlohmann::json(4242), session.basket_passage_key());
    // The insurance lookup of a docked interview panel, with no eligibility server known.
    EXPECT_EQ(entretien.assurance_provider("MARTIN", "PAUL", "02/01/1960").value("status", ""), "offline");
    // A completed interview's statistics leave on their own thread with the pharmacy number.
    entretien.on_completed({{"category", "KIT_COLORECTAL_REMIS"}, {"label", "Kit"}, {"stat_only", true}});
    // These statistics are sent from another thread, so their arrival has to be waited for, unlike
    // the log upload below, which is read as soon as the call returns.
    ASSERT_TRUE(eventually([&] {
        return !main_.requests_to("POST", velmora::counter::ELIGIBILITY_STATS_API_PATH).empty();
    }));
    EXPECT_NE(main_.requests_to("POST", velmora::counter::ELIGIBILITY_STATS_API_PATH)[0].body.find("123456"),
              std::string::npos);
    // The log upload asked by the server names the station.
    uploader->upload_local_log();
    const auto uploads = main_.requests_to("POST", velmora::testing::DESKTOP_LOGS_UPLOAD_ROUTE);
    ASSERT_EQ(uploads.size(), 1U);
    // The part is checked for presence first, because the next line follows the pointer.
    ASSERT_NE(uploads[0].part("num_pharma"), nullptr);
    EXPECT_EQ(uploads[0].part("num_pharma")->content, "123456");

    // The reports hold the running state themselves.
    EXPECT_FALSE(state_left.expired());
}

// The substitution notice copies its code through the application's clipboard even on a machine whose optional
// text clipboard was not found.
TEST_F(ProgramWiring, TheSubstitutionNoticeCopiesThroughTheApplicationClipboardWithoutTheTextClipboard)
{
    // The precondition of the test: with the optional text clipboard present, the copy could have
    // gone through it and the test would prove nothing.
    ASSERT_FALSE(objects_->context.features.has_clipboard);
    // Emptied first, so a text left by something else can't make the last check pass.
    QGuiApplication::clipboard()->clear();
    const velmora::ui::UiControllerOptions options = velmora::app::hub_options(*objects_, qApp);
    // Calling an unbound std::function throws, so the hook is checked before it is used.
    ASSERT_TRUE(options.services.copy_barcode_to_clipboard);
    EXPECT_EQ(options.services.copy_barcode_to_clipboard(nlohmann::json("3400936404540")), "3400936404540");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("3400936404540"));
}

// A set whose members held a share of it would never be freed. The weak pointer shows this in two
// steps: still alive while the hook sets exist, gone as soon as they are.
TEST_F(ProgramWiring, TheObjectsGoWithTheLastShareOfThem)
{
    // No object of the set keeps a share of the set itself: with the wiring's callables gone, so are the objects.
    const std::weak_ptr<ProgramObjects> objects_left = objects_;
    {
        // These two live only in this inner block. Its end releases the last shares, so the check
        // after it must stay outside the braces.
        const velmora::counter::ScanSessionServices session = velmora::app::session_services(*objects_, nullptr);
        const velmora::app::EntretienHostSources entretien = velmora::app::entretien_host_sources(*objects_);
        objects_.reset();
        EXPECT_FALSE(objects_left.expired());
    }
    EXPECT_TRUE(objects_left.expired());
}

// The program's watchers over the basket session, each held in its pause as the program ends: once the program has
// let go of the watcher, the session and its objects, the objects are gone, destroyed here on the main thread,
// before the watcher's thread goes on to its end, where their Qt objects would go off their thread.
TEST_F(ProgramWiring, TheObjectsGoWithTheProgramsLastShareWhileAWatchersThreadIsHeldBeforeItsEnd)
{
    using Pause = std::function<void(double seconds)>;
    // The two watchers have unrelated types. A shared pointer to void can hold either and still
    // destroys it with its own destructor, so the loop treats them alike.
    struct Case {
        const char* watcher;
        std::function<std::shared_ptr<void>(std::shared_ptr<velmora::counter::ScanSession>, Pause)> start;
    };
    const std::vector<Case> cases {
        {"F7 detector",
         [](std::shared_ptr<velmora::counter::ScanSession> session, Pause pause) -> std::shared_ptr<void> {
             // The window search finds nothing, so the detector has nothing to act on and simply
             // reaches its pause.
             std::shared_ptr<velmora::rarazuvuv::RarAzuvuvF7TriggerThread> detector
                 = velmora::app::f7_detector(std::move(session),
                                             {.find = [] { return std::vector<velmora::rarazuvuv::WindowSnapshot> {}; },
                                              .pause = std::move(pause)});
             detector->start();
             return detector;
         }},
        {"scan log",
         [this](std::shared_ptr<velmora::counter::ScanSession> session, Pause pause) -> std::shared_ptr<void> {
             std::shared_ptr<velmora::counter::ZevevIdazThread> tail = velmora::app::scan_log_thread(
                 data_dir() / "zevevidaz.log", std::move(session), {.pause = std::move(pause)});
             tail->start();
             return tail;
         }},
    };
    for (const Case& test : cases) {
        // The first event tells the test that the watcher's thread is in its pause, and the second
        // lets that thread go on.
        struct Gate {
            velmora::core::Event paused;
            velmora::core::Event resume;
        };
        // The pause callable takes its own share, since the watcher's thread may still be using
        // the events after this pass of the loop has ended.
        const auto gate = std::make_shared<Gate>();
        // The previous pass ended by releasing the objects, so the next watcher gets a new set
        // over the same state and settings.
        if (!objects_) {
            objects_ = ProgramObjects::create(context_, state_, config_);
        }
        // The session has no hub, and its hooks hold the shares of the objects that this test is
        // about.
        auto session = std::make_shared<velmora::counter::ScanSession>(
            nullptr, velmora::app::session_services(*objects_, nullptr));
        std::shared_ptr<void> watcher = test.start(session, [gate](double) {
            gate->paused.set();
            gate->resume.wait();
        });
        // The shares may be dropped only once the thread is known to be held, otherwise the
        // outcome would depend on how far it had got.
        ASSERT_TRUE(gate->paused.wait(30.0)) << test.watcher;

        const std::weak_ptr<ProgramObjects> objects_left = objects_;
        // The watcher, the session and the fixture's share are released in turn. If the paused
        // thread had a share of its own, the objects would outlive all three.
        watcher.reset();
        session.reset();
        objects_.reset();
        // This has to come before the resume. Once released, the thread could end and drop its
        // share, which would hide that it had been holding one.
        EXPECT_TRUE(objects_left.expired()) << test.watcher << "'s thread holds the program's objects";
        gate->resume.set();
    }
}

TEST_F(ProgramWiring, TheInstallationReportSeesTheScreensAndTheScanLogWhereItLandsOnThisMachine)
{
    const std::filesystem::path local = data_dir() / "zevevidaz.log";
    // An empty file is enough, since only its existence is reported.
    std::ofstream(local) << "";
    const std::string windows_path = "C:\\WPHARMA\\zevevidaz.log";
    // The scan log is given twice: the Windows path is the one shown, the local path is the one
    // where the file is looked for.
    const velmora::counter::InstallReportInputs inputs = velmora::app::install_report_inputs(
        *objects_, {.windows_path = windows_path, .local_path = local}, std::string("D:\\WPHARMA\\integration.log"));

    // The expected size is read from Qt at run time and not written as a number, so the test works
    // on whatever screen it runs with.
    const QSize primary = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(inputs.platform.screen_count, static_cast<int>(QGuiApplication::screens().size()));
    EXPECT_EQ(inputs.platform.screen_resolution,
              std::to_string(primary.width()) + "x" + std::to_string(primary.height()));

    // The report shows the Windows path and finds the file the path names on this machine.
    const nlohmann::json body = sent_first_run_report(inputs);
    const auto& rarazuvuv = body["metrics"]["rarazuvuv"];
    // The path stays as Windows writes it although the file was found under the temporary folder,
    // so the two paths were not mixed up.
    EXPECT_EQ(rarazuvuv["zevevidaz_path"], windows_path);
    EXPECT_EQ(rarazuvuv["zevevidaz_found"], true);
    EXPECT_EQ(rarazuvuv["integration_log_found"], true);
    EXPECT_EQ(body["metrics"]["platform"]["screen_resolution"], inputs.platform.screen_resolution);
}

TEST(ProgramWiringDates, IsoDatesOfTheMonitorBecomeCalendarDates)
{
    using velmora::app::iso_date_of;
    using std::chrono::year, std::chrono::month, std::chrono::day;
    // A time after the date is dropped, so "2024-02-29T10:00" gives 29 February 2024. The same day
    // in 2023 does not exist and gives nothing, and so do a date written day first, one without
    // leading zeros, an empty text and no text.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::chrono::year_month_day>>> cases = {
        {std::string("1950-03-04"), std::chrono::year_month_day{year{1950}, month{3}, day{4}}},
        {std::string("2024-02-29T10:00"), std::chrono::year_month_day{year{2024}, month{2}, day{29}}},
        {std::string("2023-02-29"), std::nullopt},
        {std::string("04/03/1950"), std::nullopt},
        {std::string("1950-3-4"), std::nullopt},
        {std::string(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(iso_date_of(text), expected) << text.value_or("<none>");
    }
}

TEST(ProgramWiringRelay, AWorkerOutlivingTheHubNeverReachesIt)
{
    const auto calls = std::make_shared<Calls>();
    // Held by a unique_ptr so that the test decides when the hub is destroyed, while the relay
    // built over it lives on.
    auto hub = std::make_unique<RecordingHub>(calls);
    const auto relay = std::make_shared<HubRelay>(*hub);
    relay->show_bilan_followup("04/03/2025", "ref");
    relay->show_eligibility_notif(nlohmann::json::array({1, 2}), nullptr);

    // The worker keeps the relay past the hub, as an analysis thread of the session may.
    std::shared_ptr<velmora::counter::HubSignals> held = relay;
    // The relay must be detached before the hub goes. In the other order, a call from the worker
    // in between would reach a destroyed hub.
    relay->detach();
    hub.reset();
    std::thread worker([held] {
        held->show_flow(nlohmann::ordered_json::object());
        held->show_eligibility_notif(nlohmann::json::array({1}), nullptr);
    });
    // Joined before the list is read, as nothing else orders the worker's calls with the
    // comparison below.
    worker.join();
    // Only the two calls made before the detachment are there; the worker's two went nowhere and
    // raised nothing.
    EXPECT_EQ(calls->names,
              (std::vector<std::string>{"show_bilan_followup:04/03/2025:ref", "show_eligibility_notif:2"}));
}

TEST(ProgramWiringRelay, TheHubEmitsTheFollowUpQuestionAndTheServerSwitchesAsQtSignals)
{
    velmora::ui::UiController hub(velmora::ui::UiControllerOptions{});
    // The spies are connected before the calls, because a signal emitted earlier would not be
    // counted.
    QSignalSpy followup(&hub, &velmora::ui::UiController::showBilanFollowup);
    QSignalSpy ovela(&hub, &velmora::ui::UiController::ovelaVisibilityChanged);
    QSignalSpy flags(&hub, &velmora::ui::UiController::trevalixFlagsChanged);
    HubRelay relay(hub);
    relay.show_bilan_followup("04/03/2025", "abc");
    // The switches don't pass through the relay: the hub also implements this second interface and
    // is called through it directly.
    velmora::counter::SettingsBlockSignals& switches = hub;
    switches.ovela_visibility_changed(false);
    switches.trevalix_flags_changed(nlohmann::ordered_json{{"trevalix_enabled", true}});
    // Each count is a fatal check, since reading the first signal of an empty spy would be out of
    // range.
    ASSERT_EQ(followup.count(), 1);
    EXPECT_EQ(followup.at(0).at(0).toString(), "04/03/2025");
    EXPECT_EQ(followup.at(0).at(1).toString(), "abc");
    ASSERT_EQ(ovela.count(), 1);
    EXPECT_FALSE(ovela.at(0).at(0).toBool());
    ASSERT_EQ(flags.count(), 1);
    EXPECT_EQ(flags.at(0).at(0).value<nlohmann::json>(), (nlohmann::json{{"trevalix_enabled", true}}));
}

// The flag is set in the running state before the panel is built. Names and products given to the
// counter's contact must then appear in the controller's core, which shows that the two are
// connected.
TEST_F(ProgramWiring, TheCountersIdentityReachesThePrescriptionScanController)
{
    nlohmann::ordered_json flags = state_->trevalix_flags();
    flags["trevalix_enabled"] = true;
    state_->set_trevalix_flags(flags);
    velmora::ui::UiController hub(velmora::ui::UiControllerOptions{});
    velmora::app::SidePanels panels;
    velmora::app::SidePanelFactories factories;
    factories.trevalix = velmora::app::trevalix_side_panel_factory(*objects_);
    velmora::app::build_side_panels(panels, factories, *state_, hub, *config_, *context_.log);
    auto& panel = dynamic_cast<velmora::app::TrevalixSidePanel&>(*panels.trevalix.controller);
    EXPECT_TRUE(panel.controller().flags().enabled);

    // The contact is called as the counter's side would call it, and the result is read on the
    // panel's side.
    objects_->trevalix->_trevalix_identity("Martin", "Paul");
    const auto held = panel.controller().core()->identity().current();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->nom, "Martin");
    objects_->trevalix->_trevalix_observe("3400936583412", "DOLIPRANE");
    EXPECT_EQ(panel.controller().core()->sale().codes().size(), 1u);

    // The shutdown resets the controller, which stops the capture.
    const auto core = panel.controller().core();
    EXPECT_TRUE(core->capture_running());
    // This destroys the controller, so the panel reference above must not be used afterwards. The
    // core stays readable because it was taken out beforehand.
    panels.trevalix = {};
    EXPECT_FALSE(core->capture_running());
}

// Two objects that reach each other would leak if both links were shares. All outside holders are
// dropped, and both must then be gone.
TEST_F(ProgramWiring, ThePrescriptionScanContactAndItsControllerDoNotKeepEachOtherAlive)
{
    // The contact holds the controller's core, whose event callables reach the contact.
    velmora::ui::UiController hub(velmora::ui::UiControllerOptions{});
    velmora::app::SidePanels panels;
    velmora::app::SidePanelFactories factories;
    factories.trevalix = velmora::app::trevalix_side_panel_factory(*objects_);
    velmora::app::build_side_panels(panels, factories, *state_, hub, *config_, *context_.log);
    // Taken as a weak pointer, since a shared one would itself keep the contact alive and spoil
    // the test.
    const std::weak_ptr<velmora::counter::TrevalixContact> contact_left = objects_->trevalix;
    const std::weak_ptr<ProgramObjects> objects_left = objects_;
    // The panels and the factory made over the objects are dropped along with the fixture's share,
    // so that nothing outside is left to keep the set alive.
    panels = {};
    factories = {};
    objects_.reset();
    EXPECT_TRUE(objects_left.expired());
    EXPECT_TRUE(contact_left.expired());
}

TEST_F(ProgramWiring, APrintFromThePosologieTabReachesTheLabelPrinterAndTheGearOpensItsDialog)
{
    const std::string td = "Brother TD-2130N";
    // The printer is added and written to the simulated desk before the panel opens, so that it is
    // found when the panel checks its printer.
    velmora::testing::SimPrinters printers(desk_);
    printers.add({.name = td, .caps = {.dpi_x = 203, .dpi_y = 203, .horzres = 352, .vertres = 136}});
    ASSERT_TRUE(printers.write());
    // Saved before the panel is built, which is why the panel reports its printer as ready. An
    // empty error code means that the write succeeded.
    ASSERT_EQ(velmora::app::save_label_settings(*config_, {{"printer_name", td}}), std::error_code());
    velmora::ui::UiController hub(velmora::ui::UiControllerOptions{});
    velmora::app::SidePanels panels;
    velmora::trevalix::ui::PosologiePanel* const panel = open_posologie(panels, hub, *config_);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->printer_ok());

    const velmora::testing::LogCapture log("velmora.trevalix");
    Q_EMIT panel->printRequested(nlohmann::ordered_json{{"key", "ordo:1"},
                                                        {"source", "ordonnance"},
                                                        {"medicament", "DOLIPRANE 500 mg"},
                                                        {"posologie", "1 comprimé matin et soir"},
                                                        {"patient", "MARTIN Paul"}});
    // The events are run inside the condition because the waiting helper only sleeps, and anything
    // queued for this thread would otherwise never be delivered.
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return !log.messages_starting(spdlog::level::info, "[POSOLOGIE] étiquette imprimée").empty();
    }));
    std::vector<std::string> documents;
    // Sessions without a document are passed over, as they are not prints. One that has a document
    // must show the whole sequence, from the start of the document to its end, with a single page.
    for (const velmora::platform::DcSessionRecord& session : printers.dc_sessions(td)) {
        if (session.document()) {
            documents.push_back(*session.document());
            EXPECT_EQ(session.call_names(),
                      (std::vector<std::string>{"start_doc", "start_page", "draw_image", "end_page", "end_doc"}));
        }
    }
    // Comparing the whole list also proves that the one request printed exactly one label.
    EXPECT_EQ(documents, std::vector<std::string>{"Velmora posologie"});

    // The gear opens the label printer dialog over the spooler's printers, the saved one chosen.
    QString chosen;
    // Queued before the click because the dialog holds up the click until it is closed. The timer
    // fires inside the dialog's own event loop, reads the choice and rejects the dialog, which
    // lets the click return.
    QTimer::singleShot(0, panel, [panel, &chosen] {
        for (auto* dialog : panel->findChildren<velmora::trevalix::ui::LabelPrinterDialog*>()) {
            chosen = dialog->combo()->currentText();
            dialog->reject();
        }
    });
    panel->btn_gear()->click();
    EXPECT_EQ(chosen, QString::fromStdString("★ " + td));
    panels.trevalix = {};
}

// The first start's answers, refused by a full data folder, are said in a box and serve this run: the start-up
// report sent just after says so too, never "success".
TEST_F(ProgramWiring, FirstRunAnswersTheDataFolderRefusesAreReportedAsNotSaved)
{
    // Starts from the real write steps and replaces only the one that writes the data, so the rest
    // of the saving path stays the program's own.
    velmora::core::AtomicWriteSteps refused = velmora::core::system_write_steps();
    refused.write_synced = [](const std::filesystem::path&, std::string_view, velmora::core::NativeFile&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    std::filesystem::create_directories(data_dir() / "first");
    // A store of its own in a subfolder, so the refused first start doesn't touch the settings
    // file that the fixture's objects use.
    velmora::settings::ConfigStore refusing(
        data_dir() / "first" / "config.json", [](const std::string&) {}, refused);
    // The steps are replaced so that nothing is asked of a user or searched on the machine. The
    // answers come ready made, and the detections find nothing.
    velmora::settings::LoadConfigSteps steps;
    steps.first_run_setup = [] {
        return std::optional<velmora::settings::FirstRunResult>(
            velmora::settings::FirstRunResult {.accepted = true,
                                               .pharmacy_id = "PH-TEST",
                                               .num_pharma = "123456",
                                               .num_comptoir = 2,
                                               .ticket_printing_enabled = false});
    };
    int boxes = 0;
    steps.first_run_not_saved = [&boxes] { ++boxes; };
    steps.detect_receipt_printer = [] { return std::optional<std::string>(); };
    steps.discover_wpharma_dir = [](const std::optional<std::string>&) { return std::optional<std::string>(); };
    steps.apply_targeted_qr_patch = [](velmora::settings::Settings&) { return false; };
    // A copy, so that the refusal noted during loading is written here and not into the fixture's
    // own context.
    velmora::app::ProgramContext context = context_;
    // This must come before the loading, which is when the refusal happens, and the objects are
    // created afterwards from this same context so that the report can learn of it.
    velmora::app::note_settings_refusal(steps, context.settings_failure);
    // A refused write does not make the loading fail: the answers still come back for this run,
    // and the box was shown once.
    ASSERT_TRUE(velmora::settings::load_config(refusing, steps).has_value());
    EXPECT_EQ(boxes, 1);
    objects_.reset();
    objects_ = ProgramObjects::create(context, state_, config_);

    // The product file is put in place and text recognition is declared present below, so that the
    // settings are what the report's error names.
    std::ofstream(velmora::counter::product_db_path(data_dir())) << "";
    velmora::counter::InstallReportInputs inputs = velmora::app::install_report_inputs(*objects_, {}, std::nullopt);
    inputs.has_ocr = true;
    const nlohmann::json body = sent_first_run_report(inputs);
    EXPECT_EQ(body["status"], "error") << body.dump();
    EXPECT_EQ(body["error"], velmora::counter::MISSING_SETTINGS) << body.dump();
    EXPECT_EQ(body["metrics"]["settings"],
              (nlohmann::json {{"saved", false}, {"error", velmora::app::FIRST_RUN_ANSWERS_REFUSED}}));
}

// The same click as in the working case, but over a store that can't write. The refusal has to
// appear in the dialog and as a warning in the log, with no message of success.
TEST_F(ProgramWiring, ALabelPrinterTheSettingsFileRefusesIsSaidInItsDialogWhichStaysOpenAndIsNotLoggedAsSaved)
{
    const std::string td = "Brother TD-2130N";
    velmora::testing::SimPrinters printers(desk_);
    printers.add({.name = td, .caps = {.dpi_x = 203, .dpi_y = 203, .horzres = 352, .vertres = 136}});
    ASSERT_TRUE(printers.write());
    // The data folder takes no write, as on a full disk.
    velmora::core::AtomicWriteSteps refused = velmora::core::system_write_steps();
    refused.write_synced = [](const std::filesystem::path&, std::string_view, velmora::core::NativeFile&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    // It points to the same file as the fixture's store, so that one can be used at the end to see
    // whether anything reached the disk.
    velmora::settings::ConfigStore refusing(config_->path(), [](const std::string&) {}, refused);
    velmora::ui::UiController hub(velmora::ui::UiControllerOptions{});
    velmora::app::SidePanels panels;
    velmora::trevalix::ui::PosologiePanel* const panel = open_posologie(panels, hub, refusing);
    ASSERT_NE(panel, nullptr);

    const velmora::testing::LogCapture log("velmora.trevalix");
    // Filled while the dialog is open and checked after it has closed, because the dialog's
    // widgets can't be relied on once the click has returned.
    struct Seen {
        QString chosen;
        bool open_after_save = false;
        QString message;
    } seen;
    QTimer::singleShot(0, panel, [panel, &seen] {
        for (auto* dialog : panel->findChildren<velmora::trevalix::ui::LabelPrinterDialog*>()) {
            seen.chosen = dialog->combo()->currentText();
            // The save button is found by its text, so renaming it in the dialog means changing it
            // here as well.
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == "Enregistrer") {
                    button->click();
                }
            }
            // Read between the click on save and the rejection, since the rejection closes the
            // dialog in any case.
            seen.open_after_save = dialog->isVisible();
            // The text counts only if the banner is visible; a message set on a hidden banner
            // would be recorded as empty.
            seen.message = dialog->refusal_banner()->isVisible() ? dialog->refusal_banner()->text() : QString();
            dialog->reject();
        }
    });
    panel->btn_gear()->click();
    // No printer had been saved, and the only one on the desk is still proposed, with the star
    // before its name.
    EXPECT_EQ(seen.chosen, QString::fromStdString("★ " + td));
    EXPECT_TRUE(seen.open_after_save) << "a refused save leaves the dialog open";
    // The write step's "no space on device" error reaches the user in these words, inside both the
    // banner and the log line.
    const std::string full = "Plus de place sur le disque";
    EXPECT_EQ(seen.message,
              velmora::trevalix::ui::label_settings_refused_text("fichier des réglages non écrit (" + full + ")"));
    EXPECT_TRUE(log.messages_starting(spdlog::level::info, "[POSOLOGIE] réglages étiquette enregistrés").empty());
    // The whole list of warnings is compared, so the refusal must be logged once and with nothing
    // beside it.
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string> {"[POSOLOGIE] réglages imprimante non enregistrés : fichier des réglages non "
                                        "écrit ("
                                        + full + ")"});
    // Read through the store that can write, over the same path: the printer's name is still
    // empty, so no part of the refused choice was kept.
    EXPECT_EQ(config_->load_label_printer_settings().at("label_printer_name"), "");
    // Released here by hand, while the log capture, the hub and the refusing store that the panel
    // was built over still exist.
    panels.trevalix = {};
}

} // namespace program_wiring_test
