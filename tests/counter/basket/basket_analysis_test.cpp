// The basket analysis exchange: reading served values, the request body, the display payload and the settings
// an answer applies, then whole sends of a session against a fake main server (the worker captured at the send
// is run by the test once the session's lock is released).

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/http.h"
#include "core/json_text.h"
#include "counter/process/app_log.h"
#include "counter/basket/basket_analysis.h"
#include "counter/basket/scan_session.h"
#include "counter/basket/scan_session_fakes.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace basket_analysis_test {

using nlohmann::json;
using session_test::RecordingHub;
using session_test::SessionRig;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

using Codes = std::vector<std::string>;

// ---- served values -----------------------------------------------------------------------------------------

TEST(BasketAnswerValues, NumbersAndIntegersAreReadAsServedOrRefused)
{
    EXPECT_EQ(read_number(json(4.5)), 4.5);
    EXPECT_EQ(read_number(json("4.5")), 4.5);
    EXPECT_EQ(read_number(json(true)), 1.0);
    EXPECT_EQ(read_integer(json(12.9)), 12);
    EXPECT_EQ(read_integer(json(" 45 ")), 45);
    EXPECT_EQ(read_integer(json(false)), 0);
    for (const json& bad : {json(), json("abc"), json("4,5"), json::array({1}), json::object()}) {
        EXPECT_THROW(read_number(bad), BasketAnswerError) << bad;
    }
    for (const json& bad : {json(), json("12.5"), json("x"), json::array()}) {
        EXPECT_THROW(read_integer(bad), BasketAnswerError) << bad;
    }
}

TEST(BasketAnswerValues, DisplayTimeAndForcedPrintDelayAreBounded)
{
    struct TimeCase {
        json settings;
        json notification;
        long long expected;
    };
    for (const auto& c : std::vector<TimeCase>{
             {{{"time_display", 0}}, {{"time_notif", 12}}, 12},
             {{{"time_display", 200}}, json::object(), 90},
             {{{"time_display", 12.9}}, json::object(), 12},
             {json::object(), json::object(), 30},
             {{{"time_display", "3"}}, json::object(), 5},
         }) {
        EXPECT_EQ(display_time_seconds(c.settings, c.notification), c.expected) << c.settings << c.notification;
    }
    EXPECT_THROW(display_time_seconds({{"time_display", "soon"}}, json::object()), BasketAnswerError);

    for (const auto& [served, expected] : std::vector<std::pair<json, long long>>{
             {json(0), 30}, {json(2), 5}, {json(500), 120}, {json("45"), 45}, {json(), 30}}) {
        EXPECT_EQ(force_print_delay_seconds({{"force_print_delay_seconds", served}}), expected) << served;
    }
    EXPECT_THROW(force_print_delay_seconds({{"force_print_delay_seconds", "later"}}), BasketAnswerError);
}

TEST(BasketAnswerValues, ServedSwitchesReadTheirWords)
{
    struct SwitchCase {
        json served; // discarded: the key is missing
        bool force_print;
        bool selection_window;
    };
    for (const auto& c : std::vector<SwitchCase>{
             {json(json::value_t::discarded), false, true},
             {json(), false, false},
             {true, true, true},
             {false, false, false},
             {0, false, false},
             {1, true, true},
             {"false", false, false},
             {"0", false, false},
             {" Non ", false, false},
             {"off", false, false},
             {"", false, false},
             {"oui", true, true},
             {"ON", true, true},
             {"peut-être", true, true},
         }) {
        const json settings
            = c.served.is_discarded()
            ? json::object()
            : json{{"force_print_enabled", c.served}, {"show_selection_window", c.served}};
        EXPECT_EQ(force_print_switch(settings), c.force_print) << settings;
        EXPECT_EQ(show_selection_window(settings), c.selection_window) << settings;
    }
}

