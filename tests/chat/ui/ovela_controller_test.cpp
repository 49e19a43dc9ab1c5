#include "chat/ui/ovela_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "counter/process/display_scale.h"
#include "platform/desk/recorded_url_opener.h"
#include "support/fake_chat_server.h"
#include "support/log_capture.h"
#include "chat/ui/conseil_fixture.h"
#include "chat/ui/ovela_bubble.h"

namespace velmora::ui {
namespace ovela_controller_test {

using nlohmann::ordered_json;
using testing::FakeChatServer;
using testing::ScriptedAnswer;

struct Station {
    std::string bilan_url = "https://app.velmora.fr/bilan?o=3";
    bool printing = true;
    std::function<bool()> print = [] { return true; };
    std::optional<long long> num_comptoir = 3;
    int settings_opened = 0;
    std::vector<std::string> reshown{};
};

struct Fixture {
    testing::FakeServer http_server;
    FakeChatServer chat{http_server};
    std::shared_ptr<Station> station = std::make_shared<Station>();
    std::shared_ptr<testing::ManualChatTimers> timers = std::make_shared<testing::ManualChatTimers>();

    OvelaServices services(bool with_hub = true) const
    {
        OvelaServices s;
        s.calls.http = std::make_shared<core::HttpClient>();
        s.calls.ask_url = http_server.url(testing::OVELA_ASK_ROUTE);
        s.calls.feedback_url = http_server.url(testing::OVELA_FEEDBACK_ROUTE);
        s.calls.station = [] { return chat::OvelaStationValues{"PH-12", 3, "uuid-7", std::nullopt}; };
        s.bilan_prevention_url = [st = station] { return st->bilan_url; };
        s.printing_possible = [st = station] { return st->printing; };
        s.print_bilan_qr_ticket = [st = station] { return st->print(); };
        s.num_comptoir = [st = station] { return st->num_comptoir; };
        s.open_poste_settings = [st = station] { ++st->settings_opened; };
        if (with_hub) {
            s.reshow = CornerReshow{.top_left = [st = station] { st->reshown.push_back("tl"); },
                                    .top_right = [st = station] { st->reshown.push_back("tr"); },
                                    .bottom_right = [st = station] { st->reshown.push_back("br"); }};
        }
        const QRect area(0, 0, 1920, 1040);
        const ChatScale scale = [](double v) { return counter::scaled_size(v, 0.9); };
        s.handle = EdgeHandleServices{.scale = scale, .load_y = {}, .save_y = {}, .available_area = [area] { return area; }};
        s.panel = OvelaPanelServices{.scale = scale,
                                     .timers = timers,
                                     .bundle_dir = {},
                                     .site_url = "https://app.velmora.fr/chat/",
                                     .url_opener = std::make_shared<platform::RecordedUrlOpener>(),
                                     .available_area = [area] { return area; },
                                     .log = {}};
        return s;
    }
};

// The texts of the bubbles in the panel's column, in order.
std::vector<std::string> bubble_texts(const OvelaChatPanel& panel)
{
    std::vector<std::string> texts;
    QVBoxLayout* lay = panel.message_layout();
    for (int i = 0; i < lay->count(); ++i) {
        QWidget* row = lay->itemAt(i)->widget();
        if (row == nullptr) {
            continue;
        }
        if (const auto* bubble = row->findChild<OvelaMessageBubble*>(); bubble != nullptr) {
            texts.push_back(bubble->message_label()->text().toStdString());
        }
    }
    return texts;
}

void ask(OvelaController& ctl, const char* question)
{
    ctl.panel()->input()->setText(QString::fromUtf8(question));
    QTest::keyClick(ctl.panel()->input(), Qt::Key_Return);
}

bool settle(OvelaController& ctl)
{
    return QTest::qWaitFor([&] { return !ctl.busy(); }, 10000);
}

TEST(OvelaController, TheConversationTravelsWholeAndKeepsAnswersWithoutTheirSources)
{
    Fixture f;
    f.chat.answer_once(testing::OVELA_ASK_ROUTE,
                       FakeChatServer::ovela_success("4 g par jour.\n\nSources citées :\n1. RCP",
                                                     ordered_json::array({{{"label", "RCP"}}}), 11));
    OvelaController ctl(f.services());
    ctl.toggle_panel();
    ask(ctl, "Dose max ?");
    ASSERT_TRUE(settle(ctl));
    ask(ctl, "Et chez l'enfant ?");
    ASSERT_TRUE(settle(ctl));

    const auto bodies = f.chat.bodies(testing::OVELA_ASK_ROUTE);
    ASSERT_EQ(bodies.size(), 2U);
    EXPECT_EQ(bodies[0].at("history"), ordered_json::array());
    EXPECT_EQ(bodies[1].at("history").dump(),
              R"([{"role":"user","content":"Dose max ?"},{"role":"assistant","content":"4 g par jour."}])");
    EXPECT_EQ(bubble_texts(*ctl.panel()).at(2), "4 g par jour.");
    EXPECT_EQ(ctl.history().size(), 4U);
}

TEST(OvelaController, OneQuestionAtATime)
{
    Fixture f;
    f.chat.answer(testing::OVELA_ASK_ROUTE, FakeChatServer::ovela_success("R").delayed_by(std::chrono::milliseconds(300)));
    OvelaController ctl(f.services());
    ctl.toggle_panel();
    ask(ctl, "Q1");
    ctl._on_send(QStringLiteral("Q2"));
    EXPECT_EQ(ctl.history().size(), 1U);
    ASSERT_TRUE(settle(ctl));
    EXPECT_EQ(f.chat.requests(testing::OVELA_ASK_ROUTE).size(), 1U);
    EXPECT_EQ(ctl.history().size(), 2U);
}

TEST(OvelaController, AFailedQuestionShowsItsErrorAndLeavesNoTurn)
{
    Fixture f;
    f.chat.answer_once(testing::OVELA_ASK_ROUTE, ScriptedAnswer::empty(500));
    f.chat.answer_once(testing::OVELA_ASK_ROUTE, FakeChatServer::html_error(502));
    OvelaController ctl(f.services());
    ctl.toggle_panel();
    ask(ctl, "Q1");
    ASSERT_TRUE(settle(ctl));
    ask(ctl, "Q2");
    ASSERT_TRUE(settle(ctl));
    EXPECT_EQ(ctl.history(), ordered_json::array());
    const auto texts = bubble_texts(*ctl.panel());
    EXPECT_EQ(texts.at(2), "\u26a0 Erreur serveur (500)");
    EXPECT_EQ(texts.at(4), "\u26a0 Service indisponible. Vérifiez la connexion.");
    EXPECT_TRUE(ctl.panel()->input()->isEnabled());
}

TEST(OvelaController, AnAnswerToAClosedPanelLightsTheBadgeUntilItOpens)
{
    Fixture f;
    f.chat.answer(testing::OVELA_ASK_ROUTE, FakeChatServer::ovela_success("R").delayed_by(std::chrono::milliseconds(200)));
    OvelaController ctl(f.services());
    ctl.start();
    ctl.toggle_panel();
    ask(ctl, "Q");
    ctl.toggle_panel();
    EXPECT_FALSE(ctl.panel()->isVisible());
    ASSERT_TRUE(settle(ctl));
    EXPECT_TRUE(ctl.handle()->has_badge());
    EXPECT_EQ(bubble_texts(*ctl.panel()).back(), "R");
    ctl.toggle_panel();
    EXPECT_FALSE(ctl.handle()->has_badge());
    EXPECT_TRUE(ctl.panel()->isVisible());
}

TEST(OvelaController, ANewConversationDoesNotCancelTheQuestionInFlight)
{
    Fixture f;
    f.chat.answer(testing::OVELA_ASK_ROUTE, FakeChatServer::ovela_success("R").delayed_by(std::chrono::milliseconds(200)));
    OvelaController ctl(f.services());
    ctl.toggle_panel();
    ask(ctl, "Q");
    ctl.panel()->_on_new();
    EXPECT_TRUE(ctl.busy());
    ASSERT_TRUE(settle(ctl));
    EXPECT_EQ(ctl.history().dump(), R"([{"role":"assistant","content":"R"}])");

    f.chat.answer(testing::OVELA_ASK_ROUTE, ScriptedAnswer::empty(503).delayed_by(std::chrono::milliseconds(200)));
    ask(ctl, "Q2");
    ctl.panel()->_on_new();
    ASSERT_TRUE(settle(ctl));
    EXPECT_EQ(ctl.history(), ordered_json::array());
}

TEST(OvelaController, AWorkerThatCannotStartFailsItsWorkAndFreesTheChat)
{
    Fixture f;
    const auto fails = std::make_shared<bool>(true);
    OvelaServices services = f.services();
    services.start_thread = [fails](std::string name, std::function<void()> body) {
        if (*fails) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        core::start_detached(std::move(name), std::move(body));
    };
    const testing::LogCapture log("velmora_wp_feedback");
    OvelaController ctl(std::move(services));
    ctl.toggle_panel();
    ask(ctl, "Dose max ?");
    Q_EMIT ctl.panel()->printQrRequested();

    EXPECT_FALSE(ctl.busy());
    EXPECT_TRUE(ctl.panel()->input()->isEnabled());
    EXPECT_EQ(ctl.history().size(), 0U);
    const auto texts = bubble_texts(*ctl.panel());
    ASSERT_GE(texts.size(), 3U);
    EXPECT_EQ(texts.at(texts.size() - 2), std::string(OVELA_ERROR_PREFIX) + chat::OVELA_UNAVAILABLE_MESSAGE);
    EXPECT_EQ(texts.back(), OVELA_QR_FAILED_NOTICE);
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[OVELA] t\u00e2che ovela-ask non lanc").size(), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[OVELA] t\u00e2che ovela-qr-print non lanc").size(), 1U);

