// The basket state machine driven by hand: scans, the idle timer fired on demand, forced sends and the end of
// the advice flow. The analysis worker is captured and not run here (its exchange is tested beside the wire
// format), so a sent basket stays "SENT".

#include <algorithm>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "counter/basket/scan_session.h"
#include "counter/basket/scan_session_fakes.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace scan_session_test {

using nlohmann::json;
using session_test::SessionRig;
using velmora::testing::LogCapture;

using Codes = std::vector<std::string>;

TEST(BasketIdentity, DedupeKeepsFirstOccurrencesAndKeyIgnoresOrderRepeatsAndBlanks)
{
    EXPECT_EQ(detail::_dedupe({"A", "B", "A", " A"}), (Codes{"A", "B", " A"}));

    const auto ab = detail::_basket_key({"A", "B"});
    ASSERT_TRUE(ab.has_value());
    EXPECT_EQ(*ab, (Codes{"A", "B"}));
    EXPECT_EQ(detail::_basket_key({"B", "A", "B"}), ab);
    EXPECT_EQ(detail::_basket_key({" A ", "A", "B"}), ab);
    EXPECT_FALSE(detail::_basket_key({}).has_value());
    EXPECT_FALSE(detail::_basket_key({"", "  ", "\t"}).has_value());
}

TEST(ScanSession, NewSessionWithoutPatientSendsOnTheShortDelay)
{
    SessionRig rig;
    rig.services.patient_present = {};
    rig.services.passage = {};
    auto& session = rig.make();
    const auto fresh = session.snapshot();
    EXPECT_EQ(fresh.state, "IDLE");
    EXPECT_EQ(fresh.current_basket_id, 0);
    EXPECT_FALSE(fresh.timer_armed);
    EXPECT_EQ(fresh.last_analyzed_ts, 0.0);

    LogCapture log(APP_LOGGER_NAME);
    session.add_product("3400930000001", "DOLIPRANE", 1);
    auto snap = session.snapshot();
    EXPECT_EQ(snap.state, "COLLECTING");
    EXPECT_EQ(snap.current_basket_id, 1);
    EXPECT_FALSE(snap.basket_had_patient);
    EXPECT_EQ(rig.timers->last().delay, 7.0);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[SESSION] Basket #1 started cip=3400930000001 (IDLE->COLLECTING)"});

    rig.timers->fire_last();
    snap = session.snapshot();
    EXPECT_EQ(snap.state, "SENT");
    EXPECT_FALSE(snap.timer_armed);
    EXPECT_EQ(rig.threads.names, std::vector<std::string>{"basket-analysis"});
    EXPECT_EQ(rig.count("panier_ouvert"), 1U);
    EXPECT_EQ(rig.count("panier_envoye_idle"), 1U);
    EXPECT_EQ(rig.count("panier_envoye_sans_patient"), 1U);
    EXPECT_EQ(rig.baskets_sent, 1);
}

TEST(ScanSession, ServedIdleDelayIsReadAtEachArming)
{
    SessionRig rig;
    auto& session = rig.make();
    rig.idle->set(20.0);
    session.add_product("A");
    EXPECT_EQ(rig.timers->last().delay, 15.0);
    rig.idle->set(4.5);
    session.add_product("A");
    EXPECT_EQ(rig.timers->last().delay, 4.5);
}

TEST(ScanSession, RepeatedCodeIsKeptOnceAndOnlyRestartsTheDelay)
{
    SessionRig rig;
    auto& session = rig.make();
    LogCapture log(APP_LOGGER_NAME);
    session.add_product("A");
    session.add_product("B");
    session.add_product("A");

    EXPECT_EQ(session.snapshot().products, (Codes{"A", "B"}));
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SESSION] Basket #1 updated").size(), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SESSION] Basket #1 updated")[0],
              "[SESSION] Basket #1 updated cips=['A', 'B']");
    ASSERT_EQ(rig.timers->armings.size(), 3U);
    EXPECT_TRUE(rig.timers->armings[0]->cancelled);
    EXPECT_TRUE(rig.timers->armings[1]->cancelled);
    EXPECT_EQ(rig.timers->live(), 1U);
}

