#include "chat/ui/conseil_factory.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "counter/station/endpoints.h"
#include "support/fake_chat_server.h"
#include "chat/ui/feedback_thumbs_row.h"
#include "chat/ui/ovela_bubble.h"
#include "chat/ui/ovela_icons.h"

namespace velmora::ui {
namespace conseil_factory_test {

counter::StationStart station_start()
{
    counter::StationStart start;
    start.identity.num_pharma = "750001";
    start.identity.pharmacy_id = "ph-42";
    start.num_comptoir = 0;
    start.printer.ticket_printing_enabled = true;
    return start;
}

class ConseilFactoryTest : public ::testing::Test {
protected:
    ConseilProgram program(bool has_win32ui)
    {
        return ConseilProgram{
            .state = running,
            .config = &config,
            .http = std::make_shared<core::HttpClient>(),
            .current_operator = current_operator,
            .print_service = nullptr,
            .has_win32ui = has_win32ui,
            .neighbor_handle_getter = {},
            .ouvrir_trod = {},
            .log = {},
        };
    }

    // The bubble of the message list's row `i`.
    static OvelaMessageBubble* bubble(const ConseilChatPanel& panel, int i)
    {
        return panel.msg_lay()->itemAt(i)->widget()->findChild<OvelaMessageBubble*>();
    }

    QTemporaryDir tmp;
    testing::FakeServer http_server;
    testing::FakeChatServer chat{http_server};
    std::shared_ptr<counter::StationState> running = std::make_shared<counter::StationState>(
        station_start(), counter::make_endpoints(http_server.base_url(), "http://127.0.0.1:1"));
    counter::StationState& state = *running;
    settings::ConfigStore config{std::filesystem::path(tmp.path().toStdString()) / "config.json"};
    std::shared_ptr<counter::CurrentOperatorHolder> current_operator = std::make_shared<counter::CurrentOperatorHolder>();
};

TEST_F(ConseilFactoryTest, TheChatAsksWithTheRunningStationValuesAndShowsTheAnswerInTheAssistantsBubble)
{
    chat.answer(testing::CONSEIL_ASK_ROUTE,
                testing::FakeChatServer::conseil_success("Pour une peau *sensible* :\n- Crème <b>douce</b>\n* Gel", 7));
    auto ctl = make_conseil_controller(program(true));
    state.set_num_comptoir(3);
    current_operator->set_current_operator(nlohmann::json("12"), std::nullopt);
    ctl->toggle_panel();
    ConseilChatPanel* panel = ctl->panel();
    panel->input()->setText(QStringLiteral("Q"));
    QTest::keyClick(panel->input(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ctl->busy(); }, 10000));
    ASSERT_EQ(chat.requests(testing::CONSEIL_ASK_ROUTE).size(), 1U);
    EXPECT_EQ(chat.requests(testing::CONSEIL_ASK_ROUTE).at(0).body,
              R"({"num_pharma": "750001", "num_comptoir": 3, "pharmacy_id": "ph-42", "question": "Q", "history": [], )"
              R"("operator_code": 12})");

    // Welcome, disclosure, question, answer, thumbs, stretch: the answer is escaped, then given its italics and
    // its list bullets.
    ASSERT_EQ(panel->msg_lay()->count(), 6);
    const OvelaMessageBubble* answer = bubble(*panel, 3);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->message_label()->text(),
              QStringLiteral("Pour une peau <i>sensible</i> :<br>&nbsp;&nbsp;\u2022&nbsp;Crème &lt;b&gt;douce&lt;/b&gt;"
                             "<br>&nbsp;&nbsp;\u2022&nbsp;Gel"));
    EXPECT_EQ(answer->message_label()->textFormat(), Qt::RichText);
    EXPECT_EQ(bubble(*panel, 2)->message_label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel->msg_lay()->itemAt(1)->widget()->objectName(), "MentionIA");
    // The header and send buttons wear the assistant's painted glyphs.
    const int side = panel->btn_send()->iconSize().width();
    EXPECT_EQ(panel->btn_send()->icon().pixmap(side, side).toImage(),
              _ovela_icon(QStringLiteral("plane"), side).pixmap(side, side).toImage());

    // The thumbs report to the advice chat's rating route.
    auto* thumbs = qobject_cast<FeedbackThumbsRow*>(panel->msg_lay()->itemAt(4)->widget());
    ASSERT_NE(thumbs, nullptr);
    thumbs->btn_up()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.bodies(testing::CONSEIL_FEEDBACK_ROUTE).empty(); }, 10000));
    EXPECT_EQ(chat.bodies(testing::CONSEIL_FEEDBACK_ROUTE).at(0),
              nlohmann::ordered_json({{"num_pharma", "750001"}, {"exchange_id", 7}, {"rating", 1}}));
}

TEST_F(ConseilFactoryTest, ATicketIsOfferedOnlyWithThePrinterContextAndTicketPrintingOn)
{
    struct Case {
        bool has_win32ui;
        bool printing_enabled;
        bool offered;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                          Case{false, false, false}}) {
        state.set_printer(counter::PrinterValues{.ticket_printing_enabled = c.printing_enabled});
        auto ctl = make_conseil_controller(program(c.has_win32ui));
        ctl->toggle_panel();
        EXPECT_EQ(ctl->panel()->print_available(), c.offered) << c.has_win32ui << c.printing_enabled;
    }

    // The switch is read at each use, not when the panel opens.
    state.set_printer(counter::PrinterValues{.ticket_printing_enabled = true});
    auto ctl = make_conseil_controller(program(true));
    ctl->toggle_panel();
    state.set_printer(counter::PrinterValues{.ticket_printing_enabled = false});
    EXPECT_FALSE(ctl->panel()->print_available());
}

} // namespace conseil_factory_test
} // namespace velmora::ui
