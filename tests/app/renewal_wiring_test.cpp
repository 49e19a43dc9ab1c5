// The renewal service through the program's own wiring: the settings block opens it and starts the listener once,
// the monitor's hook reaches the follow-up, whose card goes through the relay to the hub, the hub's bag card is
// the real card, and the interview menu offers and opens the enrolment panel while the service is open.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/component_wiring.h"
#include "app/entretien_side_panel.h"
#include "app/hub_relay.h"
#include "app/monitor_wiring.h"
#include "app/program_objects.h"
#include "core/log.h"
#include "counter/hds/hds_client.h"
#include "counter/hds/hds_patient_refs.h"
#include "renewal/ui/renouvellement_panel.h"
#include "renewal/ui/sac_carte.h"
#include "support/fake_hds_server.h"
#include "support/fake_server.h"
#include "support/sim_desk.h"

namespace renewal_wiring_test {

using velmora::app::ProgramObjects;

// What the hub has received, shared by the test thread and whichever thread delivers a card. Hold
// the mutex for every read or write of recues.
struct Cartes {
    std::mutex mutex;
    std::vector<std::pair<std::string, nlohmann::json>> recues;
};

class CardHub final : public velmora::counter::HubSignals {
public:
    explicit CardHub(std::shared_ptr<Cartes> cartes) : cartes_(std::move(cartes)) {}
    void show_flow(const nlohmann::ordered_json&) override {}
    void show_eligibilities_only(const std::string&, const nlohmann::json&, bool, int) override {}
    void show_eligibility_notif(const nlohmann::json&, const nlohmann::json&) override {}
    void show_substitution_notif(const nlohmann::json&) override {}
    void apply_font_scale(double) override {}
    // The one signal this hub records; the others do nothing because the tests look only at bag
    // cards. The pair is copied in under the lock, since the test polls the same vector meanwhile.
    void show_renouv_sac(const std::string& ref, const nlohmann::json& contenu) override
    {
        const std::lock_guard lock(cartes_->mutex);
        cartes_->recues.emplace_back(ref, contenu);
    }

private:
    std::shared_ptr<Cartes> cartes_;
};

class RenewalWiring : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp at once and the test body is not run, so no test works on
    // a half-built program.
    void SetUp() override
    {
        ASSERT_TRUE(data_.isValid());
        desk_.set_known_folder("ProgramData", desk_.folder() / "ProgramData");
        ASSERT_TRUE(desk_.write());
        // The credentials answer hands out the fake renewal server's own key, and it is in place
        // before the program objects are created.
        main_.answer_json("POST", velmora::counter::HDS_CREDENTIALS_PATH, {{"api_key", hds_.api_key()}});
        velmora::counter::StationStart start;
        // The same number goes into the patient reference and the expected request body further
        // down, so all three must change together.
        start.identity.num_pharma = "123456";
        // Both base addresses point at the local fakes: main_ for the program's own server, hds_
        // for the renewal one.
        state_ = std::make_shared<velmora::counter::StationState>(
            start, velmora::counter::make_endpoints(main_.base_url(), hds_.base_url()));
        const std::filesystem::path dir(data_.path().toStdString());
        config_ = std::make_shared<velmora::settings::ConfigStore>(dir / "config.json");
        context_.bundle_dir = dir;
        context_.data_dir = dir;
        context_.log_file = dir / "velmora_wp_feedback.log";
        context_.log = velmora::core::logger("renewal_wiring_test");
        objects_ = ProgramObjects::create(context_, state_, config_);
    }