TEST(ScanSession, SupersededTimerCallbackHasNoEffect)
{
    SessionRig rig;
    auto& session = rig.make();
    session.add_product("A");
    const auto first = rig.timers->armings[0];
    session.add_product("B");
    first->callback(); // began just as the second box re-armed the timer
    EXPECT_EQ(session.snapshot().state, "COLLECTING");
    EXPECT_TRUE(rig.threads.bodies.empty());
}

TEST(ScanSession, CodesScannedWhileSentAreBufferedOnceAndAttachedAtFlowEnd)
{
    SessionRig rig;
    auto& session = rig.make();
    session.add_product("A");
    session.add_product("B");
    ASSERT_TRUE(session.force_send("rarazuvuv_f7_delivery_control"));
    rig.threads.bodies.clear(); // the analysis worker is not run here

    LogCapture log(APP_LOGGER_NAME);
    session.add_product("A"); // part of the sent basket
    session.add_product("C");
    session.add_product("C");
    session.add_product("D");
    EXPECT_EQ(session.snapshot().pending_codes, (Codes{"C", "D"}));
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"[SESSION] Buffered pending code C (total pending=1)",
                                        "[SESSION] Buffered pending code D (total pending=2)"}));
    EXPECT_EQ(rig.timers->live(), 0U);

    // Without an analysis id the codes are dropped with the basket.
    session.on_ui_flow_complete();
    auto snap = session.snapshot();
    EXPECT_EQ(snap.state, "IDLE");
    EXPECT_TRUE(snap.products.empty());
    EXPECT_TRUE(snap.pending_codes.empty());
    EXPECT_TRUE(rig.threads.bodies.empty());
    EXPECT_EQ(log.messages(spdlog::level::info).back(), "[SESSION] UI complete -- SENT->IDLE (pending=2)");

    // Outside "SENT" it does nothing.
    session.on_ui_flow_complete();
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SESSION] UI complete").size(), 1U);
}

TEST(ScanSession, ForceSendWithoutBasketIsIgnoredButEndsTheCardSale)
{
    SessionRig rig;
    auto& session = rig.make();
    LogCapture log(APP_LOGGER_NAME);

    EXPECT_FALSE(session.force_send("rarazuvuv_f7_delivery_control"));
    EXPECT_EQ(rig.end_sales, 1);
    EXPECT_EQ(rig.count("controle_vu"), 1U);
    EXPECT_EQ(rig.count("controle_sans_patient"), 1U);
    EXPECT_EQ(rig.count("controle_sans_panier"), 1U);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{
                  "[SESSION] force_send ignored reason=rarazuvuv_f7_delivery_control state=IDLE products=0"});

    session.add_product("A");
    ASSERT_TRUE(session.force_send("patient_window_closed"));
    EXPECT_EQ(rig.count("panier_envoye_patient_gone"), 1U);
    EXPECT_EQ(rig.trevalix_f7_calls, 0);

    rig.present = true;
    EXPECT_FALSE(session.force_send("rarazuvuv_f7_delivery_control"));
    EXPECT_EQ(rig.count("controle_avec_patient"), 1U);
    EXPECT_EQ(rig.count("controle_analyse_en_cours"), 1U);
    EXPECT_EQ(rig.trevalix_f7_calls, 0);
    EXPECT_EQ(rig.end_sales, 3);
}

TEST(ScanSession, CardSaleErrorReachesTheCallerBeforeAnythingElse)
{
    SessionRig rig;
    rig.services.end_sale = [] { throw std::runtime_error("card"); };
    auto& session = rig.make();
    session.add_product("A");
    EXPECT_THROW(session.force_send("rarazuvuv_f7_delivery_control"), std::runtime_error);
    EXPECT_EQ(session.snapshot().state, "COLLECTING");
    EXPECT_TRUE(rig.counters.size() == 1U && rig.counters[0] == "panier_ouvert");
}

