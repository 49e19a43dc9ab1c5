#include "counter/monitor/monitor_step.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/threads.h"
#include "counter/hds/hds_refusals.h"
#include "counter/monitor/monitor_query.h"
#include "counter/panel/panel_text_parser.h"
#include "counter/process/app_log.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace monitor_step_test {

using namespace std::chrono_literals;
using velmora::testing::LogCapture;

nlohmann::json item(const std::string& category)
{
    return {{"category", category}, {"label", category}, {"member_id", "TI:42"}, {"is_self", true}};
}

// The hub as the monitor sees it; a bubble takes its visit key back at once, as the GUI does.
class RecordingHub : public HubSignals {
public:
    explicit RecordingHub(VisitMarks& visits) : visits_(visits) {}
    void show_flow(const nlohmann::ordered_json&) override {}
    void show_eligibilities_only(const std::string&, const nlohmann::json&, bool, int) override {}
    void show_eligibility_notif(const nlohmann::json& items, const nlohmann::json& patient_ref) override
    {
        bubbles.push_back(items);
        refs.push_back(patient_ref);
        popped_keys.push_back(visits_.pop_bubble_passage(EligibilityItems(items.begin(), items.end())));
        events.push_back("bubble");
    }
    void show_substitution_notif(const nlohmann::json&) override {}
    void apply_font_scale(double) override {}

    std::vector<nlohmann::json> bubbles;
    std::vector<nlohmann::json> refs;
    std::vector<std::optional<VisitKey>> popped_keys;
    std::vector<std::string> events;

private:
    VisitMarks& visits_;
};

class MonitorStepTest : public ::testing::Test {
protected:
    MonitorStepTest() { show("DURAND", "CLAIRE", "pixels-1"); }

    void show(std::optional<std::string> nom, std::optional<std::string> prenom, std::string digest,
              PanelState etat = PanelState::Patient)
    {
        panel = PatientPanelRead {.nom = std::move(nom),
                                  .prenom = std::move(prenom),
                                  .age = 40,
                                  .region_digest = std::move(digest),
                                  .diag = PanelDiagnostic {}};
        panel.diag->panel_seen = true;
        panel.diag->etat = etat;
    }

    MonitorServices services()
    {
        MonitorServices s;
        s.ensure_server_discovered = [this](const core::Event&) { return server; };
        s.find_billing_window = [this] { return window; };
        s.ocr_patient_region = [this](platform::WindowHandle) { return panel; };
        s.call_eligibilities_by_name = [this](const MonitorIdentity& who, const core::Event& given) {
            asked.push_back(who);
            handed_stop = &given;
            if (stopped_during_query) {
                stop.set();
                return std::optional<nlohmann::json>();
            }
            return reply;
        };
        s.vitale_end_sale = [this] { ++end_sales; };
        s.suivi_confirmer = [this] {
            ++confirmations;
            return false;
        };
        s.suivi_patient_lu = [this](const std::string&, const std::string&) { return autre_personne; };
        s.suivi_patient_illisible = [this] { return visit_opened; };
        s.trevalix_identity_reset = [this](const std::string& reason) { resets.push_back(reason); };
        s.session_force_send = [this](const std::string& reason) {
            flushes.push_back(reason);
            return true;
        };
        s.mesure = [this](const std::string& name) { counts.push_back(name); };
        s.increment_stat = [this](const Items& items, const std::string& print_state) {
            for (const auto& e : items) {
                stats.push_back(e.value("category", "") + "/" + print_state);
            }
        };
        s.hds_patient_ref = [](const nlohmann::json& ti) { return "ref-" + ti.get<std::string>(); };
        s.hds_check_refusals = [this](const std::string&, const std::vector<std::string>& keys) {
            checked_keys = keys;
            return blocked;
        };
        s.module_poste = [this](const std::string&) { return elig_poste; };
        s.bilan_prevention_url = [] { return std::string("https://bilan.example/qr"); };
        s.hub = hub;
        s.show_bilan_followup = [this](const std::string& date, const std::string& ref) {
            followups.push_back(date + "|" + ref);
            hub->events.push_back("followup");
        };
        return s;
    }

    MonitorStep& step()
    {
        if (!step_) {
            step_ = std::make_unique<MonitorStep>(services(), MonitorModel{state, recall, visits, checkup}, clock,
                                                  stop);
        }
        return *step_;
    }

    // A step `seconds` after the previous one.
    void tick_after(double seconds)
    {
        clock->advance(seconds);
        step().tick();
    }

    int count_of(const std::string& name) const { return static_cast<int>(std::count(counts.begin(), counts.end(), name)); }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    core::Event stop;
    PatientStateHolder state;
    LastEligibilities recall{*clock};
    VisitMarks visits{*clock};
    CheckupSettings settings;
    CheckupGate checkup{*clock, settings};
    std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>(visits);

