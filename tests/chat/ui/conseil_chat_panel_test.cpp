#include "chat/ui/conseil_chat_panel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "counter/process/display_scale.h"
#include "otc/ui/barre_modes.h"
#include "chat/ui/conseil_fixture.h"
#include "chat/ui/feedback_thumbs_row.h"

namespace velmora::ui {
namespace conseil_chat_panel_test {

using nlohmann::ordered_json;

int s09(double v)
{
    return counter::scaled_size(v, 0.9);
}

const ordered_json PRINTABLE = {{"conseils", {"Boire de l'eau"}}, {"produits", ordered_json::array()}};
const ordered_json NOTHING_TO_PRINT = {{"conseils", ordered_json::array()}};

// The panel's exchange signals, recorded as they come.
struct Emitted {
    std::vector<std::pair<ordered_json, ordered_json>> prints;
    std::vector<std::pair<ordered_json, int>> ratings;

    explicit Emitted(ConseilChatPanel& panel)
    {
        QObject::connect(&panel, &ConseilChatPanel::printTicketRequested, &panel,
                         [this](const ordered_json& id, const ordered_json& t) { prints.emplace_back(id, t); });
        QObject::connect(&panel, &ConseilChatPanel::feedbackRequested, &panel,
                         [this](const ordered_json& id, int r) { ratings.emplace_back(id, r); });
    }
};

struct PanelFixture {
    std::shared_ptr<testing::ManualChatTimers> timers = std::make_shared<testing::ManualChatTimers>();
    std::vector<std::string> tasks;
    ConseilChatPanel panel{ConseilChatPanelOptions{
        .scale = s09,
        .charger_catalogue = [] { return ordered_json{{"status", "success"}, {"entrees", ordered_json::array()}}; },
        .demander_fiche = [](const otc::OtcFicheRequest&) { return ordered_json{{"status", "error"}}; },
        .lancer = [this](std::string name, std::function<void()>) { tasks.push_back(std::move(name)); },
        .timers = timers,
    }};