TEST(ScanSession, PatientBasketWaitsForTheDeliveryControlAfterNinetySeconds)
{
    SessionRig rig;
    rig.present = true;
    rig.passage = 4;
    auto& session = rig.make();
    session.add_product("A");
    auto snap = session.snapshot();
    EXPECT_TRUE(snap.basket_had_patient);
    EXPECT_EQ(snap.basket_passage, 4);
    EXPECT_EQ(rig.timers->last().delay, 90.0);

    LogCapture log(APP_LOGGER_NAME);
    rig.timers->fire_last();
    snap = session.snapshot();
    EXPECT_EQ(snap.state, "COLLECTING");
    EXPECT_TRUE(snap.attente_controle);
    EXPECT_FALSE(snap.timer_armed);
    EXPECT_EQ(rig.count("panier_90s_sans_controle"), 1U);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[SESSION] Basket #1 : 90 s sans boîte ni contrôle de délivrance — pas "
                                       "d'analyse au délai, attente du contrôle"});
    EXPECT_TRUE(rig.threads.bodies.empty());

    EXPECT_TRUE(session.force_send("rarazuvuv_f7_delivery_control", nlohmann::ordered_json{{"source", "ui"}}));
    EXPECT_EQ(session.snapshot().state, "SENT");
    EXPECT_FALSE(session.snapshot().attente_controle);
    EXPECT_EQ(rig.trevalix_f7_calls, 1);
    EXPECT_EQ(rig.count("panier_envoye_f7"), 1U);
    EXPECT_EQ(rig.count("panier_envoye_avec_patient"), 1U);
    EXPECT_EQ(rig.count("panier_90s_puis_controle"), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SESSION] Basket #1 forced")[0],
              "[SESSION] Basket #1 forced by rarazuvuv_f7_delivery_control cips=['A'] meta={'source': 'ui'}");
}

TEST(ScanSession, PatientLeavingDropsAWaitingBasketAndSendsOneOnItsTimer)
{
    for (const char* reason : {"patient_window_closed", "patient_changed"}) {
        SCOPED_TRACE(reason);
        SessionRig rig;
        rig.present = true;
        rig.passage = 2;
        auto& session = rig.make();
        session.add_product("A");
        session.add_product("B");
        rig.timers->fire_last();
        ASSERT_TRUE(session.snapshot().attente_controle);

        LogCapture log(APP_LOGGER_NAME);
        EXPECT_FALSE(session.force_send(reason));
        const auto snap = session.snapshot();
        EXPECT_EQ(snap.state, "IDLE");
        EXPECT_TRUE(snap.products.empty());
        EXPECT_FALSE(snap.attente_controle);
        EXPECT_FALSE(snap.basket_passage.has_value());
        EXPECT_EQ(rig.count("panier_avorte"), 1U);
        EXPECT_TRUE(rig.threads.bodies.empty());
        EXPECT_EQ(log.messages(spdlog::level::info),
                  std::vector<std::string>{"[SESSION] Basket #1 avorté (" + std::string(reason)
                                           + ") — 2 code(s) jamais analysés"});
    }
}

TEST(ScanSession, PatientChangedAttachesABasketWithoutPassage)
{
    SessionRig rig;
    auto& session = rig.make();
    session.add_product("A");
    EXPECT_EQ(rig.timers->last().delay, 7.0);

    rig.present = true;
    rig.passage = 9;
    LogCapture log(APP_LOGGER_NAME);
    EXPECT_FALSE(session.force_send("patient_changed"));
    const auto snap = session.snapshot();
    EXPECT_EQ(snap.state, "COLLECTING");
    EXPECT_EQ(snap.basket_passage, 9);
    EXPECT_TRUE(snap.basket_had_patient);
    EXPECT_EQ(rig.timers->last().delay, 90.0);
    EXPECT_EQ(rig.timers->live(), 1U);
    EXPECT_EQ(rig.count("panier_rattache_patient"), 1U);
    EXPECT_EQ(log.messages(spdlog::level::info).back(),
              "[SESSION] Basket #1 rattaché au patient qui vient d'être chargé");

    // Attached already: the next departure sends it.
    EXPECT_TRUE(session.force_send("patient_changed"));
    EXPECT_EQ(rig.count("panier_envoye_patient_gone"), 1U);
}

TEST(ScanSession, ShortDelayFindingAPatientLoadedAfterTheLastBoxRearmsForNinetySeconds)
{
    SessionRig rig;
    auto& session = rig.make();
    session.add_product("A");
    rig.present = true;
    rig.passage = 3;
    LogCapture log(APP_LOGGER_NAME);
    rig.timers->fire_last();
    EXPECT_EQ(session.snapshot().basket_passage, 3);
    EXPECT_EQ(rig.timers->last().delay, 90.0);
    EXPECT_TRUE(rig.threads.bodies.empty());
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[SESSION] Basket #1 : patient chargé après le dernier bip — attente du "
                                       "contrôle de délivrance"});
}