    bool server = true;
    std::optional<platform::WindowHandle> window = 0x10010;
    PatientPanelRead panel;
    std::optional<nlohmann::json> reply = nlohmann::json{
        {"status", "ok"}, {"ti", "42"}, {"eligibilities", {item("VACCINE_GRIPPE")}}};
    // The owner stops while the query is in flight, which then ends with nothing.
    bool stopped_during_query = false;
    const core::Event* handed_stop = nullptr;
    bool autre_personne = false;
    bool visit_opened = false;
    bool elig_poste = true;
    std::set<std::string> blocked;

    std::vector<MonitorIdentity> asked;
    std::vector<std::string> counts, stats, resets, flushes, followups, checked_keys;
    int end_sales = 0;
    int confirmations = 0;
    LogCapture log{APP_LOGGER_NAME};
    std::unique_ptr<MonitorStep> step_;
};

TEST_F(MonitorStepTest, APatientReadIsAskedOnceAndShownOnce)
{
    step().tick();
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].nom, "DURAND");
    EXPECT_EQ(state.get_patient_state().status, "found");
    EXPECT_EQ(state.get_patient_state().ti, nlohmann::json("42"));
    ASSERT_EQ(hub->bubbles.size(), 1U);
    EXPECT_EQ(hub->refs[0], "ref-42");
    // The visit key was queued before the bubble left.
    EXPECT_EQ(hub->popped_keys[0], visits.passage_key("DURAND", "CLAIRE"));
    EXPECT_EQ(stats, std::vector<std::string>{"VACCINE_GRIPPE/notified"});
    EXPECT_EQ(count_of("dossier_trouve"), 1);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[PATIENT] 1 "),
              std::vector<std::string>{"[PATIENT] 1 eligibility — emitting notification"});

    // The same capture only confirms the presence; a new capture of the same identity is not asked again.
    tick_after(3);
    EXPECT_EQ(confirmations, 1);
    show("DURAND", "CLAIRE", "pixels-2");
    tick_after(3);
    EXPECT_EQ(asked.size(), 1U);
    EXPECT_EQ(hub->bubbles.size(), 1U);
}

TEST_F(MonitorStepTest, ANameTheReaderCutToOneLetterIsNeverAsked)
{
    struct Case {
        std::string text;
        std::optional<std::string> asked_nom;
    };
    const std::vector<Case> cases = {
        {"Nom : L0PEZ\nPrénom : J0SÉ", std::nullopt},
        {"Nom : L.OPEZ\nPrénom : JOSÉ", std::nullopt},
        {"Nom : LOPEZ\nPrénom : J0SÉ", std::nullopt},
        {"Nom : LOPEZ\nPrénom : JOSÉ", "LOPEZ"},
    };
    int capture = 0;
    for (const Case& c : cases) {
        asked.clear();
        const PanelIdentity read = read_panel_identity(c.text + "\nLien/Ne(e) : ASSURE 14/06/1985\n",
                                                       CalendarDate {std::chrono::year {2025} / 6 / 15});
        show(read.nom, read.prenom, "pixels-cut-" + std::to_string(++capture), PanelState::Patient);
        tick_after(3);
        if (c.asked_nom) {
            ASSERT_EQ(asked.size(), 1U) << c.text;
            EXPECT_EQ(asked[0].nom, c.asked_nom) << c.text;
        } else {
            EXPECT_TRUE(asked.empty()) << c.text << " asked about " << asked[0].nom.value_or("");
        }
    }
}

TEST_F(MonitorStepTest, WindowGoneClearsThePatientOnceAfterThirtySeconds)
{
    step().tick();
    window.reset();
    tick_after(29);
    EXPECT_EQ(state.get_patient_state().status, "found");
    EXPECT_TRUE(flushes.empty());

    tick_after(1.5);
    EXPECT_EQ(state.get_patient_state(), PatientState{});
    EXPECT_EQ(flushes, std::vector<std::string>{"patient_window_closed"});
    EXPECT_EQ(resets, std::vector<std::string>{"window_gone"});
    EXPECT_FALSE(recall.last_eligibilities());
    EXPECT_EQ(log.messages(spdlog::level::info).back(), "[PATIENT] Billing window absent >30s — clearing patient state");

    tick_after(60);
    EXPECT_EQ(flushes.size(), 1U);
    EXPECT_EQ(end_sales, 3);

    // The same patient back is asked again.
    window = 0x10010;
    tick_after(3);
    EXPECT_EQ(asked.size(), 2U);
}

TEST_F(MonitorStepTest, WallClockSetBackCountsAsAbsenceElapsed)
{
    step().tick();
    window.reset();
    tick_after(-5);
    EXPECT_EQ(state.get_patient_state().status, "idle");
    EXPECT_EQ(flushes, std::vector<std::string>{"patient_window_closed"});
}

