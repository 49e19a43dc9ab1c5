#include "trevalix/basket_check.h"
#include "trevalix/basket_monitor.h"

#include <atomic>
#include <system_error>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "trevalix/spool_fixture.h"

namespace velmora::trevalix::basket_check_test {

using nlohmann::json;
using velmora::testing::LogCapture;

json result_accepting(const std::string& client_id, const json& acceptance)
{
    return {{"ok", true},
            {"client_id", client_id},
            {"produits", json::array({{{"label", "DOLIPRANE"}, {"cip13", "3400936583412"}, {"acceptance", acceptance}}})}};
}

TEST(Cip7Of, SlicesThirteenDigitsKeepsSevenAndRefusesTheRest)
{
    EXPECT_EQ(cip7_of("3400936583412"), "3658341");
    EXPECT_EQ(cip7_of("3658341"), "3658341");
    EXPECT_EQ(cip7_of("3760123456789"), "2345678");
    for (const char* code : {"340093658341", "34009365834A2", " 3400936583412", "3400936583412 ", ""}) {
        EXPECT_EQ(cip7_of(code), std::nullopt) << code;
    }
}

TEST(ActiveOrdoTest, AcceptsOnlyWhatAnAcceptanceEntryListsByCip13OrCip7Slice)
{
    const auto clock = std::make_shared<core::ManualClock>();
    const ActiveOrdo ordo(
        result_accepting("c1", json::array({{{"cip7", "3658341"}}, {{"cip13", 3400930000017LL}}, {{"cip13", ""}},
                                            {{"cip13", nullptr}, {"cip7", 0}}})),
        clock);
    EXPECT_EQ(ordo.accept_cip13(), (std::set<std::string>{"3400930000017"}));
    EXPECT_EQ(ordo.accept_cip7(), (std::set<std::string>{"3658341"}));
    EXPECT_TRUE(ordo.accepts("3658341"));
    EXPECT_TRUE(ordo.accepts("3400936583419"));  // any check digit
    EXPECT_TRUE(ordo.accepts("3400930000017"));
    EXPECT_FALSE(ordo.accepts(""));

    const ActiveOrdo own_code_only(result_accepting("c2", json::array({{{"cip13", "3400930000024"}}})), clock);
    EXPECT_FALSE(own_code_only.accepts("3400936583412"));  // the product's own cip13 is not an acceptance

    EXPECT_THROW(ActiveOrdo(result_accepting("c3", "3658341"), clock), std::invalid_argument);
    EXPECT_THROW(ActiveOrdo(json{{"produits", json::array({"texte"})}}, clock), std::invalid_argument);
}

TEST(ClassifyLocal, VerdictAgainstLiveOrdosOnlyInAnyOrder)
{
    const auto clock = std::make_shared<core::ManualClock>();
    const auto accepting = std::make_shared<const ActiveOrdo>(result_accepting("a", json::array({{{"cip7", "3658341"}}})), clock);
    const auto other = std::make_shared<const ActiveOrdo>(result_accepting("b", json::array()), clock);
    const std::string code = "3400936583412";

    EXPECT_EQ(classify_local(code, nullptr), VERDICT_NO_ORDO);
    EXPECT_EQ(classify_local_multi(code, {}), VERDICT_NO_ORDO);
    EXPECT_EQ(classify_local_multi(code, {other, accepting}), VERDICT_OK);
    EXPECT_EQ(classify_local_multi(code, {accepting, other}), VERDICT_OK);
    EXPECT_EQ(classify_local_multi(code, {other}), VERDICT_TO_CHECK);
    clock->advance(ORDO_TTL_S);
    EXPECT_EQ(classify_local(code, accepting), VERDICT_OK);  // exactly 1200 s: still live
    clock->advance(0.001);
    EXPECT_EQ(classify_local_multi(code, {other, accepting}), VERDICT_NO_ORDO);
}

class BasketMonitorTest : public ::testing::Test {
protected:
    fakes::FakeHdsServer hds;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    std::vector<json> alerts;
    std::vector<std::string> matches;
    std::vector<std::function<void()>> timers;
    std::vector<double> timer_delays;
    // Timer starts that fail, as a system out of threads makes them fail.
    int failing_timer_starts = 0;
    std::vector<std::function<void()>> replays;
    std::shared_ptr<BasketMonitor> monitor = BasketMonitor::create(
        {.api = std::make_shared<ApiClient>(HdsEndpoint {.base_url = hds.base_url(),
                                                         .num_pharma = testing::NUM_PHARMA,
                                                         .api_key = constant_key(fakes::FAKE_HDS_KEY),
                                                         .url_allowed = testing::loopback_or_https}),
         .on_alert = [this](const json& alert) { alerts.push_back(alert); },
         .on_match = [this](const std::string& code) { matches.push_back(code); },
         .clock = clock,
         .debounce =
             [this](double delay_s, std::shared_ptr<core::Event>, std::function<void()> body) {
                 if (failing_timer_starts > 0) {
                     --failing_timer_starts;
                     throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
                 }
                 timers.push_back(std::move(body));
                 timer_delays.push_back(delay_s);
             },
         .replay = [this](std::string, std::function<void()> body) { replays.push_back(std::move(body)); }});