TEST(BasketRequest, SixFixedKeysAndTheOperatorOnlyWhenItHasACode)
{
    const StationIdentity station{.pharmacy_id = "ph-1", .num_pharma = "75012345", .num_comptoir = 2};
    EXPECT_EQ(core::dump_json(basket_request_body(station, {"A", "B"}, "idle", CurrentOperator{})),
              R"({"pharmacy_id": "ph-1", "num_pharma": "75012345", "num_comptoir": 2, "all_products": ["A", "B"], )"
              R"("cip": "B", "trigger": "idle"})");

    const auto with_operator =
        basket_request_body(station, {"A"}, "", CurrentOperator{.code = json("17"), .wpl_id = std::nullopt});
    EXPECT_EQ(with_operator["operator_code"], "17");
    ASSERT_TRUE(with_operator.contains("operator_wpl_id"));
    EXPECT_TRUE(with_operator["operator_wpl_id"].is_null());
    EXPECT_EQ(with_operator["trigger"], "");
}

TEST(BasketAnswerPayload, ContentAndPayloadFollowTheAnswer)
{
    EXPECT_FALSE(answer_has_content({{"recommendation", json::object()}, {"conseil_gratuit", ""}}));
    EXPECT_TRUE(answer_has_content({{"recommendation", {{"name", "X"}}}}));
    EXPECT_TRUE(answer_has_content({{"conseil_gratuit", "Boire"}}));

    const json data = {
        {"status", "success"},
        {"notification", {{"conseil_gratuit", "Boire"}, {"recommendation", {{"name", "X"}}}}},
        {"ordonnance_conseil",
         {{"conseils_gratuit", {{{"texte", "t"}}, {{"medicament", "IBU"}}}}, {"conseils_payant", nullptr}}},
        {"settings_notification", {{"show_selection_window", nullptr}, {"force_print_enabled", "yes"}}},
    };
    const auto payload = display_payload(data, json::array({{{"category", "VACCIN"}}}));
    EXPECT_EQ(core::dump_json(payload),
              R"({"ordonnance_id": null, "conseil_gratuit": "Boire", "conseil_gratuit_context": null, )"
              R"("recommendation": {"name": "X"}, "sales_phrase": "", "all_gratuit": [{"texte": "t"}, )"
              R"({"medicament": "IBU"}], "all_payant": [], "time_notif": 30, "show_selection_window": false, )"
              R"("force_print_enabled": true, "force_print_delay_seconds": 30, "eligibilities": [{"category": )"
              R"("VACCIN"}]})");

    json with_context = data;
    with_context["ordonnance_conseil"]["conseils_gratuit"] = {{{"medicament", "IBU"}}};
    with_context["settings_notification"] = json::object();
    const auto other = display_payload(with_context, json());
    EXPECT_EQ(other["conseil_gratuit_context"], "Conseil pour IBU");
    EXPECT_EQ(other["show_selection_window"], true);
    EXPECT_EQ(other["eligibilities"], nlohmann::ordered_json::array());
}

TEST(BasketAnswerSettings, AnAnswerWithAdviceAppliesItsSettingsThenShowsTheFlow)
{
    struct Case {
        json idle;
        std::optional<double> applied;
    };
    for (const auto& c : std::vector<Case>{{json(0), 3.0}, {json(20), 15.0}, {json("9.5"), 9.5}, {json(), {}}}) {
        RecordingHub hub;
        std::optional<double> applied;
        std::vector<json> display_seconds;
        int timeouts = 0;
        const AnswerSettingsSinks sinks{
            .set_analysis_idle_seconds = [&](double s) { applied = s; },
            .apply_eligibility_timeout = [&](const json&) { ++timeouts; },
            .set_notif_display_seconds = [&](const json& s) { display_seconds.push_back(s); },
        };
        const json data = {{"notification", {{"conseil_gratuit", "c"}, {"time_notif", 12}}},
                           {"settings_notification", {{"analysis_idle_seconds", c.idle}, {"font_scale", "1.1"}}}};
        process_ordonnance_and_notify(hub, data, json::array(), sinks);
        EXPECT_EQ(applied, c.applied) << c.idle;
        EXPECT_EQ(timeouts, 1);
        EXPECT_EQ(display_seconds, std::vector<json>{json(12)});
        EXPECT_EQ(hub.font_scales, std::vector<double>{1.1});
        ASSERT_EQ(hub.flows.size(), 1U);
        EXPECT_EQ(hub.flows[0]["time_notif"], 12);
    }
}