    int count() const { return panel.msg_lay()->count(); }
    QWidget* item(int i) const { return panel.msg_lay()->itemAt(i)->widget(); }
    // The bubble inside a bubble row.
    QWidget* bubble(int i) const
    {
        auto* lay = item(i)->layout();
        for (int k = 0; k < lay->count(); ++k) {
            if (lay->itemAt(k)->widget() != nullptr) {
                return lay->itemAt(k)->widget();
            }
        }
        return nullptr;
    }
    QString bubble_text(int i) const { return bubble(i)->findChild<QLabel*>()->text(); }
    QToolButton* ticket_button(int i) const
    {
        return item(i)->findChild<QToolButton*>(QStringLiteral("ConseilTicketButton"));
    }
    void ask(const QString& text)
    {
        panel.input()->setText(text);
        QTest::keyClick(panel.input(), Qt::Key_Return);
    }
};

TEST(ConseilChatPanel, BuildsHiddenWithTheWelcomeTheDisclosureAndAFixedSize)
{
    PanelFixture f;
    EXPECT_FALSE(f.panel.isVisible());
    EXPECT_EQ(f.panel.size(), QSize(342, 423));
    ASSERT_EQ(f.count(), 3);
    EXPECT_TRUE(f.bubble_text(0).contains("<b>Conseil</b>"));
    EXPECT_EQ(f.item(1)->objectName(), "MentionIA");
    EXPECT_NE(f.panel.msg_lay()->itemAt(2)->spacerItem(), nullptr);
    EXPECT_EQ(f.bubble(0)->maximumWidth(), 270);
    EXPECT_EQ(f.panel.pile()->currentIndex(), 0);
    EXPECT_EQ(f.panel.modes()->mode(), 0);
    EXPECT_FALSE(f.panel.print_available());
    EXPECT_EQ(f.panel.input()->placeholderText(), "Posez votre question…");
    EXPECT_EQ(f.panel.input()->maxLength(), 2000);
    for (QToolButton* b : {f.panel.btn_new(), f.panel.btn_close(), f.panel.btn_send()}) {
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }

    // Either tab keeps the window's size.
    for (int mode : {1, 0, 1, 0}) {
        f.panel.modes()->boutons().at(static_cast<std::size_t>(mode))->click();
        EXPECT_EQ(f.panel.pile()->currentIndex(), mode);
        EXPECT_EQ(f.panel.size(), QSize(342, 423));
    }
}

// The input bar's rule (white, a top rule) stays on the bar: the AI notice under the field draws no rule of its own.
TEST(ConseilChatPanel, TheInputBarsTopRuleRunsOverNoWidgetInside)
{
    PanelFixture f;
    f.panel.show();
    QApplication::processEvents();
    const QImage picture = f.panel.grab().toImage();
    const QWidget* bar = f.panel.input()->parentWidget()->parentWidget();
    const auto* notice = bar->findChild<QLabel*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(picture.pixelColor(notice->mapTo(&f.panel, QPoint(1, 0))).name().toStdString(), "#ffffff");
}

TEST(ConseilChatPanel, UserBubbleWidthFollowsTheTextUpToItsCap)
{
    struct Case {
        double scale;
        int advance;
        int width;
    };
    for (const Case& c : {Case{1.0, 100, 132}, Case{1.0, 283, 315}, Case{1.0, 900, 315}, Case{0.9, 100, 129},
                          Case{0.9, 255, 284}, Case{0.9, 10, 39}}) {
        const ChatScale scale = [&c](double v) { return counter::scaled_size(v, c.scale); };
        EXPECT_EQ(largeur_bulle_utilisateur(c.advance, scale), c.width) << c.scale << " " << c.advance;
    }

    PanelFixture f;
    f.ask(QStringLiteral("Crème solaire ?"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(s09(14));
    const int expected = largeur_bulle_utilisateur(QFontMetrics(font).horizontalAdvance("Crème solaire ?"), s09);
    EXPECT_EQ(f.bubble(2)->maximumWidth(), expected);
    EXPECT_EQ(f.bubble(2)->minimumWidth(), expected);
}

TEST(ConseilChatPanel, PlacementBesideTheTabStaysInsideTheAvailableArea)
{
    const ChatScale one = [](double v) { return counter::scaled_size(v, 1.0); };
    const QRect area(0, 0, 1920, 1040);
    struct Case {
        QRect area;
        int handle_y;
        QPoint expected;
    };
    for (const Case& c : {Case{area, 400, {1509, 231}}, Case{area, 950, {1509, 561}}, Case{area, 0, {1509, 8}},
                          Case{QRect(0, 0, 1920, 300), 100, {1509, 8}}, Case{QRect(100, 0, 300, 1040), 400, {108, 231}}}) {
        EXPECT_EQ(position_panneau(c.area, QSize(380, 470), QRect(1896, c.handle_y, 24, 133), one), c.expected)
            << c.handle_y;
    }
}

TEST(ConseilChatPanel, SendingShowsTheTrimmedQuestionLocksTheFieldAndEmitsIt)
{
    PanelFixture f;
    QSignalSpy sent(&f.panel, &ConseilChatPanel::sendRequested);

    f.ask(QStringLiteral("   "));
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(f.panel.input()->text(), "   ");
    EXPECT_EQ(f.count(), 3);
    EXPECT_TRUE(f.panel.input()->isEnabled());

    f.ask(QStringLiteral("  Un écran solaire pour enfant ?  "));
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), "Un écran solaire pour enfant ?");
    EXPECT_EQ(f.panel.input()->text(), "");
    EXPECT_FALSE(f.panel.input()->isEnabled());
    EXPECT_FALSE(f.panel.btn_send()->isEnabled());
    ASSERT_EQ(f.count(), 5);
    EXPECT_EQ(f.bubble_text(2), "Un écran solaire pour enfant ?");
    EXPECT_EQ(f.item(3), f.panel.thinking_row());

    f.panel.show_answer("Voici.", 7, nullptr);
    EXPECT_TRUE(f.panel.input()->isEnabled());
    EXPECT_TRUE(f.panel.btn_send()->isEnabled());
    EXPECT_EQ(f.panel.thinking_row(), nullptr);
    ASSERT_EQ(f.count(), 6); // welcome, label, question, answer, thumbs, stretch
    EXPECT_EQ(f.bubble_text(3), "Voici.");
    EXPECT_NE(qobject_cast<FeedbackThumbsRow*>(f.item(4)), nullptr);
}

TEST(ConseilChatPanel, WaitingLineTextsFollowTheDotsTickAndTheStepTimers)
{
    PanelFixture f;
    f.ask(QStringLiteral("Question"));
    const auto text_at = [&f](int ms) {
        f.timers->advance(static_cast<int>(ms - f.timers->now()));
        return f.panel.think_lbl()->text();
    };
    const QString first = ConseilChatPanel::THINK_STEPS[0];
    EXPECT_EQ(text_at(0), first);
    EXPECT_EQ(text_at(400), first + ".");
    EXPECT_EQ(text_at(800), first + "..");
    EXPECT_EQ(text_at(1200), first + "...");
    EXPECT_EQ(text_at(1600), first);
    EXPECT_EQ(text_at(2399), first + ".");
    EXPECT_EQ(text_at(2400), "Je vérifie le stock..");
    EXPECT_EQ(text_at(7199), "Je vérifie le stock.");
    EXPECT_EQ(text_at(7200), "Je rédige le conseil..");
    EXPECT_EQ(text_at(30399), "Je rédige le conseil...");
    EXPECT_EQ(text_at(30400), "Le serveur démarre — jusqu'à 2 min au premier appel");
    EXPECT_EQ(f.panel.think_step(), 3);

    // An early answer stops every timer: no step fires afterwards.
    PanelFixture g;
    g.ask(QStringLiteral("Question"));
    g.timers->advance(1000);
    g.panel.show_answer("Réponse", nullptr, nullptr);
    g.timers->advance(60000);
    EXPECT_EQ(g.panel.think_step(), 0);
    EXPECT_EQ(g.timers->active_count(), 0);
}

TEST(ConseilChatPanel, ActionsRowUnderAnAnswerDependsOnTheIdTheTicketAndThePrinter)
{
    struct Case {
        const char* name;
        ordered_json exchange_id;
        ordered_json ticket;
        bool can_print;
        bool row;
        bool thumbs;
        bool ticket_button;
        int print_asked;
    };
    const std::vector<Case> cases{
        {"id only", 5, nullptr, true, true, true, false, 0},
        {"id and printable, printing", 5, PRINTABLE, true, true, true, true, 1},
        {"id and printable, no printer", 5, PRINTABLE, false, true, true, false, 1},
        {"id and empty block", "x", NOTHING_TO_PRINT, true, true, true, false, 0},
        {"id 0", 0, nullptr, true, true, true, false, 0},
        {"empty text id", "", nullptr, true, true, true, false, 0},
        {"no id, printable, printing", nullptr, PRINTABLE, true, true, false, true, 1},
        {"no id, printable, no printer", nullptr, PRINTABLE, false, false, false, false, 1},
        {"no id, nothing", nullptr, nullptr, true, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFixture f;
        int asked = 0;
        f.panel.print_available = [&asked, &c] {
            ++asked;
            return c.can_print;
        };
        f.panel.show_answer("Réponse", c.exchange_id, c.ticket);
        EXPECT_EQ(asked, c.print_asked);
        EXPECT_EQ(f.count(), c.row ? 5 : 4);
        if (!c.row) {
            continue;
        }
        EXPECT_EQ(qobject_cast<FeedbackThumbsRow*>(f.item(3)) != nullptr, c.thumbs);
        QToolButton* button = f.ticket_button(3);
        EXPECT_EQ(button != nullptr, c.ticket_button);
        if (button != nullptr) {
            EXPECT_EQ(button->text(), " Ticket");
            EXPECT_EQ(button->toolTip(), "Imprimer un ticket pour le client");
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
            // Its printer glyph is painted.
            const QImage glyph = button->icon().pixmap(button->iconSize()).toImage();
            int painted = 0;
            for (int y = 0; y < glyph.height(); ++y) {
                for (int x = 0; x < glyph.width(); ++x) {
                    painted += glyph.pixelColor(x, y).alpha() > 128 ? 1 : 0;
                }
            }
            EXPECT_GE(painted, glyph.width() * 2) << "printer glyph blank";
        }
    }
}

TEST(ConseilChatPanel, EachAnswersRowReportsItsOwnExchange)
{
    PanelFixture f;
    f.panel.print_available = [] { return true; };
    const ordered_json other_ticket = {{"mentions", {"Mention"}}};
    f.panel.show_answer("Premier", "ex-1", PRINTABLE);
    f.panel.show_answer("", nullptr, other_ticket);
    EXPECT_EQ(f.bubble_text(4), "(réponse vide)");
    Emitted emitted(f.panel);

    QTest::mouseClick(f.ticket_button(3), Qt::LeftButton);
    QTest::mouseClick(f.ticket_button(3), Qt::LeftButton);
    QTest::mouseClick(f.ticket_button(5), Qt::LeftButton);
    const std::vector<std::pair<ordered_json, ordered_json>> expected_prints{
        {"ex-1", PRINTABLE}, {"ex-1", PRINTABLE}, {nullptr, other_ticket}};
    EXPECT_EQ(emitted.prints, expected_prints);

    QTest::mouseClick(qobject_cast<FeedbackThumbsRow*>(f.item(3))->btn_down(), Qt::LeftButton);
    const std::vector<std::pair<ordered_json, int>> expected_ratings{{"ex-1", -1}};
    EXPECT_EQ(emitted.ratings, expected_ratings);
}

TEST(ConseilChatPanel, AnErrorIsAWarningBubbleWithoutActions)
{
    PanelFixture f;
    f.ask(QStringLiteral("Question"));
    f.panel.show_error("Service indisponible. Vérifiez la connexion.");
    ASSERT_EQ(f.count(), 5);
    EXPECT_EQ(f.bubble_text(3), "⚠ Service indisponible. Vérifiez la connexion.");
    EXPECT_EQ(f.bubble(3)->maximumWidth(), 270);
    EXPECT_TRUE(f.panel.input()->isEnabled());
    EXPECT_EQ(f.panel.thinking_row(), nullptr);
}

TEST(ConseilChatPanel, NewConversationOnTheChatLeavesTheWelcomeAndKeepsAQuestionInFlightLocked)
{
    PanelFixture f;
    QSignalSpy renewed(&f.panel, &ConseilChatPanel::newConversation);
    f.ask(QStringLiteral("Question"));
    QTest::mouseClick(f.panel.btn_new(), Qt::LeftButton);
    EXPECT_EQ(renewed.count(), 1);
    ASSERT_EQ(f.count(), 3);
    EXPECT_EQ(f.item(1)->objectName(), "MentionIA");
    EXPECT_FALSE(f.panel.input()->isEnabled());
    f.timers->advance(3000); // the orphaned line's ticks touch nothing
    QApplication::processEvents();

    f.panel.show_answer("Réponse tardive", 3, nullptr);
    ASSERT_EQ(f.count(), 5);
    EXPECT_EQ(f.bubble_text(2), "Réponse tardive");
    EXPECT_TRUE(f.panel.input()->isEnabled());
    f.timers->advance(100); // the pending scrolls
    EXPECT_EQ(f.timers->active_count(), 0);

    // On the consultation tab only the consultation starts over.
    f.panel.modes()->boutons().at(1)->click();
    QTest::mouseClick(f.panel.btn_new(), Qt::LeftButton);
    EXPECT_EQ(renewed.count(), 1);
    EXPECT_EQ(f.count(), 5);
    EXPECT_EQ(f.panel.consultation()->ecran(), otc::ConsultationOtcPage::ECRAN_MOTIF);
}

TEST(ConseilChatPanel, TheConsultationSwitchAndTheBridgeBringThePharmacistBackToTheChat)
{
    PanelFixture f;
    QSignalSpy modes(f.panel.modes(), &otc::BarreModes::modeChanged);
    QSignalSpy sent(&f.panel, &ConseilChatPanel::sendRequested);

    f.panel.modes()->boutons().at(1)->click();
    ASSERT_EQ(f.panel.pile()->currentIndex(), 1);
    EXPECT_EQ(f.tasks, std::vector<std::string>{"consultation-catalogue"});
    f.panel.set_consultation_visible(true);
    EXPECT_EQ(f.panel.pile()->currentIndex(), 1);
    f.panel.set_consultation_visible(false);
    EXPECT_TRUE(f.panel.modes()->isHidden());
    EXPECT_EQ(f.panel.modes()->mode(), 0);
    EXPECT_EQ(f.panel.pile()->currentIndex(), 0);
    EXPECT_EQ(modes.count(), 1); // the click only
    f.panel.set_consultation_visible(true);
    EXPECT_FALSE(f.panel.modes()->isHidden());
    EXPECT_EQ(f.panel.pile()->currentIndex(), 0);

    f.panel.modes()->boutons().at(1)->click();
    f.panel.input()->setText("à moitié tapé");
    Q_EMIT f.panel.consultation()->versConseillere(QStringLiteral("Patient de 40 ans, toux sèche"));
    EXPECT_EQ(f.panel.pile()->currentIndex(), 0);
    EXPECT_EQ(f.panel.modes()->mode(), 0);
    EXPECT_EQ(f.panel.input()->text(), "Patient de 40 ans, toux sèche");
    EXPECT_EQ(f.panel.input()->cursorPosition(), 0);
    EXPECT_EQ(sent.count(), 0);

    Q_EMIT f.panel.consultation()->versConseillere(QString(2100, QLatin1Char('a')));
    EXPECT_EQ(f.panel.input()->text().size(), 2000);
}

TEST(ConseilChatPanel, TheConsultationPagesSignalsReachThePanelUnchanged)
{
    PanelFixture f;
    Emitted emitted(f.panel);
    Q_EMIT f.panel.consultation()->printTicketRequested(ordered_json(9), PRINTABLE);
    Q_EMIT f.panel.consultation()->feedbackRequested(ordered_json(""), 1);
    const std::vector<std::pair<ordered_json, ordered_json>> expected_prints{{9, PRINTABLE}};
    const std::vector<std::pair<ordered_json, int>> expected_ratings{{"", 1}};
    EXPECT_EQ(emitted.prints, expected_prints);
    EXPECT_EQ(emitted.ratings, expected_ratings);

}

TEST(ConseilChatPanel, CloseHidesAndSaysSoOnce)
{
    PanelFixture f;
    QSignalSpy closed(&f.panel, &ConseilChatPanel::closed);
    f.panel.show();
    QTest::mouseClick(f.panel.btn_close(), Qt::LeftButton);
    EXPECT_FALSE(f.panel.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

} // namespace conseil_chat_panel_test
} // namespace velmora::ui