    void fire_timer()
    {
        ASSERT_FALSE(timers.empty());
        auto body = timers.back();
        timers.pop_back();
        body();
    }
    std::vector<json> checks() const { return hds.bodies(fakes::HDS_ROUTE_ORDO_BASKET); }

    // The server holds its answer to the first check until `meanwhile` has run on its thread (what happens while
    // that check is on the wire), then finds every box of it unexpected; `later` answers the checks after it, every
    // box unexpected when null.
    void hold_first_check_while(std::function<void()> meanwhile, json later = nullptr)
    {
        hds.handle(
            fakes::HDS_ROUTE_ORDO_BASKET,
            [this, meanwhile = std::move(meanwhile), later = std::move(later)](const fakes::RecordedRequest& request) {
                const bool first = !first_check_held.exchange(true);
                if (first) {
                    meanwhile();
                }
                if (!first && !later.is_null()) {
                    return fakes::ScriptedAnswer::json(later);
                }
                json verdicts = json::array();
                for (const auto& code : request.json().value_or(json::object()).value("codes", json::array())) {
                    verdicts.push_back({{"verdict", VERDICT_UNEXPECTED_MOLECULE}, {"code", code}});
                }
                return fakes::ScriptedAnswer::json({{"verdicts", verdicts}});
            });
    }
    std::atomic<bool> first_check_held {false};
};

TEST_F(BasketMonitorTest, BatchCarriesEveryLiveOrdoAndConformingBoxesNeverAlert)
{
    monitor->register_result(result_accepting("c1", json::array({{{"cip7", "3658341"}}})));
    monitor->register_result(result_accepting("c2", json::array()));
    monitor->on_scan("3400936583412");  // conforming through c1
    monitor->on_scan("3400930000017");
    EXPECT_EQ(timers.size(), 1u);  // one armed timer for the batch
    EXPECT_EQ(matches, std::vector<std::string>{"3400936583412"});

    hds.answer_json(fakes::HDS_ROUTE_ORDO_BASKET,
                    {{"verdicts", json::array({{{"verdict", "mauvais_dosage"}, {"code", "3400936583412"}},
                                               {{"verdict", "molecule_non_prevue"}, {"code", 3400930000017LL},
                                                {"scanned_label", "IBUPROFENE"}, {"client_id", "x"}},
                                               {{"verdict", "a_verifier"}, {"code", "1"}}})}});
    LogCapture log(TREVALIX_LOGGER);
    fire_timer();
    const json body = checks().at(0);
    EXPECT_EQ(body["client_id"], "c2");
    EXPECT_EQ(body["client_ids"], json::array({"c1", "c2"}));
    EXPECT_EQ(body["codes"], json::array({"3400936583412", "3400930000017"}));
    EXPECT_EQ(body["conformes"], json::array({"3400936583412"}));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]["client_id"], "c2");
    EXPECT_EQ(alerts[0]["scanned_label"], "IBUPROFENE");
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[PANIER] ALERTE molecule_non_prevue : 3400930000017 (scanné : IBUPROFENE)"});

    // The same box alerts once per sale, again after a reset.
    hds.answer_json(fakes::HDS_ROUTE_ORDO_BASKET,
                    {{"verdicts", json::array({{{"verdict", "mauvais_dosage"}, {"code", "3400930000017"}}})}});
    clock->advance(DEDUP_TTL_S);
    monitor->on_scan("3400930000017");
    fire_timer();
    EXPECT_EQ(alerts.size(), 1u);
    monitor->reset();
    monitor->register_result(result_accepting("c3", json::array()));
    monitor->on_scan("3400930000017");
    fire_timer();
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(BasketMonitorTest, ATimerThatCouldNotStartIsArmedAgainByTheNextScanWithTheBoxesWaiting)
{
    monitor->register_result(result_accepting("c1", json::array()));
    failing_timer_starts = 1;
    LogCapture log(TREVALIX_LOGGER);
    EXPECT_NO_THROW(monitor->on_scan("3400930000017"));
    EXPECT_TRUE(timers.empty());
    ASSERT_EQ(log.messages(spdlog::level::warn).size(), 1U);

    monitor->on_scan("3400930000024");
    ASSERT_EQ(timers.size(), 1U) << "the failed start left no timer marked as armed";
    fire_timer();
    ASSERT_EQ(checks().size(), 1U);
    EXPECT_EQ(checks().at(0)["codes"], json::array({"3400930000017", "3400930000024"}));

    // Once its check has run, the next box arms a timer of its own.
    clock->advance(DEDUP_TTL_S);
    monitor->on_scan("3400930000031");
    EXPECT_EQ(timers.size(), 1U);
}