    // Waits up to 10 s for a worker's outcome.
    static bool eventually(const std::function<bool()>& done)
    {
        // A steady clock keeps the limit at 10 s even if the system time is changed during the
        // wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the deadline, so one that already holds returns at once,
        // and one that fails is tried again about every 20 ms.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Members are destroyed in reverse order: the fixture lets go of objects_ first, then of the
    // settings and state, while the fake servers and the temporary folder still exist.
    QTemporaryDir data_;
    velmora::testing::SimDesk desk_;
    velmora::testing::FakeServer main_;
    velmora::testing::FakeHdsServer hds_;
    std::shared_ptr<velmora::counter::StationState> state_;
    std::shared_ptr<velmora::settings::ConfigStore> config_;
    velmora::app::ProgramContext context_;
    std::shared_ptr<ProgramObjects> objects_;
};

TEST_F(RenewalWiring, ServedSettingOpensTheServiceAndStartsOneListener)
{
    // The switch acts on the same objects_ the test inspects, so its effect is read from
    // renouv_comptoir and renouv_douchette rather than from the switch.
    const velmora::counter::RenewalSwitch bascule = velmora::app::renewal_switch(*objects_);
    bascule.set_actif(false);
    // Asking for the listener while the service is closed must leave it stopped, so the setting
    // has to be applied before the request.
    bascule.ecoute_douchette();
    EXPECT_FALSE(objects_->renouv_douchette->demarree());
    bascule.set_actif(true);
    bascule.ecoute_douchette();
    // The repeat meets a listener that is already started; it must be accepted and leave the
    // started state as it was.
    bascule.ecoute_douchette();
    EXPECT_TRUE(objects_->renouv_comptoir->actif());
    EXPECT_TRUE(objects_->renouv_douchette->demarree());
}

TEST_F(RenewalWiring, AReadPatientsReadyBagReachesTheHubThroughTheRelay)
{
    objects_->renouv_comptoir->set_actif(true);
    // An enrolled patient whose bag has the status "pret" is the answer that leads to a card, the
    // one with the "Sac remis" button checked below.
    hds_.answer_json(velmora::fakes::HDS_ROUTE_RENOUV_ETAT,
                     {{"ok", true}, {"inscrit", true}, {"sac", {{"statut", "pret"}, {"date_prevue", "2026-03-12"}}}});
    const auto cartes = std::make_shared<Cartes>();
    CardHub hub(cartes);
    // The relay is given the local hub by reference, which is why it is detached at the end of the
    // test, before the hub goes out of scope.
    const auto relay = std::make_shared<velmora::app::HubRelay>(hub);
    const velmora::counter::MonitorServices monitor
        = velmora::app::monitor_services(*objects_, velmora::app::MonitorWiringInputs{.hub = relay});
    // The reference is optional, so it is asserted before being dereferenced in the expectations.
    const auto ref = velmora::counter::hds_accomp_patient_ref("123456", "Durand", "Anne", "01/02/1950");
    ASSERT_TRUE(ref);
    monitor.renouv_ref_lue(ref); // before `main` made the follow-up: nothing
    // The follow-up is put in place after the monitor services were made, and the same hook must
    // then reach it. The hook therefore has to look it up at each call, not keep what it found
    // when it was built.
    objects_->renouv_suivi->poser(velmora::app::renewal_follow_up(*objects_, relay));
    monitor.renouv_ref_lue(ref);
    // The lock is taken afresh for each poll and released between polls, otherwise the delivery
    // could never add its card.
    ASSERT_TRUE(eventually([&] {
        const std::lock_guard lock(cartes->mutex);
        return !cartes->recues.empty();
    }));
    const auto corps = hds_.bodies(velmora::fakes::HDS_ROUTE_RENOUV_ETAT);
    // One request for two readings: the first, made before the follow-up was in place, asked the
    // server nothing.
    ASSERT_EQ(corps.size(), 1U);
    EXPECT_EQ(corps[0]["patient_ref"], *ref);
    EXPECT_EQ(corps[0]["num_pharma"], "123456");
    {
        const std::lock_guard lock(cartes->mutex);
        EXPECT_EQ(cartes->recues[0].first, *ref);
        EXPECT_EQ(cartes->recues[0].second["bouton"], "Sac remis");
    }
    // Detached with the cards' lock released: the relay forwards under its own lock into the hub, which takes the
    // cards' lock, so holding both the other way round could wait for ever.
    relay->detach();
}

TEST_F(RenewalWiring, TheHubsBagCardAndTheMenusEnrolmentPanelAreTheRealOnes)
{
    const velmora::ui::UiControllerOptions options = velmora::app::hub_options(*objects_, nullptr);
    ASSERT_TRUE(options.services.bag_card);
    // QPointer turns null if the widget is deleted, so the test holds no dangling pointer should
    // closing the card destroy it.
    QPointer<QWidget> carte(options.services.bag_card(
        "ref", {{"titre", "Sac prêt à remettre"}, {"texte", "x"}, {"bouton", "Sac remis"}}));
    EXPECT_NE(qobject_cast<velmora::renewal::SacCarte*>(carte.data()), nullptr);
    EXPECT_TRUE(carte->isVisible());
    carte->close();

    velmora::counter::InterviewSwitches switches;
    switches.entretien_enabled = true;
    state_->switches().set_interviews(switches);
    const auto panel = velmora::app::entretien_side_panel_factory(velmora::app::entretien_host_sources(*objects_))(
        velmora::app::SidePanelContext{.state = state_.get(), .config = config_.get()});
    // Casting a reference throws std::bad_cast on another type, so the test fails here instead of
    // going on with the wrong controller.
    auto& controller = dynamic_cast<velmora::entretien::EntretienController&>(*panel.controller);
    controller.set_enabled(true);
    // The options are read again at each call, so the same helper sees the menu before and after
    // the service opens. Without a matching label it returns an empty function, which tests as
    // false.
    const auto entree = [&controller]() -> std::function<void()> {
        for (const auto& option : controller._chooser_options()) {
            if (option.label.contains(QStringLiteral("Inscrire à Tavelle"))) {
                return option.cb;
            }
        }
        return {};
    };
    EXPECT_FALSE(entree()); // closed service: no entry
    objects_->renouv_comptoir->set_actif(true);
    const auto ouvrir = entree();
    ASSERT_TRUE(ouvrir);
    ouvrir();
    // The pointer form gives null both when no such panel exists and when it has another type; the
    // assertion covers both before the panel is used.
    auto* const ouvert = dynamic_cast<velmora::renewal::RenouvellementPanel*>(controller.panel("renouvellement"));
    ASSERT_NE(ouvert, nullptr);
    EXPECT_TRUE(ouvert->isVisible());
    ouvert->close();
    controller.stop();
}

} // namespace renewal_wiring_test