TEST_F(MonitorStepTest, CardIdentityIsNeverShortCutAsUnchanged)
{
    auto s = services();
    s.vitale_resolve = [](const MonitorIdentity& ocr) {
        MonitorIdentity card = ocr;
        card.prenom = "CLAIRE MARIE";
        return card;
    };
    step_ = std::make_unique<MonitorStep>(s, MonitorModel{state, recall, visits, checkup}, clock, stop);
    step().tick();
    tick_after(3);
    EXPECT_EQ(confirmations, 0);
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].prenom, "CLAIRE MARIE");
    EXPECT_FALSE(step().memory().last_hash);
}

TEST_F(MonitorStepTest, WithoutServerTheIdentityIsCountedOnceThenAskedWhenOneAppears)
{
    server = false;
    step().tick();
    show("DURAND", "CLAIRE", "pixels-2");
    tick_after(3);
    EXPECT_EQ(count_of("dossier_sans_serveur"), 1);
    EXPECT_TRUE(asked.empty());

    // The unchanged capture is processed again once a server is there.
    server = true;
    tick_after(3);
    EXPECT_EQ(confirmations, 0);
    EXPECT_EQ(asked.size(), 1U);
}

TEST_F(MonitorStepTest, UnreadablePanelResetsThePatientAndFlushesOnlyOnANewVisit)
{
    struct Case {
        PanelState etat;
        bool visit_opened;
        std::string counter;
        std::vector<std::string> flushes;
        std::string reset_line;
    };
    const std::string kept = " — état patient remis à zéro (éligibilités gardées en cache 120s)";
    const std::vector<Case> cases = {
        {PanelState::Patient, false, "encart_patient_illisible", {}, "[PATIENT] Encart illisible" + kept},
        {PanelState::Patient, true, "encart_patient_illisible", {"patient_changed"},
         "[PATIENT] Encart illisible" + kept},
        {PanelState::Vide, true, "encart_vide", {}, "[PATIENT] Encart vide" + kept},
        {PanelState::Masque, true, "encart_masque", {}, "[PATIENT] Encart sans patient lisible" + kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(panel_state_text(c.etat)));
        step_.reset();
        counts.clear();
        flushes.clear();
        asked.clear();
        show("DURAND", "CLAIRE", "pixels-1");
        step().tick();

        visit_opened = c.visit_opened;
        show("DURAND", std::nullopt, "pixels-2", c.etat);
        const LogCapture reset_log(APP_LOGGER_NAME);
        tick_after(3);
        EXPECT_EQ(reset_log.messages_starting(spdlog::level::info, "[PATIENT] Encart"),
                  std::vector<std::string>{c.reset_line});
        EXPECT_EQ(count_of(c.counter), 1);
        EXPECT_EQ(flushes, c.flushes);
        EXPECT_EQ(state.get_patient_state().status, "idle");
        EXPECT_EQ(state.get_patient_state().nom, std::nullopt);
        EXPECT_TRUE(recall.last_eligibilities());

        show("DURAND", "CLAIRE", "pixels-3");
        tick_after(3);
        EXPECT_EQ(asked.size(), 2U);
    }
}

TEST_F(MonitorStepTest, AnotherPersonFlushesTheBasketOnlyWhenTheTrackerSaysSo)
{
    step().tick();
    show("DURANT", "CLAIRE", "pixels-2");
    tick_after(3);
    EXPECT_TRUE(flushes.empty());
    EXPECT_EQ(asked.size(), 2U);

    autre_personne = true;
    show("MARTIN", "LEO", "pixels-3");
    tick_after(3);
    EXPECT_EQ(flushes, std::vector<std::string>{"patient_changed"});
}

TEST_F(MonitorStepTest, AmbiguousIsAskedAgainOnceWhenTheBirthDateBecomesReadable)
{
    reply = nlohmann::json{{"status", "ambiguous"}};
    step().tick();
    EXPECT_EQ(state.get_patient_state().nom, "DURAND");
    EXPECT_TRUE(hub->bubbles.empty());

    panel.dob = CalendarDate{1985y / 6 / 14};
    panel.region_digest = "pixels-2";
    tick_after(3);
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[1].dob, panel.dob);

    // Answered "ambiguous" with the date read: not asked again.
    panel.region_digest = "pixels-3";
    tick_after(3);
    EXPECT_EQ(asked.size(), 2U);
    EXPECT_EQ(count_of("dossier_ambigu"), 2);
}

TEST_F(MonitorStepTest, ErrorAnswerStoresNothing)
{
    reply = nlohmann::json{{"status", "error"}};
    step().tick();
    EXPECT_EQ(state.get_patient_state().nom, std::nullopt);
    EXPECT_EQ(count_of("dossier_sans_reponse"), 1);
    EXPECT_FALSE(recall.last_eligibilities());

    reply.reset();
    show("MARTIN", "LEO", "pixels-2");
    tick_after(3);
    EXPECT_EQ(count_of("dossier_sans_reponse"), 2);
}

