#include "chat/ui/conseil_controller.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "core/json_text.h"
#include "counter/process/display_scale.h"
#include "otc/ui/barre_modes.h"
#include "otc/ui/conseil_ticket_dialog.h"
#include "support/fake_chat_server.h"
#include "chat/ui/conseil_fixture.h"

namespace velmora::ui {
namespace conseil_controller_test {

using nlohmann::ordered_json;
using testing::FakeChatServer;
using testing::ScriptedAnswer;

int s09(double v)
{
    return counter::scaled_size(v, 0.9);
}

struct Fixture {
    testing::FakeServer http_server;
    FakeChatServer chat{http_server};
    std::shared_ptr<testing::ManualChatTimers> timers = std::make_shared<testing::ManualChatTimers>();
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> lines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    std::shared_ptr<spdlog::logger> log = std::make_shared<spdlog::logger>("conseil-test", lines);
    // Work held until the test runs it; `inline_work` runs it at once.
    std::vector<std::pair<std::string, std::function<void()>>> held;
    bool inline_work = true;
    // The starter fails as a machine out of threads does.
    bool start_fails = false;
    bool consultation = false;
    bool can_print = true;
    std::function<bool(const ticket_printer::Ticket&)> print = [](const ticket_printer::Ticket&) { return true; };
    std::function<void(otc::ConseilTicketDialog&)> run_dialog = [](otc::ConseilTicketDialog& d) {
        d.btn_imprimer()->click();
    };
    QWidget* neighbour = nullptr;
    std::optional<long long> saved_y{};
    std::filesystem::path options_path = std::filesystem::temp_directory_path() / "velmora_conseil_ticket_test.json";
    std::unique_ptr<ConseilController> controller;

    Fixture()
    {
        log->set_level(spdlog::level::debug);
        ConseilControllerServices services;
        services.scale = s09;
        services.calls.http = std::make_shared<core::HttpClient>();
        const std::string base = http_server.base_url();
        services.calls.urls = {base + testing::CONSEIL_ASK_ROUTE, base + testing::CONSEIL_FEEDBACK_ROUTE,
                               base + testing::CONSEIL_TICKET_PRINTED_ROUTE, base + testing::OTC_CATALOGUE_ROUTE,
                               base + testing::OTC_FICHE_ROUTE};
        services.calls.station = [] { return chat::ConseilStationValues{"PH-1", 2, "id-1", std::nullopt}; };
        services.calls.log = log;
        services.consultation_otc_enabled = [this] { return consultation; };
        services.impression_possible = [this] { return can_print; };
        services.ticket_branding = [] { return nlohmann::json{{"ticket_pharmacy_name", "Pharmacie du Test"}}; };
        services.print_ticket = [this](const ticket_printer::Ticket& t) { return print(t); };
        services.neighbor_handle_getter = [this] { return neighbour; };
        services.load_handle_y = [this] { return saved_y; };
        services.timers = timers;
        services.lancer = [this](std::string name, std::function<void()> body) {
            if (start_fails) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            if (inline_work) {
                body();
            } else {
                held.emplace_back(std::move(name), std::move(body));
            }
        };
        services.ticket_options_path = options_path;
        services.executer_dialogue = [this](otc::ConseilTicketDialog& d) { run_dialog(d); };
        services.log = log;
        controller = std::make_unique<ConseilController>(std::move(services));
    }
    ~Fixture()
    {
        controller.reset();
        std::error_code ignored;
        std::filesystem::remove(options_path, ignored);
    }

