#include "chat/ui/ovela_chat_panel.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "counter/process/display_scale.h"
#include "platform/desk/recorded_url_opener.h"
#include "support/log_capture.h"
#include "chat/ui/conseil_fixture.h"
#include "chat/ui/feedback_thumbs_row.h"
#include "chat/ui/ovela_bubble.h"
#include "ui/shell/draggable_header.h"

namespace velmora::ui {
namespace ovela_chat_panel_test {

using nlohmann::ordered_json;

const QRect AREA(0, 0, 1920, 1040);

ChatScale at_09()
{
    return [](double v) { return counter::scaled_size(v, 0.9); };
}

struct Panel {
    std::shared_ptr<testing::ManualChatTimers> timers = std::make_shared<testing::ManualChatTimers>();
    std::shared_ptr<platform::RecordedUrlOpener> opener = std::make_shared<platform::RecordedUrlOpener>();
    OvelaChatPanel panel{OvelaPanelServices{
        .scale = at_09(),
        .timers = timers,
        .bundle_dir = {},
        .site_url = "https://app.velmora.fr/chat/",
        .url_opener = opener,
        .available_area = [] { return AREA; },
        .log = {},
    }};

    // The widgets of the message column, stretch excluded.
    std::vector<QWidget*> rows() const
    {
        std::vector<QWidget*> widgets;
        QVBoxLayout* lay = panel.message_layout();
        for (int i = 0; i < lay->count(); ++i) {
            if (QWidget* w = lay->itemAt(i)->widget(); w != nullptr) {
                widgets.push_back(w);
            }
        }
        return widgets;
    }
    OvelaMessageBubble* bubble(std::size_t row) const { return rows().at(row)->findChild<OvelaMessageBubble*>(); }
    void ask(const QString& text)
    {
        panel.input()->setText(text);
        QTest::keyClick(panel.input(), Qt::Key_Return);
    }
};

TEST(OvelaChatPanel, AtTheDefaultScaleItMeasures342By423WithItsToolsAtTheirSizes)
{
    Panel p;
    EXPECT_EQ(p.panel.size(), QSize(342, 423));
    EXPECT_TRUE(p.panel.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(p.panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    for (QToolButton* b : {p.panel.qr_button(), p.panel.settings_button(), p.panel.site_button()}) {
        EXPECT_EQ(b->size(), QSize(31, 31));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(p.panel.qr_button()->iconSize(), QSize(17, 17));
    EXPECT_EQ(p.panel.site_button()->iconSize(), QSize(22, 22));
    EXPECT_EQ(p.panel.send_button()->size(), QSize(34, 34));
    EXPECT_EQ(p.panel.input()->maxLength(), 2000);
    EXPECT_FALSE(p.panel.qr_button()->isVisibleTo(&p.panel));
    EXPECT_EQ(p.panel.input()->placeholderText(), QStringLiteral("Posez votre question\u2026"));

    const auto* header = p.panel.findChild<DraggableHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 70);
    const auto* pill_layout = p.panel.input()->parentWidget()->layout();
    EXPECT_EQ(pill_layout->contentsMargins(), QMargins(13, 4, 4, 4));
    const auto labels = p.panel.findChildren<QLabel*>();
    const auto avatar = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "O"; });
    ASSERT_NE(avatar, labels.end());
    EXPECT_EQ((*avatar)->size(), QSize(40, 40));
}

// The input bar's rule (white, a top rule) stays on the bar: the AI notice under the field draws no rule of its own.
TEST(OvelaChatPanel, TheInputBarsTopRuleRunsOverNoWidgetInside)
{
    Panel p;
    p.panel.show();
    QApplication::processEvents();
    const QImage picture = p.panel.grab().toImage();
    const QWidget* bar = p.panel.input()->parentWidget()->parentWidget();
    const auto* notice = bar->findChild<QLabel*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(picture.pixelColor(notice->mapTo(&p.panel, QPoint(1, 0))).name().toStdString(), "#ffffff");
}

TEST(OvelaChatPanel, ItStartsWithTheWelcomeAndTheAiNotice)
{
    Panel p;
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_TRUE(p.bubble(0)->message_label()->text().startsWith(QStringLiteral("Bonjour \U0001F44B Je suis <b>Ovela</b>.")));
    EXPECT_EQ(rows[1]->objectName(), QStringLiteral("MentionIA"));
    EXPECT_NE(p.panel.message_layout()->itemAt(p.panel.message_layout()->count() - 1)->spacerItem(), nullptr);
}

TEST(OvelaChatPanel, AQuestionIsTrimmedShownOnTheRightAndSentWhileTheInputWaits)
{
    Panel p;
    QSignalSpy sent(&p.panel, &OvelaChatPanel::sendRequested);
    p.ask(QStringLiteral("   "));
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(p.panel.input()->text(), QStringLiteral("   "));
    EXPECT_EQ(p.rows().size(), 2U);

    p.ask(QStringLiteral("  Ibuprofène et grossesse ?  "));
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), QStringLiteral("Ibuprofène et grossesse ?"));
    EXPECT_TRUE(p.panel.input()->text().isEmpty());
    EXPECT_FALSE(p.panel.input()->isEnabled());
    EXPECT_FALSE(p.panel.send_button()->isEnabled());
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 4U);
    auto* question_row = qobject_cast<QHBoxLayout*>(rows[2]->layout());
    ASSERT_NE(question_row, nullptr);
    EXPECT_NE(question_row->itemAt(0)->spacerItem(), nullptr) << "the question stands on the right";
    EXPECT_EQ(p.bubble(2)->width(), question_bubble_width(QStringLiteral("Ibuprofène et grossesse ?"), at_09()));
    EXPECT_EQ(rows[3], p.panel.thinking_row());

    p.panel.show_answer(QStringLiteral("Réponse"), nullptr, nullptr);
    EXPECT_TRUE(p.panel.input()->isEnabled());
    EXPECT_TRUE(p.panel.send_button()->isEnabled());
    EXPECT_EQ(p.panel.thinking_row(), nullptr);
    EXPECT_EQ(p.bubble(p.rows().size() - 1)->width(), 270);
}