TEST(BasketAnswerSettings, UnreadableFontScaleIsSkippedButOtherUnreadableValuesStopTheFlow)
{
    RecordingHub hub;
    std::optional<double> applied;
    const AnswerSettingsSinks sinks{.set_analysis_idle_seconds = [&](double s) { applied = s; }};

    process_ordonnance_and_notify(
        hub, {{"notification", {{"conseil_gratuit", "c"}}}, {"settings_notification", {{"font_scale", "big"}}}},
        json::array(), sinks);
    EXPECT_TRUE(hub.font_scales.empty());
    EXPECT_EQ(hub.flows.size(), 1U);

    const json bad = {{"notification", {{"conseil_gratuit", "c"}}},
                      {"settings_notification", {{"analysis_idle_seconds", 5}, {"time_display", "soon"}}}};
    EXPECT_THROW(process_ordonnance_and_notify(hub, bad, json::array(), sinks), BasketAnswerError);
    EXPECT_EQ(applied, 5.0); // applied before the faulty value
    EXPECT_EQ(hub.flows.size(), 1U);
}

// ---- whole sends --------------------------------------------------------------------------------------------

// A session rig against a fake main server, with a recording presence tracker and eligibility window.
struct ExchangeRig : SessionRig {
    ExchangeRig()
    {
        services.http = std::make_shared<core::HttpClient>();
        station = BasketStation{.identity = {.pharmacy_id = "ph-1", .num_pharma = "75012345", .num_comptoir = 3},
                                .ordonnance_api_url = server.url(ORDONNANCE_CONSEIL_PATH)};
        services.elig_pour_fenetre = [this] { return eligibilities; };
        services.basket_passage_key = [] { return std::optional<std::string>("visit-key"); };
        services.note_window_passage = [this](const json& oid, const std::optional<std::string>& key) {
            window_passages.emplace_back(oid, key);
        };
        services.deja_notifie = [this](std::optional<PassageNumber> p) { return p && notified == p; };
        services.ordonnance = [this](std::optional<PassageNumber>) { return noted_ordonnance; };
        services.noter_notification = [this](std::optional<PassageNumber> p, std::optional<std::string> oid) {
            notifications.emplace_back(p, oid);
        };
    }

    void answer(const json& body, int status = 200) { server.answer_json("POST", ORDONNANCE_CONSEIL_PATH, body, status); }
    std::size_t requests() const { return server.requests_to("POST", ORDONNANCE_CONSEIL_PATH).size(); }

    // Scans the codes and forces the send with the delivery-control reason, then runs the worker.
    void send_basket(const Codes& codes)
    {
        for (const auto& code : codes) {
            session->add_product(code);
        }
        session->force_send("rarazuvuv_f7_delivery_control");
        threads.run_all();
    }

    FakeServer server;
    json eligibilities = json::array();
    std::optional<PassageNumber> notified{};
    std::optional<std::string> noted_ordonnance{};
    std::vector<std::pair<json, std::optional<std::string>>> window_passages;
    std::vector<std::pair<std::optional<PassageNumber>, std::optional<std::string>>> notifications;
};

const json ADVICE_ANSWER = {
    {"status", "success"},
    {"ordonnance_id", 812},
    {"notification", {{"conseil_gratuit", "Boire beaucoup"}}},
    {"settings_notification", {{"analysis_idle_seconds", 10}}},
};