    void open() { controller->toggle_panel(); }
    void ask(const QString& q)
    {
        controller->panel()->input()->setText(q);
        QTest::keyClick(controller->panel()->input(), Qt::Key_Return);
    }
    void run_held()
    {
        auto work = std::move(held);
        held.clear();
        for (auto& [name, body] : work) {
            body();
        }
    }
    static void deliver() { QApplication::processEvents(); }
    std::vector<std::string> logged()
    {
        return lines->last_formatted();
    }
    bool logged_line(const std::string& part)
    {
        for (const auto& l : logged()) {
            if (l.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

ordered_json turn(const char* role, const char* content)
{
    return {{"role", role}, {"content", content}};
}

TEST(ConseilController, TheConversationGoesWholeAndAFailedQuestionLeavesIt)
{
    Fixture f;
    f.open();
    f.chat.answer_once(testing::CONSEIL_ASK_ROUTE, FakeChatServer::conseil_success("R1", 5));
    f.chat.answer_once(testing::CONSEIL_ASK_ROUTE, ScriptedAnswer::empty(500));
    f.chat.answer_once(testing::CONSEIL_ASK_ROUTE, FakeChatServer::conseil_success("", 6));
    for (const char* q : {"Q1", "Q2", "Q3"}) {
        f.ask(q);
        Fixture::deliver();
    }
    const auto bodies = f.chat.bodies(testing::CONSEIL_ASK_ROUTE);
    ASSERT_EQ(bodies.size(), 3U);
    EXPECT_EQ(bodies[0].at("history"), ordered_json::array());
    EXPECT_EQ(bodies[1].at("history"), ordered_json::array({turn("user", "Q1"), turn("assistant", "R1")}));
    EXPECT_EQ(bodies[2].at("history"), bodies[1].at("history"));
    EXPECT_EQ(bodies[2].at("question"), "Q3");
    EXPECT_EQ(f.controller->history(), ordered_json::array({turn("user", "Q1"), turn("assistant", "R1"),
                                                            turn("user", "Q3"), turn("assistant", "")}));
    EXPECT_FALSE(f.controller->busy());
    // The error bubble stands between the two answers.
    bool error_shown = false;
    for (QLabel* label : f.controller->panel()->findChildren<QLabel*>()) {
        error_shown = error_shown || label->text() == "⚠ Erreur serveur (500)";
    }
    EXPECT_TRUE(error_shown);
    EXPECT_FALSE(f.logged_line("Q1"));
}

TEST(ConseilController, ASecondQuestionInFlightIsDroppedAndANewConversationKeepsTheBusyState)
{
    Fixture f;
    f.inline_work = false;
    f.open();
    f.controller->_on_send("Q1");
    f.controller->_on_send("Q2");
    EXPECT_EQ(f.held.size(), 1U);
    EXPECT_EQ(f.controller->history(), ordered_json::array({turn("user", "Q1")}));

    f.controller->_on_new_conversation();
    EXPECT_EQ(f.controller->history(), ordered_json::array());
    EXPECT_TRUE(f.controller->busy());
    f.controller->_on_send("Q3");
    EXPECT_EQ(f.held.size(), 1U);

    // A late error removes nothing of the new conversation; the next question starts from it.
    f.chat.answer_once(testing::CONSEIL_ASK_ROUTE, FakeChatServer::html_error(503));
    f.run_held();
    Fixture::deliver();
    EXPECT_FALSE(f.controller->busy());
    EXPECT_EQ(f.controller->history(), ordered_json::array());
    EXPECT_TRUE(f.logged_line("[CONSEIL] ask error:"));

    // A late answer becomes the new conversation's first turn.
    f.controller->_on_send("Q4");
    f.controller->_on_new_conversation();
    f.run_held();
    Fixture::deliver();
    EXPECT_EQ(f.controller->history(), ordered_json::array({turn("assistant", "Conseil de test.")}));
}

TEST(ConseilController, AWorkerThatCannotStartFailsTheQuestionAndFreesTheChat)
{
    Fixture f;
    f.open();
    f.start_fails = true;
    f.ask("Q1");
    EXPECT_FALSE(f.controller->busy());
    EXPECT_TRUE(f.controller->panel()->input()->isEnabled());
    EXPECT_EQ(f.controller->history(), ordered_json::array());
    bool error_shown = false;
    for (QLabel* label : f.controller->panel()->findChildren<QLabel*>()) {
        error_shown = error_shown || label->text() == QString::fromUtf8(std::string("\u26a0 ") + chat::CONSEIL_UNAVAILABLE_MESSAGE);
    }
    EXPECT_TRUE(error_shown);
    const auto logged = f.logged();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& l) { return l.find("conseil-ask non lanc") != std::string::npos; }),
              1);

    f.start_fails = false;
    f.chat.answer_once(testing::CONSEIL_ASK_ROUTE, FakeChatServer::conseil_success("R2", 7));
    f.ask("Q2");
    Fixture::deliver();
    EXPECT_EQ(f.controller->history(), ordered_json::array({turn("user", "Q2"), turn("assistant", "R2")}));
}

TEST(ConseilController, TheBadgeLightsOnlyForAnAnswerWhileThePanelIsHidden)
{
    Fixture f;
    f.controller->start();
    f.open();
    f.ask("Q1");
    f.open(); // hides
    EXPECT_FALSE(f.controller->panel()->isVisible());
    Fixture::deliver();
    EXPECT_TRUE(f.controller->handle()->has_badge());
    f.open();
    EXPECT_FALSE(f.controller->handle()->has_badge());

    f.chat.answer(testing::CONSEIL_ASK_ROUTE, ScriptedAnswer::empty(502));
    f.ask("Q2");
    f.open();
    Fixture::deliver();
    EXPECT_FALSE(f.controller->handle()->has_badge());

    f.chat.answer(testing::CONSEIL_ASK_ROUTE, FakeChatServer::conseil_success("R"));
    f.ask("Q3");
    f.controller->panel()->hide();
    Fixture::deliver();
    ASSERT_TRUE(f.controller->handle()->has_badge());
    f.open();
    f.controller->panel()->btn_close()->click();
    EXPECT_FALSE(f.controller->handle()->has_badge());

    // Hidden then started again: the same tab and the same conversation.
    ConseilChatPanel* panel = f.controller->panel();
    const int items = panel->msg_lay()->count();
    f.controller->hide();
    EXPECT_FALSE(f.controller->handle()->isVisible());
    f.controller->start();
    f.open();
    EXPECT_EQ(f.controller->panel(), panel);
    EXPECT_EQ(panel->msg_lay()->count(), items);
}

TEST(ConseilController, EachOpeningFollowsTheConsultationSwitchAndHandsThePrintingTest)
{
    Fixture f;
    f.open();
    EXPECT_TRUE(f.controller->panel()->modes()->isHidden());
    f.controller->panel()->hide();
    f.consultation = true;
    f.open();
    EXPECT_FALSE(f.controller->panel()->modes()->isHidden());
    EXPECT_TRUE(f.controller->panel()->print_available());
    f.can_print = false;
    EXPECT_FALSE(f.controller->panel()->print_available());
}

TEST(ConseilController, TheTabStandsAboveAVisibleNeighbourElseAtItsSavedHeightOrCentred)
{
    Fixture f;
    EXPECT_EQ(f.controller->_default_y(), std::nullopt);
    QWidget neighbour;
    neighbour.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    neighbour.setGeometry(500, 600, 22, 101);
    f.neighbour = &neighbour;
    EXPECT_EQ(f.controller->_default_y(), std::nullopt); // not visible
    neighbour.show();
    EXPECT_EQ(f.controller->_default_y(), 600 - 120 - 13);
    f.controller->start();
    EXPECT_EQ(f.controller->handle()->y(), 467);
    f.saved_y = 300;
    f.controller->start();
    EXPECT_EQ(f.controller->handle()->y(), 300);
}

TEST(ConseilController, ThumbsRatingsGoToTheServerWithTheirExchange)
{
    Fixture f;
    f.open();
    Q_EMIT f.controller->panel()->feedbackRequested(ordered_json(0), -1);
    Q_EMIT f.controller->panel()->feedbackRequested(ordered_json("x"), 0);
    const auto bodies = f.chat.bodies(testing::CONSEIL_FEEDBACK_ROUTE);
    ASSERT_EQ(bodies.size(), 2U);
    EXPECT_EQ(bodies[0], ordered_json({{"num_pharma", "PH-1"}, {"exchange_id", 0}, {"rating", -1}}));
    EXPECT_EQ(bodies[1].at("exchange_id"), "x");
}

TEST(ConseilController, APrintedTicketIsReportedOnlyAfterATruePrintWithAnExchange)
{
    const ordered_json block = {{"conseils", {"Boire"}},
                                {"produits", {{{"code", "3400001"}, {"nom", "Spray"}, {"prix_ttc", 7.5}}}}};
    struct Case {
        const char* name;
        ordered_json exchange_id;
        int outcome; // 1 printed, 0 not printed, -1 throws
        bool reported;
        const char* line;
    };
    const std::vector<Case> cases{
        {"printed with id", 12, 1, true, "[CONSEIL] ticket client imprimé (1 produit(s))"},
        {"printed with id 0", 0, 1, true, "[CONSEIL] ticket client imprimé (1 produit(s))"},
        {"printed without id", nullptr, 1, false, "[CONSEIL] ticket client imprimé (1 produit(s))"},
        {"not printed", 12, 0, false, "[CONSEIL] ticket client non imprimé (1 produit(s))"},
        {"print throws", 12, -1, false, "[CONSEIL] ticket client non imprimé (1 produit(s))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::vector<std::string> printed_names;
        f.print = [&](const ticket_printer::Ticket& t) {
            if (c.outcome < 0) {
                throw std::runtime_error("spooler gone");
            }
            printed_names.push_back(t.branding.value("ticket_pharmacy_name", ""));
            return c.outcome == 1;
        };
        f.open();
        f.controller->_on_print_ticket(c.exchange_id, block);
        EXPECT_TRUE(f.logged_line(c.line));
        EXPECT_EQ(f.logged_line("[CONSEIL] impression ticket échouée : "), c.outcome < 0);
        const auto reports = f.chat.bodies(testing::CONSEIL_TICKET_PRINTED_ROUTE);
        ASSERT_EQ(reports.size(), c.reported ? 1U : 0U);
        if (c.reported) {
            EXPECT_EQ(core::dump_json(reports[0]), core::dump_json(ordered_json{
                                                       {"produits", {"3400001"}},
                                                       {"options", {{"conseils", true}, {"phrases", true}, {"prix", false}}},
                                                       {"num_pharma", "PH-1"},
                                                       {"exchange_id", c.exchange_id}}));
        }
        if (c.outcome == 1) {
            EXPECT_EQ(printed_names, std::vector<std::string>{"Pharmacie du Test"});
        }
    }
}

TEST(ConseilController, TheTicketDialogOpensLeftOfThePanelAndClosingItLeavesNoTrace)
{
    Fixture f;
    f.open();
    f.controller->panel()->move(600, 100);
    QPoint seen;
    int seen_width = 0;
    f.run_dialog = [&](otc::ConseilTicketDialog& d) {
        seen = d.pos();
        seen_width = d.width();
        d.btn_annuler()->click();
    };
    f.controller->_on_print_ticket(7, ordered_json{{"conseils", {"Boire"}}});
    EXPECT_EQ(seen, QPoint(std::max(7, 600 - seen_width - 11), 100));
    f.controller->panel()->move(0, 50);
    f.controller->_on_print_ticket(7, ordered_json{{"conseils", {"Boire"}}});
    EXPECT_EQ(seen, QPoint(7, 50));
    EXPECT_TRUE(f.chat.bodies(testing::CONSEIL_TICKET_PRINTED_ROUTE).empty());
    EXPECT_FALSE(f.logged_line("ticket client"));
}

TEST(ConseilController, AnswersReachTheGuiThreadFromARealWorker)
{
    testing::FakeServer http_server;
    FakeChatServer chat(http_server);
    auto controller = std::make_unique<ConseilController>([&] {
        ConseilControllerServices services;
        services.calls.http = std::make_shared<core::HttpClient>();
        services.calls.urls.ask = http_server.base_url() + testing::CONSEIL_ASK_ROUTE;
        services.timers = std::make_shared<testing::ManualChatTimers>();
        return services;
    }());
    controller->toggle_panel();
    controller->_on_send("Q");
    QTRY_VERIFY_WITH_TIMEOUT(!controller->busy(), 10000);
    EXPECT_EQ(controller->history().back(), turn("assistant", "Conseil de test."));
}

TEST(ConseilController, AControllerGoneBeforeItsAnswerReceivesNothing)
{
    Fixture f;
    f.inline_work = false;
    f.open();
    f.controller->_on_send("Q");
    f.controller.reset();
    f.run_held();
    Fixture::deliver();
    EXPECT_EQ(f.chat.bodies(testing::CONSEIL_ASK_ROUTE).size(), 1U);
}

} // namespace conseil_controller_test
} // namespace velmora::ui