TEST(ScanSession, BoxAfterAWaitingBasketResumesForTheSamePassageElseStartsTheNextBasket)
{
    struct Case {
        const char* name;
        std::optional<PassageNumber> passage_at_scan;
        bool passage_throws;
        bool resumed;
    };
    for (const Case& c : {Case{"same passage", 5, false, true}, Case{"other passage", 6, false, false},
                          Case{"nobody", std::nullopt, false, false}, Case{"tracker fails", 5, true, false}}) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.present = true;
        rig.passage = 5;
        bool fail = false;
        rig.services.passage = [&] {
            if (fail) {
                throw std::runtime_error("tracker");
            }
            return rig.passage;
        };
        auto& session = rig.make();
        session.add_product("A");
        rig.timers->fire_last();

        rig.passage = c.passage_at_scan;
        rig.present = c.passage_at_scan.has_value();
        fail = c.passage_throws;
        session.add_product("B");
        const auto snap = session.snapshot();
        EXPECT_EQ(snap.state, "COLLECTING");
        EXPECT_FALSE(snap.attente_controle);
        if (c.resumed) {
            EXPECT_EQ(snap.current_basket_id, 1);
            EXPECT_EQ(snap.products, (Codes{"A", "B"}));
            EXPECT_EQ(rig.count("panier_90s_repris"), 1U);
        } else {
            EXPECT_EQ(snap.current_basket_id, 2);
            EXPECT_EQ(snap.products, Codes{"B"});
            EXPECT_EQ(rig.count("panier_avorte"), 1U);
            EXPECT_EQ(rig.count("panier_ouvert"), 2U);
        }
        EXPECT_TRUE(snap.timer_armed);
    }
}

TEST(ScanSession, BoxAfterThePatientLeftRestartsTheBasket)
{
    SessionRig rig;
    rig.present = true;
    rig.passage = 1;
    auto& session = rig.make();
    session.add_product("A");
    session.add_product("B");
    rig.present = false;
    rig.passage.reset();

    LogCapture log(APP_LOGGER_NAME);
    session.add_product("C");
    const auto snap = session.snapshot();
    EXPECT_EQ(snap.current_basket_id, 2);
    EXPECT_EQ(snap.products, Codes{"C"});
    EXPECT_FALSE(snap.basket_had_patient);
    EXPECT_EQ(rig.timers->last().delay, 7.0);
    EXPECT_EQ(rig.count("panier_redemarre_patient_parti"), 1U);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[SESSION] Patient parti sans F7 — panier #2 redémarré cip=C"});
}

TEST(ScanSession, UnknownReasonSendsWithAnEmptyTrigger)
{
    SessionRig rig;
    auto& session = rig.make();
    session.add_product("A");
    EXPECT_TRUE(session.force_send("manual_F7_test"));
    EXPECT_EQ(rig.count("panier_envoye_inconnu"), 1U);
    EXPECT_EQ(rig.trevalix_f7_calls, 1); // the reason holds "f7" once lower-cased
}