TEST(BasketExchange, AnswerWithAdviceShowsTheFlowAndLaterCodesJoinThatAnalysis)
{
    ExchangeRig rig;
    rig.present = true;
    rig.passage = 6;
    rig.eligibilities = json::array({{{"category", "VACCIN_GRIPPE"}}});
    rig.services.get_current_operator = [] { return CurrentOperator{.code = json(4), .wpl_id = json("w9")}; };
    rig.answer(ADVICE_ANSWER);
    auto& session = rig.make();
    LogCapture log(APP_LOGGER_NAME);

    rig.send_basket({"B", "A", "B"});
    const auto sent = rig.server.requests_to("POST", ORDONNANCE_CONSEIL_PATH);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].body, R"({"pharmacy_id": "ph-1", "num_pharma": "75012345", "num_comptoir": 3, )"
                            R"("all_products": ["B", "A"], "cip": "A", "trigger": "f7", "operator_code": 4, )"
                            R"("operator_wpl_id": "w9"})");

    auto snap = session.snapshot();
    EXPECT_EQ(snap.state, "SENT");
    EXPECT_EQ(snap.products, (Codes{"B", "A"}));
    EXPECT_EQ(snap.last_ordonnance_id, 812);
    EXPECT_EQ(snap.last_analyzed_key, (Codes{"A", "B"}));
    EXPECT_EQ(snap.last_analyzed_ts, rig.clock->wall());
    EXPECT_EQ(rig.idle->get(), 10.0);
    EXPECT_EQ(rig.window_passages, (std::vector<std::pair<json, std::optional<std::string>>>{{812, "visit-key"}}));
    EXPECT_EQ(rig.notifications.size(), 1U);
    EXPECT_EQ(rig.notifications[0].first, 6);
    EXPECT_EQ(rig.notifications[0].second, "812");
    ASSERT_EQ(rig.hub->flows.size(), 1U);
    EXPECT_EQ(rig.hub->flows[0]["ordonnance_id"], 812);
    EXPECT_EQ(rig.hub->flows[0]["eligibilities"], rig.eligibilities);
    EXPECT_EQ(rig.count("analyse_avec_conseil"), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[API]"),
              (std::vector<std::string>{"[API] Sending basket #1 count=2 trigger=f7 cips=['B', 'A']",
                                        "[API] Success basket #1 oid=812 has_content=True"}));

    session.add_product("C");
    session.on_ui_flow_complete();
    EXPECT_EQ(session.snapshot().state, "IDLE");
    rig.threads.run_all();
    ASSERT_EQ(rig.scanned_reports.size(), 1U);
    EXPECT_EQ(rig.scanned_reports[0].first, 812);
    EXPECT_EQ(rig.scanned_reports[0].second, Codes{"C"});
}

TEST(BasketExchange, SameBasketWithinTheWindowIsPurgedAndTheWindowRestarts)
{
    ExchangeRig rig;
    rig.answer(ADVICE_ANSWER);
    auto& session = rig.make();
    rig.send_basket({"A", "B"});
    session.on_ui_flow_complete();
    ASSERT_EQ(rig.requests(), 1U);

    LogCapture log(APP_LOGGER_NAME);
    rig.clock->advance(200.0);
    rig.present = true; // another patient: the purge does not look at the patient
    rig.passage = 11;
    rig.send_basket({"B", "A"});
    EXPECT_EQ(rig.requests(), 1U);
    const auto snap = session.snapshot();
    EXPECT_EQ(snap.state, "IDLE");
    EXPECT_TRUE(snap.products.empty());
    EXPECT_FALSE(snap.timer_armed);
    EXPECT_EQ(snap.last_analyzed_ts, rig.clock->wall());
    EXPECT_EQ(rig.count("panier_identique_purge"), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[DEDUP]"),
              std::vector<std::string>{"[DEDUP] Basket #2 purged — identique au dernier panier analysé cips=['B', 'A']"});

    rig.clock->advance(250.0);
    rig.send_basket({"A", "B"});
    EXPECT_EQ(rig.requests(), 1U);
    EXPECT_EQ(rig.count("panier_identique_purge"), 2U);

    rig.clock->advance(300.0);
    rig.send_basket({"A", "B"});
    EXPECT_EQ(rig.requests(), 2U);
}