    *fails = false;
    f.chat.answer_once(testing::OVELA_ASK_ROUTE, FakeChatServer::ovela_success("4 g par jour."));
    ask(ctl, "Dose max ?");
    ASSERT_TRUE(settle(ctl));
    EXPECT_EQ(ctl.history().size(), 2U);
}

TEST(OvelaController, TheQrButtonShowsOnlyWithALinkAndAStationThatPrints)
{
    struct Case {
        std::string url;
        bool printing;
        bool visible;
    };
    Fixture f;
    OvelaController ctl(f.services());
    for (const Case& c : {Case{"https://x/b", true, true}, Case{"", true, false}, Case{"https://x/b", false, false}}) {
        f.station->bilan_url = c.url;
        f.station->printing = c.printing;
        ctl.toggle_panel();
        EXPECT_EQ(ctl.panel()->qr_button()->isVisibleTo(ctl.panel()), c.visible) << c.url << c.printing;
        ctl.toggle_panel();
    }
}

TEST(OvelaController, TheQrTicketResultIsToldInThePanel)
{
    struct Case {
        std::function<bool()> print;
        const char* notice;
        bool logged;
    };
    const std::vector<Case> cases{
        {[] { return true; }, "\U0001F5A8\uFE0F Ticket <b>QR bilan de prévention</b> envoyé à l&#x27;impression.", false},
        {[] { return false; }, "\u26a0 Impression du QR impossible (réglages ou imprimante).", false},
        {[]() -> bool { throw std::runtime_error("spooler"); }, "\u26a0 Impression du QR impossible (réglages ou imprimante).",
         true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.station->print = c.print;
        const testing::LogCapture log("velmora_wp_feedback");
        OvelaController ctl(f.services());
        ctl.toggle_panel();
        Q_EMIT ctl.panel()->printQrRequested();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bubble_texts(*ctl.panel()).size() == 2U; }, 10000));
        EXPECT_EQ(bubble_texts(*ctl.panel()).back(), c.notice);
        EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[OVELA] QR bilan non imprimé : ").size(), c.logged ? 1U : 0U);
    }
}