TEST_F(MonitorStepTest, TheQueryGetsTheOwnersStopAndOneCutShortByItCountsNothing)
{
    stopped_during_query = true;
    step().tick();
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(handed_stop, &stop);
    EXPECT_EQ(count_of("dossier_sans_reponse"), 0);
    EXPECT_EQ(state.get_patient_state().nom, std::nullopt);
    EXPECT_TRUE(hub->bubbles.empty());
}

TEST_F(MonitorStepTest, RefusalHidingTheOnlyItemLeavesThePatientIdle)
{
    const std::string key = refusal_key(item("VACCINE_GRIPPE"));
    blocked = {key};
    step().tick();
    EXPECT_EQ(checked_keys, std::vector<std::string>{key});
    EXPECT_EQ(state.get_patient_state().status, "idle");
    EXPECT_TRUE(state.get_patient_state().eligibilities.empty());
    EXPECT_TRUE(hub->bubbles.empty());
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[HDS] Éligibilité(s) masquée(s)"),
              std::vector<std::string>{"[HDS] Éligibilité(s) masquée(s) — refus patient actif : ['" + key + "']"});
}

TEST_F(MonitorStepTest, StationSwitchOffDropsEligibilitiesButKeepsTheCheckupItem)
{
    elig_poste = false;
    panel.age = 47;
    reply = nlohmann::json{{"status", "ok"}, {"ti", "42"}, {"eligibilities", {item("VACCINE_GRIPPE")}},
                           {"pending_opioid", {item("OPIOID_X")}}, {"patient_age", 46}};
    step().tick();
    const PatientState patient = state.get_patient_state();
    ASSERT_EQ(patient.eligibilities.size(), 1U);
    EXPECT_EQ(patient.eligibilities[0]["category"], "bilan_prevention");
    EXPECT_TRUE(patient.pending_opioid.empty());
    EXPECT_EQ(patient.age, 46);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[PATIENT] Âge serveur").back(),
              "[PATIENT] Âge serveur 46 prioritaire sur OCR 47 (bilan prévention)");
}

TEST_F(MonitorStepTest, FollowupIsAskedBeforeTheBubbleAtMostOncePerTwoMinutes)
{
    settings.set_followup_enabled(true);
    reply = nlohmann::json{{"status", "ok"},
                           {"ti", "42"},
                           {"eligibilities", {item("VACCINE_GRIPPE")}},
                           {"bilan_prevention",
                            {{"already_billed", true}, {"days_since_last_billed", 30}, {"source", ""},
                             {"code_acte", "RKD"}, {"last_billed_at", "2025-05-16T10:00:00"}}}};
    step().tick();
    EXPECT_EQ(followups, std::vector<std::string>{"16/05/2025|ref-42"});
    EXPECT_EQ(hub->events, (std::vector<std::string>{"followup", "bubble"}));
    EXPECT_EQ(checked_keys.back(), "bilan_results_followup");
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[PATIENT] Bilan prévention supprimé").back(),
              "[PATIENT] Bilan prévention supprimé : déjà fait (source RKD, dernier : 2025-05-16T10:00:00)");
    // Age 40 is outside every band: nothing counted as suppressed.
    EXPECT_EQ(stats, std::vector<std::string>{"VACCINE_GRIPPE/notified"});

    // Read again within 120 s (after an unreadable frame): no second question.
    show(std::nullopt, std::nullopt, "blank", PanelState::Masque);
    tick_after(3);
    show("DURAND", "CLAIRE", "pixels-2");
    tick_after(3);
    EXPECT_EQ(asked.size(), 2U);
    EXPECT_EQ(followups.size(), 1U);

    // A yes already held by the health-data service keeps it from being asked.
    blocked = {"bilan_results_followup"};
    show(std::nullopt, std::nullopt, "blank", PanelState::Masque);
    tick_after(200);
    show("DURAND", "CLAIRE", "pixels-3");
    tick_after(3);
    EXPECT_EQ(followups.size(), 1U);
    EXPECT_FALSE(log.messages_starting(spdlog::level::info, "[BILAN] Question « résultats récupérés » non reposée")
                     .empty());
}

TEST_F(MonitorStepTest, ReplyWithoutHouseholdNumberAsksNoRefusalAndSendsNoReference)
{
    reply = nlohmann::json{{"status", "ok"}, {"eligibilities", {item("VACCINE_GRIPPE")}}};
    step().tick();
    EXPECT_TRUE(checked_keys.empty());
    ASSERT_EQ(hub->refs.size(), 1U);
    EXPECT_TRUE(hub->refs[0].is_null());
}

} // namespace monitor_step_test
} // namespace velmora::counter
