#include "counter/chat/ovela_calls.h"
#include "counter/chat/ovela_history.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "support/fake_chat_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace ovela_calls_test {

using nlohmann::ordered_json;
using testing::FakeChatServer;
using testing::ScriptedAnswer;

const char* const LOGGER = "ovela_calls_test";

struct Server {
    testing::FakeServer http_server;
    FakeChatServer chat{http_server};

    OvelaCalls calls(std::optional<long long> op = std::nullopt) const
    {
        OvelaCalls c;
        c.http = std::make_shared<core::HttpClient>();
        c.ask_url = http_server.url(testing::OVELA_ASK_ROUTE);
        c.feedback_url = http_server.url(testing::OVELA_FEEDBACK_ROUTE);
        c.station = [op] { return OvelaStationValues{"PH-12", 3, "uuid-7", op}; };
        c.log = core::logger(LOGGER);
        return c;
    }
};

TEST(OvelaCalls, TheQuestionCarriesTheStationValuesAndOnlyTheTurnsBeforeIt)
{
    Server server;
    OvelaHistory history;
    ask_ovela(server.calls(), "Dose max de paracétamol ?", history.add_question("Dose max de paracétamol ?"));
    history.add_answer("4 g par jour.");
    ask_ovela(server.calls(17), "Et chez l'enfant ?", history.add_question("Et chez l'enfant ?"));

    const auto requests = server.chat.requests(testing::OVELA_ASK_ROUTE);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].body, R"({"num_pharma": "PH-12", "num_comptoir": 3, "pharmacy_id": "uuid-7", )"
                                R"("question": "Dose max de parac\u00e9tamol ?", "history": [], "operator_code": null})");
    EXPECT_EQ(requests[1].body,
              R"({"num_pharma": "PH-12", "num_comptoir": 3, "pharmacy_id": "uuid-7", "question": "Et chez l'enfant ?", )"
              R"("history": [{"role": "user", "content": "Dose max de parac\u00e9tamol ?"}, )"
              R"({"role": "assistant", "content": "4 g par jour."}], "operator_code": 17})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

TEST(OvelaCalls, EachAnswerGivesItsOutcome)
{
    const std::string unavailable = OVELA_UNAVAILABLE_MESSAGE;
    const ordered_json sources = ordered_json::array({{{"label", "RCP"}, {"n", 1}}});
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        OvelaOutcome expected;
        bool logged;
    };
    const std::vector<Case> cases{
        {"success", FakeChatServer::ovela_success("Réponse", sources, 0), OvelaAnswer{"Réponse", sources, 0}, false},
        {"success without answer, sources or id", ScriptedAnswer::json({{"status", "success"}}),
         OvelaAnswer{"", ordered_json::array(), nullptr}, false},
        {"null sources", ScriptedAnswer::json({{"status", "success"}, {"answer", "a"}, {"sources", nullptr}}),
         OvelaAnswer{"a", ordered_json::array(), nullptr}, false},
        {"sources not a list", ScriptedAnswer::json({{"status", "success"}, {"answer", "a"}, {"sources", "RCP"}}),
         OvelaAnswer{"a", ordered_json::array(), nullptr}, false},
        {"empty id kept", ScriptedAnswer::json({{"status", "success"}, {"answer", "a"}, {"exchange_id", ""}}),
         OvelaAnswer{"a", ordered_json::array(), ""}, false},
        {"200 not success with message", ScriptedAnswer::json({{"status", "error"}, {"message", "Quota atteint"}}),
         OvelaFailure{"Quota atteint", std::nullopt}, false},
        {"200 not success without message", ScriptedAnswer::json({{"status", "error"}}),
         OvelaFailure{"Erreur serveur (200)", std::nullopt}, false},
        {"400 success is still an error", ScriptedAnswer::json({{"status", "success"}, {"answer", "a"}}, 400),
         OvelaFailure{"Erreur serveur (400)", std::nullopt}, false},
        {"empty 500", ScriptedAnswer::empty(500), OvelaFailure{"Erreur serveur (500)", std::nullopt}, false},
        {"html 500", FakeChatServer::html_error(500), OvelaFailure{unavailable, std::nullopt}, true},
        {"a list", ScriptedAnswer::text("[1, 2]", 200, "application/json"), OvelaFailure{unavailable, std::nullopt},
         true},
        {"an answer over the size kept, cut before a split character",
         FakeChatServer::ovela_success(std::string(OVELA_ANSWER_MAX_BYTES - 1, 'e') + "é" + std::string(99, 'z'),
                                       sources, 0),
         OvelaAnswer{std::string(OVELA_ANSWER_MAX_BYTES - 1, 'e') + OVELA_CUT_MARK, sources, 0}, false},
        {"a body over the bound", FakeChatServer::ovela_success(std::string(OVELA_ASK_MAX_BODY_BYTES, 'a')),
         OvelaFailure{unavailable, std::nullopt}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.chat.answer(testing::OVELA_ASK_ROUTE, c.answer);
        const testing::LogCapture log(LOGGER);
        OvelaOutcome outcome = ask_ovela(server.calls(), "Q", ordered_json::array());
        if (auto* failure = std::get_if<OvelaFailure>(&outcome)) {
            EXPECT_EQ(failure->log_reason.has_value(), c.logged);
            failure->log_reason.reset();
        }
        EXPECT_EQ(outcome, c.expected);
        const auto lines = log.messages_starting(spdlog::level::debug, "[OVELA] ask error: ");
        EXPECT_EQ(lines.size(), c.logged ? 1U : 0U);
        for (const auto& line : lines) {
            EXPECT_EQ(line.find("html"), std::string::npos) << "no body in the log";
        }
    }
}

TEST(OvelaCalls, ATimeOutAndAClosedPortGiveTheirTexts)
{
    Server server;
    server.chat.answer(testing::OVELA_ASK_ROUTE,
                       FakeChatServer::ovela_success("tard").delayed_by(std::chrono::milliseconds(3000)));
    OvelaCalls calls = server.calls();
    calls.ask_timeout_s = 0.3;
    EXPECT_EQ(ask_ovela(calls, "Q", ordered_json::array()), OvelaOutcome(OvelaFailure{OVELA_TIMEOUT_MESSAGE, std::nullopt}));

    calls.ask_url = "http://127.0.0.1:1/chat/api/ovela/ask/";
    const OvelaOutcome refused = ask_ovela(calls, "Q", ordered_json::array());
    ASSERT_TRUE(std::holds_alternative<OvelaFailure>(refused));
    EXPECT_EQ(std::get<OvelaFailure>(refused).message, OVELA_UNAVAILABLE_MESSAGE);
}

TEST(OvelaCalls, TheTokenHookOfTheSharedClientSignsTheQuestion)
{
    Server server;
    server.chat.require_token("tok-1");
    OvelaCalls calls = server.calls();
    auto http = std::make_shared<core::HttpClient>();
    http->add_hook(server.http_server.base_url(),
                   core::HttpHook{.before = [](core::HttpRequest& r) { r.headers.set("X-Api-Token", "tok-1"); },
                                  .after = {}});
    calls.http = http;
    EXPECT_TRUE(std::holds_alternative<OvelaAnswer>(ask_ovela(calls, "Q", ordered_json::array())));
    calls.http = std::make_shared<core::HttpClient>();
    EXPECT_EQ(ask_ovela(calls, "Q", ordered_json::array()),
              OvelaOutcome(OvelaFailure{"Jeton du poste invalide.", std::nullopt}));
}

TEST(OvelaCalls, ARatingPostsItsBodyAndAFailureIsOnlyLogged)
{
    Server server;
    send_ovela_feedback(server.calls(), "ex-9", -1);
    EXPECT_EQ(server.chat.requests(testing::OVELA_FEEDBACK_ROUTE).at(0).body,
              R"({"num_pharma": "PH-12", "exchange_id": "ex-9", "rating": -1})");

    OvelaCalls calls = server.calls();
    calls.feedback_url = "http://127.0.0.1:1/chat/api/ovela/feedback/";
    const testing::LogCapture log(LOGGER);
    send_ovela_feedback(calls, 0, 0);
    EXPECT_EQ(log.messages_starting(spdlog::level::debug, "[OVELA] feedback error: ").size(), 1U);
}

TEST(OvelaHistory, AnAnswerIsKeptWithoutItsCitedSources)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Paragraphe.\n\nSources citées :\n1. RCP", "Paragraphe."},
        {"Sources citées : RCP", "Sources citées : RCP"},
        {"Sans marqueur  \n\t", "Sans marqueur"},
        {"Sources citees : pas le marqueur ", "Sources citees : pas le marqueur"},
        {"", ""},
    };
    for (const auto& [answer, kept] : cases) {
        EXPECT_EQ(answer_without_sources(answer), kept) << answer;
    }
}

TEST(OvelaHistory, AFailedQuestionLeavesNoTurnAndAnAnswerIsNeverDropped)
{
    OvelaHistory history;
    EXPECT_EQ(history.add_question("Q1"), ordered_json::array());
    history.add_answer("R1");
    history.add_question("Q2");
    history.drop_failed_question();
    EXPECT_EQ(history.turns().dump(),
              R"([{"role":"user","content":"Q1"},{"role":"assistant","content":"R1"}])");
    history.drop_failed_question();
    EXPECT_EQ(history.turns().size(), 2U);
    history.clear();
    EXPECT_TRUE(history.empty());
}

} // namespace ovela_calls_test
} // namespace velmora::counter