TEST(OvelaChatPanel, AQuestionBubbleIsAsWideAsItsTextUpToItsLimit)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(13);
    EXPECT_EQ(question_bubble_width(QStringLiteral("Dose"), at_09()),
              QFontMetrics(font).horizontalAdvance(QStringLiteral("Dose")) + 2 * 12 + 5);
    EXPECT_EQ(question_bubble_width(QString(2000, QLatin1Char('m')), at_09()), 284);
}

TEST(OvelaChatPanel, TheThinkingLineFollowsItsScheduleOnTheTimers)
{
    Panel p;
    p.ask(QStringLiteral("Q"));
    ASSERT_NE(p.panel.thinking_label(), nullptr);
    EXPECT_EQ(p.panel.thinking_label()->text(), QStringLiteral("Ovela réfléchit"));
    const std::vector<std::pair<int, const char*>> schedule{
        {400, "Ovela réfléchit."},           {1200, "Ovela réfléchit..."},
        {1600, "Ovela réfléchit"},           {2000, "Ovela réfléchit."},
        {2400, "Ovela consulte les sources.."}, {3000, "Ovela consulte les sources..."},
        {6800, "Ovela consulte les sources."}, {7200, "Ovela rédige la réponse.."},
        {60000, "Ovela rédige la réponse.."},
    };
    int now = 0;
    for (const auto& [at, text] : schedule) {
        p.timers->advance(at - now);
        now = at;
        EXPECT_EQ(p.panel.thinking_label()->text(), QString::fromUtf8(text)) << at;
    }
    p.panel.show_error(QStringLiteral("Erreur serveur (500)"));
    p.timers->advance(OVELA_SCROLL_DELAY_MS);
    EXPECT_EQ(p.timers->active_count(), 0);
    EXPECT_EQ(p.bubble(p.rows().size() - 1)->message_label()->text(), QStringLiteral("\u26a0 Erreur serveur (500)"));
}

TEST(OvelaChatPanel, ANewConversationWhileWaitingKeepsTheWaitAndTheAnswerLandsUnderTheWelcome)
{
    Panel p;
    QSignalSpy fresh(&p.panel, &OvelaChatPanel::newConversation);
    p.ask(QStringLiteral("Q"));
    p.panel._on_new();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fresh.count(), 1);
    EXPECT_FALSE(p.panel.input()->isEnabled());
    EXPECT_EQ(p.rows().size(), 2U);
    p.timers->advance(3000); // the old line's timers touch nothing
    p.panel.show_answer(QStringLiteral("Réponse tardive"), nullptr, 5);
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(p.bubble(2)->message_label()->text(), QStringLiteral("Réponse tardive"));
    EXPECT_NE(rows[3]->findChild<QToolButton*>(), nullptr);
    EXPECT_TRUE(p.panel.input()->isEnabled());
}

TEST(OvelaChatPanel, AnAnswerGetsItsThumbsOnlyWithAnExchangeIdAndRelaysTheRating)
{
    Panel p;
    QSignalSpy ratings(&p.panel, &OvelaChatPanel::feedbackRequested);
    p.panel.show_answer(QString(), nullptr, nullptr);
    EXPECT_EQ(p.bubble(2)->message_label()->text(), QStringLiteral("(réponse vide)"));
    EXPECT_EQ(p.rows().size(), 3U);
    p.panel.show_answer(QStringLiteral("R"), nullptr, 0);
    ASSERT_EQ(p.rows().size(), 5U);
    auto* thumbs = qobject_cast<FeedbackThumbsRow*>(p.rows()[4]);
    ASSERT_NE(thumbs, nullptr);
    QTest::mouseClick(thumbs->btn_down(), Qt::LeftButton);
    ASSERT_EQ(ratings.count(), 1);
    EXPECT_EQ(ratings.at(0).at(0).value<ordered_json>(), ordered_json(0));
    EXPECT_EQ(ratings.at(0).at(1).toInt(), -1);
}

