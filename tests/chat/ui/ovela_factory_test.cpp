#include "chat/ui/ovela_factory.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "counter/station/endpoints.h"
#include "platform/desk/recorded_url_opener.h"
#include "support/fake_chat_server.h"
#include "support/sim_printers.h"
#include "ticket_printer/service.h"
#include "chat/ui/ovela_bubble.h"

namespace velmora::ui {
namespace ovela_factory_test {

constexpr const char* PRINTER = "EPSON TM-T20III";
const std::string BILAN_URL = "https://bilan.example/qr?k=abc";

counter::StationStart station_start()
{
    counter::StationStart start;
    start.identity.num_pharma = "750001";
    start.identity.pharmacy_id = "ph-42";
    start.num_comptoir = 0;
    start.printer.printer_name = PRINTER;
    start.printer.ticket_printing_enabled = true;
    start.printer.can_print = true;
    return start;
}

class OvelaFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        printers.add({.name = PRINTER});
        ASSERT_TRUE(printers.write());
    }

    counter::CounterTicketSources ticket_sources()
    {
        return counter::CounterTicketSources{
            .url_qr_du_jour = [] { return BILAN_URL; },
            .etat_qr_bilan = [] { return counter::QrBilanState::Ok; },
            .age_dernier_poll_jours = [] { return std::optional<double>(0.5); },
            .url_qr_ticket = [](const std::string& url) { return url + "&t=1"; },
            .eligibilities_for_basket = [] { return counter::EligibilityItems{}; },
            .bilan_qr_deja_propose = [] { return false; },
            .bilan_prevention_eligible_age = [] { return std::optional<long long>(); },
            .mark_bilan_proposed = [] {},
            .increment_stat = [](const nlohmann::json&, std::string_view) {},
            .qr_moovcare = [](const std::vector<nlohmann::json>&) { return std::optional<ticket_printer::QrBlock>(); },
            .printer_values = [this] { return state.printer(); },
            .ticket_branding = [] { return nlohmann::json{{"ticket_pharmacy_name", "Pharmacie du Port"},
                                                          {"ticket_qr_code_enabled", true}}; },
            .count_ticket_printed = [this] { state.count_ticket_printed(); },
        };
    }

    OvelaProgram program()
    {
        return OvelaProgram{
            .state = running,
            .config = &config,
            .reshow = {},
            .http = std::make_shared<core::HttpClient>(),
            .current_operator = current_operator,
            .counter_ticket = ticket,
            .bilan_prevention_url = [] { return BILAN_URL; },
            .has_win32ui = true,
            .open_poste_settings = {},
            .bundle_dir = {},
            .url_opener = std::make_shared<platform::RecordedUrlOpener>(),
            .log = {},
        };
    }

    QTemporaryDir tmp;
    testing::SimDesk desk;
    testing::SimPrinters printers{desk};
    testing::FakeServer http_server;
    testing::FakeChatServer chat{http_server};
    std::shared_ptr<counter::StationState> running = std::make_shared<counter::StationState>(
        station_start(), counter::make_endpoints(http_server.base_url(), "http://127.0.0.1:1"));
    counter::StationState& state = *running;
    settings::ConfigStore config{std::filesystem::path(tmp.path().toStdString()) / "config.json"};
    std::shared_ptr<counter::CurrentOperatorHolder> current_operator = std::make_shared<counter::CurrentOperatorHolder>();
    std::shared_ptr<ticket_printer::PrintService> service = std::make_shared<ticket_printer::PrintService>(
        [this] { return counter::printer_config(state.printer()); }, ticket_printer::PrintServiceOptions{});
    std::shared_ptr<counter::CounterTicket> ticket
        = std::make_shared<counter::CounterTicket>(ticket_sources(), service);
};

TEST_F(OvelaFactoryTest, TheCallsCarryTheRunningStationValues)
{
    EXPECT_EQ(ovela_station_values(state, current_operator.get()).num_comptoir, 0);
    state.set_num_comptoir(7);
    const chat::OvelaStationValues values = ovela_station_values(state, current_operator.get());
    EXPECT_EQ(values.num_pharma, "750001");
    EXPECT_EQ(values.num_comptoir, 7);
    EXPECT_EQ(values.pharmacy_id, "ph-42");
    EXPECT_EQ(values.operator_code, std::nullopt);

    auto ctl = make_ovela_controller(program());
    ctl->toggle_panel();
    ctl->panel()->input()->setText(QStringLiteral("Q"));
    QTest::keyClick(ctl->panel()->input(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ctl->busy(); }, 10000));
    EXPECT_EQ(chat.requests(testing::OVELA_ASK_ROUTE).at(0).body,
              R"({"num_pharma": "750001", "num_comptoir": 7, "pharmacy_id": "ph-42", "question": "Q", "history": [], )"
              R"("operator_code": null})");
}

TEST_F(OvelaFactoryTest, TheTabHeightGoesToTheSettingsFile)
{
    config.save_ovela_handle_y(100);
    auto ctl = make_ovela_controller(program());
    ctl->start();
    OvelaEdgeHandle* tab = ctl->handle();
    const int top = tab->screen()->availableGeometry().top();
    ASSERT_EQ(tab->y(), top + 100);
    const auto send = [tab](QEvent::Type type, int global_y, Qt::MouseButtons held) {
        const QPointF global(tab->x() + 5, global_y);
        QMouseEvent event(type, tab->mapFromGlobal(global), global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(tab, &event);
    };
    send(QEvent::MouseButtonPress, 150, Qt::LeftButton);
    send(QEvent::MouseMove, 170, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 170, Qt::NoButton);
    EXPECT_EQ(config.load_ovela_handle_y(), top + 120);
}

TEST_F(OvelaFactoryTest, TheQrButtonPrintsTheCheckupTicketOnTheStationPrinter)
{
    auto ctl = make_ovela_controller(program());
    ctl->toggle_panel();
    ASSERT_TRUE(ctl->panel()->qr_button()->isVisibleTo(ctl->panel()));
    QTest::mouseClick(ctl->panel()->qr_button(), Qt::LeftButton);
    // The ticket is counted once its job is written whole: a job seen earlier may still be arriving.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.counters().tickets_printed == 1 && !printers.raw_jobs(PRINTER).empty(); }, 10000));
    const std::string job = printers.raw_jobs(PRINTER).back().data;
    EXPECT_NE(job.find("MON BILAN PREVENTION"), std::string::npos);
    EXPECT_NE(job.find(BILAN_URL + "&t=1"), std::string::npos);
    EXPECT_EQ(state.counters().tickets_printed, 1);

    state.set_printer(counter::PrinterValues{.printer_name = PRINTER, .ticket_printing_enabled = false});
    ctl->toggle_panel();
    ctl->toggle_panel();
    EXPECT_FALSE(ctl->panel()->qr_button()->isVisibleTo(ctl->panel()));
}

} // namespace ovela_factory_test
} // namespace velmora::ui