TEST(OvelaController, TheBellReShowsTheCornerAskedAndNothingElse)
{
    Fixture f;
    OvelaController ctl(f.services());
    for (const char* corner : {"top_left", "top_right", "bottom_right", "middle", ""}) {
        ctl._on_reshow(QString::fromLatin1(corner));
    }
    EXPECT_EQ(f.station->reshown, (std::vector<std::string>{"tl", "tr", "br"}));
    OvelaController without_hub(f.services(false));
    without_hub._on_reshow(QStringLiteral("top_left"));
    EXPECT_EQ(f.station->reshown.size(), 3U);
}

TEST(OvelaController, TheGearOpensTheSettingsAndTheDotFollowsTheCounterNumber)
{
    Fixture f;
    f.station->num_comptoir = 0;
    OvelaController ctl(f.services());
    ctl.toggle_panel();
    EXPECT_EQ(ctl.panel()->settings_button()->toolTip(),
              QStringLiteral("Réglages du poste \u2014 numéro de comptoir non défini"));
    Q_EMIT ctl.panel()->settingsRequested();
    EXPECT_EQ(f.station->settings_opened, 1);
    f.station->num_comptoir = 4;
    ctl.toggle_panel();
    ctl.toggle_panel();
    EXPECT_EQ(ctl.panel()->settings_button()->toolTip(), QStringLiteral("Réglages du poste (comptoir 4)"));
}

TEST(OvelaController, ARatingIsPostedWithItsExchangeId)
{
    Fixture f;
    OvelaController ctl(f.services());
    ctl._on_feedback(ordered_json("ex-3"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.chat.requests(testing::OVELA_FEEDBACK_ROUTE).empty(); }, 10000));
    EXPECT_EQ(f.chat.requests(testing::OVELA_FEEDBACK_ROUTE)[0].body,
              R"({"num_pharma": "PH-12", "exchange_id": "ex-3", "rating": 1})");
}

TEST(OvelaController, HidingAndStoppingLeaveTheWindowsBehind)
{
    Fixture f;
    OvelaController ctl(f.services());
    ctl.hide();
    EXPECT_EQ(ctl.panel(), nullptr);
    ctl.start();
    EXPECT_TRUE(ctl.handle()->isVisible());
    ctl.toggle_panel();
    ctl.hide();
    EXPECT_FALSE(ctl.handle()->isVisible());
    EXPECT_FALSE(ctl.panel()->isVisible());
    ctl.start();
    EXPECT_TRUE(ctl.handle()->isVisible());
    ctl.stop();
    EXPECT_FALSE(ctl.handle()->isVisible());
}

} // namespace ovela_controller_test
} // namespace velmora::ui