TEST(OvelaChatPanel, ItStandsBesideTheTabWithinTheScreen)
{
    const ChatScale s = at_09();
    const QSize panel(342, 423);
    struct Case {
        QRect area;
        int tab_y;
        QPoint expected;
    };
    const std::vector<Case> cases{
        {AREA, 469, QPoint(1919 - 342 - 22 - 5, 469 + 50 - 211)},
        {AREA, 1000, QPoint(1550, 1039 - 423 - 7)},
        {AREA, 0, QPoint(1550, 7)},
        {QRect(0, 100, 800, 400), 200, QPoint(799 - 342 - 22 - 5, 107)},
        {QRect(0, 0, 300, 600), 200, QPoint(7, 200 + 50 - 211)},
    };
    for (const Case& c : cases) {
        const QRect tab(c.area.right() - 21, c.tab_y, 22, 101);
        EXPECT_EQ(ovela_panel_position(c.area, panel, tab, s), c.expected) << c.tab_y;
    }
}

TEST(OvelaChatPanel, TheHeaderToolsEmitTheirRequests)
{
    Panel p;
    QSignalSpy corners(&p.panel, &OvelaChatPanel::reshowRequested);
    QSignalSpy settings(&p.panel, &OvelaChatPanel::settingsRequested);
    QSignalSpy qr(&p.panel, &OvelaChatPanel::printQrRequested);
    QSignalSpy closed(&p.panel, &OvelaChatPanel::closed);
    const auto menus = p.panel.findChildren<QMenu*>();
    ASSERT_EQ(menus.size(), 1);
    const auto entries = menus[0]->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[2]->text(), QStringLiteral("Dernière notif. en bas à droite"));
    for (QAction* entry : entries) {
        entry->trigger();
    }
    ASSERT_EQ(corners.count(), 3);
    EXPECT_EQ(corners.at(0).at(0).toString(), QStringLiteral("top_left"));
    EXPECT_EQ(corners.at(1).at(0).toString(), QStringLiteral("top_right"));
    EXPECT_EQ(corners.at(2).at(0).toString(), QStringLiteral("bottom_right"));

    p.panel.set_qr_button_visible(true);
    QTest::mouseClick(p.panel.qr_button(), Qt::LeftButton);
    QTest::mouseClick(p.panel.settings_button(), Qt::LeftButton);
    EXPECT_EQ(qr.count(), 1);
    EXPECT_EQ(settings.count(), 1);
    p.panel.set_qr_button_visible(false);
    EXPECT_FALSE(p.panel.qr_button()->isVisibleTo(&p.panel));

    p.panel.show();
    p.panel._on_close();
    EXPECT_FALSE(p.panel.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST(OvelaChatPanel, TheGearTellsWhetherTheCounterHasANumber)
{
    Panel p;
    for (const std::optional<long long>& none : {std::optional<long long>{}, std::optional<long long>{0}}) {
        p.panel.set_settings_dot(none);
        EXPECT_EQ(p.panel.settings_button()->toolTip(),
                  QStringLiteral("Réglages du poste \u2014 numéro de comptoir non défini"));
        const QImage icon = p.panel.settings_button()->icon().pixmap(QSize(17, 17)).toImage();
        EXPECT_EQ(icon.pixelColor(13, 13), QColor(QStringLiteral("#f59e0b")));
    }
    p.panel.set_settings_dot(12);
    EXPECT_EQ(p.panel.settings_button()->toolTip(), QStringLiteral("Réglages du poste (comptoir 12)"));
    EXPECT_NE(p.panel.settings_button()->icon().pixmap(QSize(17, 17)).toImage().pixelColor(13, 13),
              QColor(QStringLiteral("#f59e0b")));
}

TEST(OvelaChatPanel, TheSiteOpensInTheBrowserAndAFailureIsOnlyLogged)
{
    Panel p;
    p.panel._on_open_site();
    EXPECT_EQ(p.opener->opened(), std::vector<std::string>{"https://app.velmora.fr/chat/"});
    p.opener->set_failure("pas de navigateur");
    const testing::LogCapture log("velmora_wp_feedback");
    p.panel._on_open_site();
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[OVELA] ouverture du site impossible : pas de navigateur"});
    EXPECT_EQ(p.rows().size(), 2U);
}

} // namespace ovela_chat_panel_test
} // namespace velmora::ui