TEST_F(BasketMonitorTest, ABoxScannedWhileTheCheckIsOnTheWireGoesToTheServerASecondLater)
{
    monitor->register_result(result_accepting("c1", json::array()));
    monitor->on_scan("3400930000017");
    // The sale's last box is read from the basket while the first check is on the wire.
    hold_first_check_while([&] { monitor->on_scan("3400930000024"); });
    fire_timer();
    ASSERT_TRUE(first_check_held);
    ASSERT_EQ(timers.size(), 1U) << "the box scanned during the check armed no timer";
    EXPECT_EQ(timer_delays.back(), DEBOUNCE_S);

    fire_timer();
    ASSERT_EQ(checks().size(), 2U);
    EXPECT_EQ(checks().at(0)["codes"], json::array({"3400930000017"}));
    EXPECT_EQ(checks().at(1)["codes"], json::array({"3400930000024"}));
    ASSERT_EQ(alerts.size(), 2U);
    EXPECT_EQ(alerts[1]["code"], "3400930000024");
    EXPECT_EQ(alerts[1]["client_id"], "c1");
}

TEST_F(BasketMonitorTest, ASwitchOffAnsweredToOneCheckSilencesTheCheckStillOnTheWire)
{
    monitor->register_result(result_accepting("c1", json::array()));
    monitor->on_scan("3400930000017");
    // A second box goes to the server while the first check waits; the server switches the check off in its
    // answer to the second.
    hold_first_check_while(
        [&] {
            monitor->on_scan("3400930000024");
            fire_timer();
        },
        {{"comptoir_enabled", false}});
    fire_timer();
    ASSERT_EQ(checks().size(), 2U);
    EXPECT_FALSE(monitor->enabled());
    EXPECT_TRUE(alerts.empty()) << "an alert followed the server's switch-off";
}

TEST_F(BasketMonitorTest, AnAnswerOfAnEndedSaleAlertsNothingAndLeavesTheNextSaleItsAlert)
{
    monitor->register_result(result_accepting("c1", json::array()));
    monitor->on_scan("3400930000017");
    // The sale ends while its check is on the wire; the next patient takes the same box.
    hold_first_check_while([&] {
        monitor->reset();
        monitor->register_result(result_accepting("c2", json::array()));
        monitor->on_scan("3400930000017");
    });
    fire_timer();
    EXPECT_TRUE(alerts.empty()) << "the ended sale's answer raised an alert";

    fire_timer();
    ASSERT_EQ(checks().size(), 2U);
    ASSERT_EQ(alerts.size(), 1U) << "the new sale's alert on the same box never came";
    EXPECT_EQ(alerts[0]["client_id"], "c2");
}