TEST(BasketExchange, FailedAnalysesEndTheBasketAndLeaveNoPurgeKey)
{
    struct Case {
        const char* name;
        std::optional<ScriptedAnswer> answer; // none: the server is gone
        spdlog::level::level_enum level;
        const char* line_start;
    };
    const std::vector<Case> cases{
        {"status error with HTTP 500", ScriptedAnswer::json({{"status", "error"}}, 500), spdlog::level::warn,
         "[API] Basket #1 status=error"},
        {"HTML page with HTTP 502", ScriptedAnswer::text("<html>Bad gateway</html>", 502, "text/html"),
         spdlog::level::err, "[API] Basket #1 error: "},
        {"JSON list", ScriptedAnswer::json(json::array({1})), spdlog::level::err, "[API] Basket #1 error: "},
        {"no server", std::nullopt, spdlog::level::err, "[API] Basket #1 error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeRig rig;
        if (c.answer) {
            rig.server.answer("POST", ORDONNANCE_CONSEIL_PATH, *c.answer);
        } else {
            const FakeServer gone;
            rig.station.ordonnance_api_url = gone.url(ORDONNANCE_CONSEIL_PATH);
        }
        auto& session = rig.make();
        LogCapture log(APP_LOGGER_NAME);
        rig.send_basket({"A", "B"});

        const auto snap = session.snapshot();
        EXPECT_EQ(snap.state, "IDLE");
        EXPECT_TRUE(snap.products.empty());
        EXPECT_FALSE(snap.last_analyzed_key.has_value());
        EXPECT_EQ(rig.count("analyse_echec"), 1U);
        EXPECT_EQ(log.messages_starting(c.level, c.line_start).size(), 1U);
        EXPECT_TRUE(rig.hub->flows.empty());

        // An identical basket right after is sent again.
        rig.answer(ADVICE_ANSWER);
        const auto before = rig.requests();
        rig.send_basket({"B", "A"});
        EXPECT_EQ(rig.requests(), before + (c.answer ? 1U : 0U));
        EXPECT_EQ(rig.count("panier_identique_purge"), 0U);
    }
}

TEST(BasketExchange, AnAnswerCutOffIsLoggedByItsFaultAndPositionOnly)
{
    // The answer stops in the middle of a birth date, which the parser's own message would quote.
    const std::string cut = R"({"status": "success", "patient": {"date_naissance": "1950-03-0)";
    ExchangeRig rig;
    rig.server.answer("POST", ORDONNANCE_CONSEIL_PATH, ScriptedAnswer::text(cut, 200, "application/json"));
    rig.make();
    LogCapture log(APP_LOGGER_NAME);
    rig.send_basket({"A", "B"});

    EXPECT_EQ(log.messages(spdlog::level::err),
              std::vector<std::string>{"[API] Basket #1 error: HTTP 200, body is not JSON: syntax error at byte 63"});
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("1950"), std::string::npos) << line.text;
    }
}

TEST(BasketExchange, PassageAlreadyNotifiedIsNotAnalysedAndItsCodesJoinTheShownAnalysis)
{
    for (const auto& noted : {std::optional<std::string>("700"), std::optional<std::string>()}) {
        SCOPED_TRACE(noted.value_or("none"));
        ExchangeRig rig;
        rig.present = true;
        rig.passage = 8;
        rig.notified = 8;
        rig.noted_ordonnance = noted;
        auto& session = rig.make();
        LogCapture log(APP_LOGGER_NAME);
        rig.send_basket({"A", "B", "A"});

        EXPECT_EQ(rig.requests(), 0U);
        EXPECT_EQ(session.snapshot().state, "IDLE");
        EXPECT_EQ(rig.count("notification_evitee"), 1U);
        EXPECT_EQ(rig.baskets_sent, 0);
        EXPECT_EQ(log.messages_starting(spdlog::level::info, "[SESSION] Basket #1 non analysé")[0],
                  "[SESSION] Basket #1 non analysé — ce patient a déjà eu sa notification (2 code(s) rattaché(s) à "
                  "l'analyse "
                      + noted.value_or("None") + ", trigger=f7)");
        if (noted) {
            ASSERT_EQ(rig.scanned_reports.size(), 1U);
            EXPECT_EQ(rig.scanned_reports[0].first, *noted);
            EXPECT_EQ(rig.scanned_reports[0].second, (Codes{"A", "B"}));
        } else {
            EXPECT_TRUE(rig.scanned_reports.empty());
        }
    }
}