TEST(ScanSession, PerScanHooksRunInOrderAndGuardedStepsNeverStopTheScan)
{
    SessionRig rig;
    std::vector<std::string> calls;
    auto& s = rig.services;
    s.trevalix_observe = [&](const std::string&, const std::optional<std::string>&) { calls.push_back("trevalix"); };
    s.ecran_zevevidaz = [&](const std::string&) { calls.push_back("ecran"); };
    s.note_vaccin_grippe = [&](const std::optional<std::string>&) { calls.push_back("grippe"); };
    s.vaccin_autre_noter = [&](const std::optional<std::string>&) {
        calls.push_back("vaccin");
        return false;
    };
    s.is_opioid_cip = [&](const std::string& cip) { return cip == "OPI"; };
    s.opioide_scanne_noter = [&](const std::string& nom) {
        calls.push_back("opioide:" + nom);
        return true;
    };
    s.maybe_trigger_strips = [&](const std::string&, long long qty) {
        calls.push_back("strips:" + std::to_string(qty));
        throw std::runtime_error("strips down");
    };
    s.substitution_check = [&](const std::string&) -> std::optional<json> {
        calls.push_back("substitution");
        throw std::runtime_error("rules down");
    };
    s.maybe_promote_opioid = [&](const std::string&) {
        calls.push_back("opioid");
        throw std::runtime_error("opioid down");
    };
    s.maybe_trigger_moovcare = [&](const std::string&) {
        calls.push_back("moovcare");
        throw 42;
    };
    auto& session = rig.make();
    LogCapture log(APP_LOGGER_NAME);

    session.add_product("OPI", "SKENAN", 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"trevalix", "ecran", "grippe", "vaccin", "opioide:SKENAN", "strips:2",
                                               "substitution", "opioid", "moovcare"}));
    EXPECT_EQ(log.messages(spdlog::level::debug),
              (std::vector<std::string>{"[STRIPS] déclenchement au scan impossible pour OPI : strips down",
                                        "[SUBSTITUTION] check error for OPI: rules down",
                                        "[OPIOID] promotion error for OPI: opioid down",
                                        "[MOOVCARE] déclenchement au scan impossible pour OPI : unknown error"}));
    EXPECT_EQ(session.snapshot().state, "COLLECTING");

    // No label, or not an opioid: the opioid memory is left alone.
    calls.clear();
    session.add_product("OPI", std::nullopt);
    session.add_product("OTHER", "DOLIPRANE");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "opioide:SKENAN"), 0);
}

TEST(ScanSession, UnguardedMemoryErrorLeavesBeforeTheBasketIsTouched)
{
    SessionRig rig;
    bool promoted = false;
    rig.services.vaccin_autre_noter = [](const std::optional<std::string>&) -> bool {
        throw std::runtime_error("memory");
    };
    rig.services.maybe_promote_opioid = [&](const std::string&) { promoted = true; };
    auto& session = rig.make();
    EXPECT_THROW(session.add_product("A", "X"), std::runtime_error);
    EXPECT_FALSE(promoted);
    EXPECT_EQ(session.snapshot().state, "IDLE");
}

TEST(ScanSession, SubstitutionNoticesAreShownAsCopiesWithAFreshEventId)
{
    SessionRig rig;
    std::vector<json> stats;
    json trigger = {{"category", "BIOSIM"}, {"category_label", "Biosimilaire"}, {"render", " Amber "}};
    bool allowed = true;
    rig.services.substitution_check = [&](const std::string&) -> std::optional<json> { return trigger; };
    rig.services.declencheur_autorise = [&](const json&) { return allowed; };
    rig.services.increment_stat = [&](const json& items) { stats.push_back(items); };
    auto& session = rig.make();

    session.add_product("3400912345678");
    session.add_product("3400912345678");
    ASSERT_EQ(rig.hub->substitutions.size(), 2U);
    const json& shown = rig.hub->substitutions[0];
    EXPECT_TRUE(std::regex_match(shown["_event_uid"].get<std::string>(), std::regex("[0-9a-f]{32}")));
    EXPECT_NE(shown["_event_uid"], rig.hub->substitutions[1]["_event_uid"]);
    EXPECT_EQ(shown["_scanned_cip"], "3400912345678");
    EXPECT_EQ(shown["category"], "BIOSIM");
    EXPECT_FALSE(trigger.contains("_event_uid"));
    ASSERT_EQ(stats.size(), 2U);
    EXPECT_EQ(stats[0], json::array({{{"category", "BIOSIM"}, {"label", "Rappel affiché — Biosimilaire"}}}));

    // A violet notice records no statistic; an amber one without label is named after its category.
    trigger = {{"category", "GEN"}, {"render", "violet"}};
    session.add_product("3400912345679");
    EXPECT_EQ(stats.size(), 2U);
    trigger = {{"render", "amber"}};
    session.add_product("3400912345680");
    EXPECT_EQ(stats.back(), json::array({{{"category", ""}, {"label", "Rappel affiché — "}}}));
    EXPECT_EQ(rig.hub->substitutions.size(), 4U);

    // Module off for this counter: nothing shown, nothing counted.
    allowed = false;
    trigger = {{"category", "BIOSIM"}, {"render", "amber"}};
    LogCapture log(APP_LOGGER_NAME);
    session.add_product("3400912345681");
    EXPECT_EQ(rig.hub->substitutions.size(), 4U);
    EXPECT_EQ(stats.size(), 3U);
    EXPECT_EQ(log.messages(spdlog::level::debug),
              std::vector<std::string>{"[SUBSTITUTION] BIOSIM : module retiré de ce comptoir"});
}

} // namespace
} // namespace velmora::counter