TEST_F(BasketMonitorTest, RepeatsWithinEightSecondsOfTheLatestScanAreIgnored)
{
    monitor->on_scan("3400930000017");  // no live ordo: neither queued nor sent
    EXPECT_TRUE(timers.empty());
    monitor->register_result(result_accepting("c1", json::array({{{"cip7", "0000001"}}})));
    std::vector<double> counted;
    for (const double at : {0.0, 5.0, 11.0, 19.0}) {
        clock->set_wall(1'800'000'000.0 + at);
        const auto before = matches.size();
        monitor->on_scan("3400930000017");
        monitor->flush();
        if (hds.bodies(fakes::HDS_ROUTE_ORDO_BASKET).size() > counted.size()) {
            counted.push_back(at);
        }
        EXPECT_EQ(matches.size(), before);
    }
    EXPECT_EQ(counted, (std::vector<double>{0.0, 19.0}));
}

TEST_F(BasketMonitorTest, SixthOrdoPushesOutTheOldestAndASameIdReplacesAndBecomesMain)
{
    LogCapture log(TREVALIX_LOGGER);
    for (const char* id : {"o1", "o2", "o3", "o4", "o5", "o6"}) {
        monitor->register_result(result_accepting(id, json::array()));
    }
    EXPECT_EQ(monitor->client_ids(), (std::vector<std::string>{"o2", "o3", "o4", "o5", "o6"}));
    EXPECT_EQ(log.messages(spdlog::level::info).back(),
              "[PANIER] ordonnance o6 ajoutée (1 produits, 0 CIP acceptés) — 5 ordonnance(s) dans la vente");
    monitor->register_result(result_accepting("o3", json::array()));
    EXPECT_EQ(monitor->client_ids(), (std::vector<std::string>{"o2", "o4", "o5", "o6", "o3"}));
    EXPECT_EQ((*monitor->active_payload())["client_id"], "o3");
    clock->advance(ORDO_TTL_S + 1);
    EXPECT_EQ(monitor->active_payload(), std::nullopt);
    EXPECT_TRUE(monitor->client_ids().empty());
}

TEST_F(BasketMonitorTest, ServerSwitchOffSilencesTheMonitorForGood)
{
    monitor->register_result(result_accepting("c1", json::array()));
    monitor->on_scan("3400930000017");
    hds.answer_json(fakes::HDS_ROUTE_ORDO_BASKET,
                    {{"comptoir_enabled", false},
                     {"verdicts", json::array({{{"verdict", "mauvais_dosage"}, {"code", "3400930000017"}}})}});
    fire_timer();
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(monitor->enabled());
    monitor->reset();
    monitor->register_result(result_accepting("c2", json::array()));
    monitor->on_scan("3400930000024");
    EXPECT_TRUE(timers.empty());
    EXPECT_FALSE(monitor->enabled());
}

TEST_F(BasketMonitorTest, ClosedSaleBasketIsReplayedOnceDistinctAndBoundedWithoutAlerts)
{
    std::vector<std::string> codes{"", "3400936583412"};
    for (int i = 0; i < 60; ++i) {
        codes.push_back("34009" + std::to_string(1000000 + i) + "0");
    }
    codes.push_back("3400936583412");
    monitor->journal(result_accepting("late0001x", json::array({{{"cip7", "3658341"}}})), {});
    EXPECT_TRUE(replays.empty());
    monitor->journal(result_accepting("late0001x", json::array({{{"cip7", "3658341"}}})), codes);
    ASSERT_EQ(replays.size(), 1u);
    LogCapture log(TREVALIX_LOGGER);
    replays[0]();
    const json body = checks().at(0);
    EXPECT_EQ(body["codes"].size(), REPLAY_MAX_CODES);
    EXPECT_EQ(body["codes"][0], "3400936583412");
    EXPECT_EQ(body["client_ids"], json::array({"late0001x"}));
    EXPECT_EQ(body["conformes"], json::array({"3400936583412"}));
    EXPECT_EQ(body["rejeu"], true);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[PANIER] panier de la vente close rejoué pour late0001 (50 boîte(s))"});
    EXPECT_TRUE(monitor->client_ids().empty());
}

} // namespace velmora::trevalix::basket_check_test