TEST(BasketExchange, AnswerWithoutAdviceOpensTheEligibilitiesWindowOnlyWhenItCan)
{
    struct Case {
        const char* name;
        json settings; // null: no block
        bool printing;
        bool with_eligibilities;
        bool window;
        bool force_print = false;
    };
    const std::vector<Case> cases{
        {"defaults", json(), true, true, true},
        {"window off", {{"show_selection_window", false}}, true, true, false},
        {"window null", {{"show_selection_window", nullptr}}, true, true, false},
        {"window served \"false\"", {{"show_selection_window", "false"}}, true, true, false},
        {"window served \"non\"", {{"show_selection_window", "non"}}, true, true, false},
        {"window served \"1\"", {{"show_selection_window", "1"}}, true, true, true},
        {"forced print served \"off\"", {{"force_print_enabled", "off"}}, true, true, true, false},
        {"forced print served \"oui\"", {{"force_print_enabled", "oui"}}, true, true, true, true},
        {"printing off", json(), false, true, false},
        {"no eligibilities", json(), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeRig rig;
        rig.station.ticket_printing_enabled = c.printing;
        if (c.with_eligibilities) {
            rig.eligibilities = json::array({{{"category", "bilan_prevention"}}});
        }
        json answer = {{"status", "success"}, {"notification", {{"recommendation", json::object()}}}};
        if (!c.settings.is_null()) {
            answer["settings_notification"] = c.settings;
        }
        rig.answer(answer);
        auto& session = rig.make();
        const LogCapture log(APP_LOGGER_NAME);
        rig.send_basket({"A"});

        EXPECT_EQ(rig.count("analyse_sans_conseil"), 1U);
        EXPECT_TRUE(rig.hub->flows.empty());
        EXPECT_TRUE(rig.notifications.empty());
        EXPECT_EQ(session.snapshot().last_analyzed_key, Codes{"A"});
        if (c.window) {
            EXPECT_EQ(log.messages_starting(spdlog::level::info, "[API] Basket #1 no conseil"),
                      std::vector<std::string>{
                          "[API] Basket #1 no conseil but 1 eligibility → eligibilities-only window"});
            EXPECT_EQ(session.snapshot().state, "SENT");
            ASSERT_EQ(rig.hub->eligibilities_only.size(), 1U);
            const auto& call = rig.hub->eligibilities_only[0];
            EXPECT_EQ(call.ordonnance_id, "");
            EXPECT_EQ(call.eligibilities, rig.eligibilities);
            EXPECT_EQ(call.force_print, c.force_print);
            EXPECT_EQ(call.delay, 30);
        } else {
            EXPECT_EQ(session.snapshot().state, "IDLE");
            EXPECT_TRUE(rig.hub->eligibilities_only.empty());
        }
    }
}

TEST(BasketExchange, UnreadableServedValuesEndTheBasketAfterWhatWasAlreadyRecorded)
{
    {
        SCOPED_TRACE("advice with an unreadable display time");
        ExchangeRig rig;
        rig.present = true;
        rig.passage = 2;
        json answer = ADVICE_ANSWER;
        answer["settings_notification"]["time_display"] = "soon";
        rig.answer(answer);
        auto& session = rig.make();
        rig.send_basket({"A"});
        const auto snap = session.snapshot();
        EXPECT_EQ(snap.state, "IDLE");
        EXPECT_EQ(snap.last_ordonnance_id, 812);
        EXPECT_EQ(snap.last_analyzed_key, Codes{"A"});
        EXPECT_EQ(rig.notifications.size(), 1U);
        EXPECT_EQ(rig.idle->get(), 10.0);
        EXPECT_TRUE(rig.hub->flows.empty());
        EXPECT_EQ(rig.count("analyse_avec_conseil"), 1U);
        EXPECT_EQ(rig.count("analyse_echec"), 1U);
    }
    {
        SCOPED_TRACE("eligibilities window with an unreadable delay");
        ExchangeRig rig;
        rig.eligibilities = json::array({{{"category", "bilan_prevention"}}});
        rig.answer({{"status", "success"},
                    {"ordonnance_id", "abc"},
                    {"settings_notification", {{"force_print_delay_seconds", "later"}}}});
        auto& session = rig.make();
        rig.send_basket({"A"});
        EXPECT_EQ(session.snapshot().state, "IDLE");
        EXPECT_TRUE(session.snapshot().last_ordonnance_id.is_null());
        EXPECT_TRUE(rig.hub->eligibilities_only.empty());
        EXPECT_EQ(rig.count("analyse_echec"), 1U);
    }
}

} // namespace
} // namespace velmora::counter