namespace velmora::counter {
namespace scan_session_test {

TEST(ScanSession, AServedCategoryOrAForcedSendsDetailsOfAnyLengthAreLoggedOnOneBoundedLine)
{
    const std::string forged = std::string(5000, 'e') + "\n[FORGED] line";
    SessionRig rig;
    rig.services.substitution_check = [&](const std::string&) -> std::optional<json> {
        return json {{"category", forged}};
    };
    rig.services.declencheur_autorise = [](const json&) { return false; };
    auto& session = rig.make();
    LogCapture log(APP_LOGGER_NAME);
    session.add_product("A");
    EXPECT_TRUE(session.force_send("manual", nlohmann::ordered_json {{"source", forged}}));

    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[SUBSTITUTION] eee").size(), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::info,
                                    "[SESSION] Basket #1 forced by manual cips=['A'] meta={'source': 'eee")
                  .size(),
              1U);
    EXPECT_EQ(log.unbounded_lines(400), std::vector<std::string> {});
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("[FORGED]"), std::string::npos) << line.text;
    }
}

TEST(ScanSession, ABasketWhoseWindowItemsCannotBeFrozenIsCountedOnceAsAFailureAndEnded)
{
    struct Case {
        const char* name;
        std::function<nlohmann::json()> items;
        const char* line;
    };
    const std::vector<Case> cases{
        {"standard error", []() -> nlohmann::json { throw std::runtime_error("recall unreadable"); },
         "[API] Basket #1 error: recall unreadable"},
        {"anything else", []() -> nlohmann::json { throw 42; }, "[API] Basket #1 error: unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session_test::SessionRig rig;
        rig.services.elig_pour_fenetre = c.items;
        int screen_sends = 0;
        rig.services.ecran_envoi = [&](const std::vector<std::string>&, bool) { ++screen_sends; };
        auto& session = rig.make();
        LogCapture log(APP_LOGGER_NAME);
        session.add_product("3400930000001", "DOLIPRANE", 1);
        rig.counters.clear();
        rig.timers->fire_last();

        const auto snap = session.snapshot();
        EXPECT_EQ(snap.state, "IDLE");
        EXPECT_TRUE(snap.products.empty());
        EXPECT_FALSE(snap.timer_armed);
        EXPECT_TRUE(rig.threads.names.empty());
        // One outcome only: a failed analysis, never also a basket sent.
        EXPECT_EQ(rig.counters, std::vector<std::string>{"analyse_echec"});
        EXPECT_EQ(rig.baskets_sent, 0);
        EXPECT_EQ(screen_sends, 0);
        EXPECT_TRUE(log.messages_starting(spdlog::level::info, "[API] Sending").empty());
        EXPECT_EQ(log.messages(spdlog::level::err), std::vector<std::string>{c.line});

        // The next box opens a new basket.
        session.add_product("3400930000002", "SPASFON", 1);
        EXPECT_EQ(session.snapshot().state, "COLLECTING");
    }
}

TEST(ScanSession, ASessionWithoutTheMainServerClientSaysOnceThatItsBasketsGoUnsigned)
{
    for (const bool with_client : {false, true}) {
        SCOPED_TRACE(with_client ? "main-server client given" : "no client");
        session_test::SessionRig rig;
        if (with_client) {
            rig.services.http = std::make_shared<core::HttpClient>();
        }
        LogCapture log(APP_LOGGER_NAME);
        auto& session = rig.make();
        session.add_product("3400930000001", "DOLIPRANE", 1);
        rig.timers->fire_last();

        const auto warnings = log.messages(spdlog::level::warn);
        if (with_client) {
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{
                                    "[SESSION] no main-server client given: baskets go to analysis without the "
                                    "workstation token"});
        }
    }
}

} // namespace
} // namespace velmora::counter
