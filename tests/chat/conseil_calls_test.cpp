#include "chat/conseil_calls.h"

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/fake_chat_server.h"

namespace velmora::chat {
namespace conseil_calls_test {

using nlohmann::ordered_json;
using testing::FakeChatServer;
using testing::ScriptedAnswer;

struct Server {
    testing::FakeServer http_server;
    FakeChatServer chat{http_server};

    ConseilCalls calls(std::optional<long long> op = std::nullopt) const
    {
        ConseilCalls c;
        c.http = std::make_shared<core::HttpClient>();
        const std::string base = http_server.base_url();
        c.urls = {base + testing::CONSEIL_ASK_ROUTE, base + testing::CONSEIL_FEEDBACK_ROUTE,
                  base + testing::CONSEIL_TICKET_PRINTED_ROUTE, base + testing::OTC_CATALOGUE_ROUTE,
                  base + testing::OTC_FICHE_ROUTE};
        c.station = [op] { return ConseilStationValues{"PH-12", 3, "uuid-7", op}; };
        return c;
    }
};

TEST(ConseilCalls, TheQuestionGoesWithItsStationValuesAndTheConversationBeforeIt)
{
    Server server;
    const ordered_json history = ordered_json::array({{{"role", "user"}, {"content", "Q1"}},
                                                      {{"role", "assistant"}, {"content", "R1"}}});
    ask_question(server.calls(), "Et pour un bébé ?", history);
    ask_question(server.calls(42), "Première", ordered_json::array());
    const auto requests = server.chat.requests(testing::CONSEIL_ASK_ROUTE);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].body,
              R"({"num_pharma": "PH-12", "num_comptoir": 3, "pharmacy_id": "uuid-7", "question": "Et pour un b\u00e9b\u00e9 ?", )"
              R"("history": [{"role": "user", "content": "Q1"}, {"role": "assistant", "content": "R1"}], )"
              R"("operator_code": null})");
    EXPECT_EQ(server.chat.bodies(testing::CONSEIL_ASK_ROUTE)[1].at("history"), ordered_json::array());
    EXPECT_EQ(server.chat.bodies(testing::CONSEIL_ASK_ROUTE)[1].at("operator_code"), 42);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

TEST(ConseilCalls, EachAnswerGivesItsOutcome)
{
    const std::string unavailable = CONSEIL_UNAVAILABLE_MESSAGE;
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        ConseilOutcome expected;
        bool logged;
    };
    const ordered_json ticket = {{"conseils", {"a"}}};
    const std::vector<Case> cases{
        {"success", FakeChatServer::conseil_success("Réponse", 0, ticket), ConseilAnswer{"Réponse", 0, ticket}, false},
        {"success without answer", ScriptedAnswer::json({{"status", "success"}}), ConseilAnswer{"", nullptr, nullptr},
         false},
        {"success with null id", ScriptedAnswer::json({{"status", "success"}, {"answer", "a"}, {"exchange_id", nullptr}}),
         ConseilAnswer{"a", nullptr, nullptr}, false},
        {"500 success with message",
         ScriptedAnswer::json({{"status", "success"}, {"message", "Quota dépassé"}}, 500),
         ConseilFailure{"Quota dépassé", std::nullopt}, false},
        {"500 success without message", ScriptedAnswer::json({{"status", "success"}}, 500),
         ConseilFailure{"Erreur serveur (500)", std::nullopt}, false},
        {"200 error status", ScriptedAnswer::json({{"status", "error"}}), ConseilFailure{"Erreur serveur (200)", std::nullopt},
         false},
        {"empty 502", ScriptedAnswer::empty(502), ConseilFailure{"Erreur serveur (502)", std::nullopt}, false},
        {"html 500", FakeChatServer::html_error(500), ConseilFailure{unavailable, std::nullopt}, true},
        {"a list", ScriptedAnswer::text("[1, 2]", 200, "application/json"), ConseilFailure{unavailable, std::nullopt},
         true},
        {"a body over the bound", FakeChatServer::conseil_success(std::string(CONSEIL_ASK_MAX_BODY_BYTES, 'a'), 0, ticket),
         ConseilFailure{unavailable, std::nullopt}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.chat.answer(testing::CONSEIL_ASK_ROUTE, c.answer);
        ConseilOutcome outcome = ask_question(server.calls(), "q", ordered_json::array());
        if (auto* failure = std::get_if<ConseilFailure>(&outcome)) {
            EXPECT_EQ(failure->log_reason.has_value(), c.logged);
            if (failure->log_reason) {
                EXPECT_EQ(failure->log_reason->find("<html"), std::string::npos);
            }
            failure->log_reason.reset();
        }
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST(ConseilCalls, TransportFailuresGiveTheirFixedTexts)
{
    core::HttpResponse timeout;
    timeout.error = core::HttpErrorKind::Timeout;
    EXPECT_EQ(read_question_answer(timeout), ConseilOutcome(ConseilFailure{CONSEIL_TIMEOUT_MESSAGE, std::nullopt}));

    ConseilCalls nowhere;
    nowhere.http = std::make_shared<core::HttpClient>();
    nowhere.urls.ask = "http://127.0.0.1:1/chat/api/para-assistant/ask/";
    const ConseilOutcome refused = ask_question(nowhere, "q", ordered_json::array());
    ASSERT_TRUE(std::holds_alternative<ConseilFailure>(refused));
    EXPECT_EQ(std::get<ConseilFailure>(refused).message, CONSEIL_UNAVAILABLE_MESSAGE);
    EXPECT_TRUE(std::get<ConseilFailure>(refused).log_reason.has_value());
}

TEST(ConseilCalls, FeedbackAndPrintedTicketBodiesKeepTheirOrder)
{
    Server server;
    send_feedback(server.calls(), "ex-3", -1);
    send_feedback(server.calls(), 0, 0);
    const ordered_json resume = {{"produits", {"340001", nullptr}},
                                 {"options", {{"conseils", true}, {"phrases", false}, {"prix", true}}}};
    report_ticket_printed(server.calls(), resume, 17);
    const auto feedback = server.chat.requests(testing::CONSEIL_FEEDBACK_ROUTE);
    ASSERT_EQ(feedback.size(), 2U);
    EXPECT_EQ(feedback[0].body, R"({"num_pharma": "PH-12", "exchange_id": "ex-3", "rating": -1})");
    EXPECT_EQ(feedback[1].body, R"({"num_pharma": "PH-12", "exchange_id": 0, "rating": 0})");
    const auto printed = server.chat.requests(testing::CONSEIL_TICKET_PRINTED_ROUTE);
    ASSERT_EQ(printed.size(), 1U);
    EXPECT_EQ(printed[0].body, R"({"produits": ["340001", null], "options": {"conseils": true, "phrases": false, )"
                               R"("prix": true}, "num_pharma": "PH-12", "exchange_id": 17})");

    // A summary key of the same name keeps its place with the station's value.
    EXPECT_EQ(core::dump_json(ticket_printed_body({{"exchange_id", 1}, {"produits", ordered_json::array()}}, "P", 2)),
              R"({"exchange_id": 2, "produits": [], "num_pharma": "P"})");
}

TEST(ConseilCalls, OtcCallsReturnTheBodyWhateverTheStatusAndThrowOnTransportOrGarbage)
{
    Server server;
    server.chat.answer_once(testing::OTC_CATALOGUE_ROUTE, ScriptedAnswer::empty(204));
    const ordered_json empty = consultation_otc_catalogue(server.calls());
    EXPECT_EQ(core::dump_json(empty), R"j({"status": "error", "message": "Erreur serveur (204)"})j");
    const auto catalogue_requests = server.chat.requests(testing::OTC_CATALOGUE_ROUTE);
    ASSERT_EQ(catalogue_requests.size(), 1U);
    EXPECT_EQ(catalogue_requests[0].query_value("num_pharma"), "PH-12");

    server.chat.answer(testing::OTC_FICHE_ROUTE, ScriptedAnswer::json({{"status", "error"}, {"message", "m"}}, 422));
    const ordered_json corps = {{"num_pharma", ""}, {"num_comptoir", ""}, {"entree", "toux"},
                                {"profil", {{"age", 40}}}, {"reponses", ordered_json::object()}};
    EXPECT_EQ(consultation_otc_fiche(server.calls(), corps).at("message"), "m");
    const auto fiche = server.chat.bodies(testing::OTC_FICHE_ROUTE);
    ASSERT_EQ(fiche.size(), 1U);
    EXPECT_EQ(core::dump_json(fiche[0]), R"({"num_pharma": "PH-12", "num_comptoir": 3, "entree": "toux", )"
                                         R"("profil": {"age": 40}, "reponses": {}, "operator_code": null})");
    EXPECT_EQ(corps.at("num_pharma"), "");

    server.chat.answer(testing::OTC_CATALOGUE_ROUTE, FakeChatServer::html_error(502));
    EXPECT_THROW(consultation_otc_catalogue(server.calls()), std::runtime_error);
    ConseilCalls nowhere = server.calls();
    nowhere.urls.fiche = "http://127.0.0.1:1/x";
    EXPECT_THROW(consultation_otc_fiche(nowhere, corps), std::runtime_error);
}

TEST(ConseilCalls, OtcAnswersOverTheirBoundThrowAsATransportFailure)
{
    const auto padded = [](std::size_t bytes) {
        return ScriptedAnswer::text(R"({"status": "success", "pad": ")" + std::string(bytes, 'a') + "\"}", 200,
                                    "application/json");
    };
    Server server;
    server.chat.answer(testing::OTC_CATALOGUE_ROUTE, padded(OTC_CATALOGUE_MAX_BODY_BYTES));
    server.chat.answer(testing::OTC_FICHE_ROUTE, padded(OTC_FICHE_MAX_BODY_BYTES));
    EXPECT_THROW(consultation_otc_catalogue(server.calls()), std::runtime_error);
    EXPECT_THROW(consultation_otc_fiche(server.calls(), ordered_json::object()), std::runtime_error);

    server.chat.answer(testing::OTC_FICHE_ROUTE, padded(OTC_FICHE_MAX_BODY_BYTES - 100));
    EXPECT_EQ(consultation_otc_fiche(server.calls(), ordered_json::object()).at("status"), "success");
}

TEST(ConseilCalls, ATicketIsOfferedOnlyWithThePrinterContextAndPrintingOn)
{
    EXPECT_TRUE(conseil_impression_possible(true, true));
    EXPECT_FALSE(conseil_impression_possible(false, true));
    EXPECT_FALSE(conseil_impression_possible(true, false));
    EXPECT_FALSE(conseil_impression_possible(false, false));
}

} // namespace conseil_calls_test
} // namespace velmora::chat
