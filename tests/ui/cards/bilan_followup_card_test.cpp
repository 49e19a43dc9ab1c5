#include <stdexcept>
#include <utility>
#include <vector>

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "counter/process/display_scale.h"
#include "support/log_capture.h"
#include "ui/cards/bilan_followup_card.h"
#include "ui/cards/bottom_right_stack.h"
#include "ui/cards/eligibility_bubble.h"

namespace velmora::ui {
namespace bilan_followup_card_test {

const QString QUESTION = QStringLiteral("Avez-vous récupéré les résultats de votre bilan de prévention ?");

template <typename W>
W* with_text(const QWidget& parent, const QString& text)
{
    for (W* widget : parent.findChildren<W*>()) {
        if (widget->text() == text) {
            return widget;
        }
    }
    return nullptr;
}

QPushButton* button(const QWidget& card, const char* text)
{
    QPushButton* found = with_text<QPushButton>(card, QString::fromUtf8(text));
    EXPECT_NE(found, nullptr) << text;
    return found;
}

void fire_timer(const BilanFollowupWidget& card)
{
    QMetaObject::invokeMethod(const_cast<QTimer*>(&card.close_timer()), "timeout", Qt::DirectConnection);
}

void run_deferred_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the hide events a widget receives.
class HideCounter : public QObject {
public:
    int hides = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        hides += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

class BilanFollowupCard : public ::testing::Test {
protected:
    // Cards delete themselves once closed (after the deferred deletes); the rest are deleted here.
    BilanFollowupWidget* make(BilanFollowupOptions options = {})
    {
        auto* card = new BilanFollowupWidget(scale, std::move(options));
        made.emplace_back(card);
        return card;
    }

    BilanFollowupOptions answering(QString label = {})
    {
        return {.last_billed_label = std::move(label), .on_answer = [this](bool yes) { answers.push_back(yes); }};
    }

    void TearDown() override
    {
        for (const auto& card : made) {
            delete card.data();
        }
    }

    counter::DisplayScale scale; // 0.9
    std::vector<QPointer<QWidget>> made;
    std::vector<bool> answers;
};

TEST_F(BilanFollowupCard, IsAnAmberFramelessToolWindowThatWaitsToBeShown)
{
    auto* card = make();
    EXPECT_TRUE(card->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(card->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(card->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(card->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(card->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(card->isWindow());
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(card->is_closed());

    auto* frame = card->findChild<QFrame*>("Card");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->styleSheet(), "QFrame#Card{background:#fffbeb;border:2px solid #fcd34d;border-radius:16px;}");
    EXPECT_NE(frame->graphicsEffect(), nullptr);
    const auto* lay = qobject_cast<QVBoxLayout*>(frame->layout());
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(lay->contentsMargins(), QMargins(14, 11, 14, 13));
    EXPECT_EQ(lay->spacing(), 9);

    // The safety net runs from construction, long and single-shot.
    EXPECT_TRUE(card->close_timer().isActive());
    EXPECT_TRUE(card->close_timer().isSingleShot());
    EXPECT_EQ(card->close_timer().interval(), BILAN_FOLLOWUP_TIMEOUT_MS_DEFAULT);
    EXPECT_EQ(card->close_timer().parent(), card);
}

TEST_F(BilanFollowupCard, ShowsTitleQuestionAndTheTwoAnswersInOrder)
{
    auto* card = make();
    for (const char* text : {"⚕", "Bilan de prévention"}) {
        EXPECT_NE(with_text<QLabel>(*card, QString::fromUtf8(text)), nullptr) << text;
    }
    QLabel* question = with_text<QLabel>(*card, QUESTION);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->wordWrap());
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
    EXPECT_EQ(question->styleSheet(), "font-size:13px;font-weight:700;color:#78350f;");

    QPushButton* close_button = button(*card, "✕");
    EXPECT_EQ(close_button->size(), QSize(29, 25));
    EXPECT_TRUE(close_button->styleSheet().contains("QPushButton:hover{background:rgba(217,119,6,0.12);}"));

    QPushButton* yes = button(*card, "Oui");
    QPushButton* no = button(*card, "Non");
    ASSERT_NE(yes->parentWidget(), nullptr);
    auto* row = qobject_cast<QHBoxLayout*>(yes->parentWidget()->layout()->itemAt(3)->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->count(), 2); // no stretch
    EXPECT_EQ(row->itemAt(0)->widget(), yes);
    EXPECT_EQ(row->itemAt(1)->widget(), no);
    EXPECT_EQ(row->spacing(), 9);
    EXPECT_EQ(yes->minimumHeight(), 34);
    EXPECT_EQ(yes->maximumHeight(), 34);
    EXPECT_TRUE(yes->styleSheet().startsWith("QPushButton{background:#d97706;color:white;"));
    EXPECT_TRUE(no->styleSheet().contains("border:2px solid #fcd34d;"));
    EXPECT_TRUE(no->styleSheet().endsWith("QPushButton:hover{background:#fef3c7;}"));
}

TEST_F(BilanFollowupCard, SubtitleNamesTheBillingDateWhenKnown)
{
    const struct {
        const char* label;
        const char* subtitle;
    } cases[] = {
        {"", "Plan personnalisé disponible"},
        {"10/07/2026", "Plan personnalisé disponible — bilan du 10/07/2026"},
    };
    for (const auto& c : cases) {
        auto* card = make({.last_billed_label = QString::fromUtf8(c.label)});
        QLabel* subtitle = with_text<QLabel>(*card, QString::fromUtf8(c.subtitle));
        ASSERT_NE(subtitle, nullptr) << c.label;
        EXPECT_TRUE(subtitle->wordWrap());
        EXPECT_EQ(subtitle->styleSheet(), "font-size:11px;color:#d97706;");
    }
}

TEST_F(BilanFollowupCard, AnswerReachesTheCallbackOnceThenCloses)
{
    const struct {
        const char* first;
        const char* second;
        bool expected;
    } cases[] = {{"Oui", "Non", true}, {"Non", "Oui", false}};
    for (const auto& c : cases) {
        answers.clear();
        QPointer<BilanFollowupWidget> card = make(answering("01/02/2026"));
        card->show_bottom_right();
        QSignalSpy closed(card.data(), &BilanFollowupWidget::closed);

        button(*card, c.first)->click();
        EXPECT_EQ(answers, std::vector<bool>{c.expected}) << c.first;
        EXPECT_TRUE(card->is_closed());
        EXPECT_FALSE(card->isVisible());
        EXPECT_FALSE(card->close_timer().isActive());

        // A second click before the card is gone finds no callback and closes nothing again.
        button(*card, c.second)->click();
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(closed.count(), 1);

        run_deferred_deletes();
        EXPECT_TRUE(card.isNull());
    }
}

TEST_F(BilanFollowupCard, WithoutCallbackAnAnswerOnlyCloses)
{
    for (const char* text : {"Oui", "Non"}) {
        auto* card = make();
        QSignalSpy closed(card, &BilanFollowupWidget::closed);
        button(*card, text)->click();
        EXPECT_TRUE(card->is_closed()) << text;
        EXPECT_EQ(closed.count(), 1) << text;
    }
}

TEST_F(BilanFollowupCard, FailingCallbackIsLoggedAndTheCardStillCloses)
{
    velmora::testing::LogCapture capture(counter::APP_LOGGER_NAME);
    auto* card = make({.on_answer = [](bool) { throw std::runtime_error("hds down"); }});
    QSignalSpy closed(card, &BilanFollowupWidget::closed);
    button(*card, "Oui")->click();
    EXPECT_TRUE(card->is_closed());
    EXPECT_EQ(closed.count(), 1);
    const auto logged = capture.messages_starting(spdlog::level::debug, "[BILAN] on_answer callback error");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("hds down"), std::string::npos);
}

TEST_F(BilanFollowupCard, SafetyNetClosesWithoutAnswer)
{
    auto* card = make(answering());
    card->show_bottom_right();
    QSignalSpy closed(card, &BilanFollowupWidget::closed);
    fire_timer(*card);
    EXPECT_TRUE(card->is_closed());
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(answers.empty());

    // A custom delay is the timer's interval.
    EXPECT_EQ(make({.timeout_ms = 5000})->close_timer().interval(), 5000);
}

TEST_F(BilanFollowupCard, CloseRunsOnceWhateverCallsIt)
{
    QPointer<BilanFollowupWidget> card = make(answering());
    card->show_bottom_right();
    HideCounter hides;
    card->installEventFilter(&hides);
    QSignalSpy closed(card.data(), &BilanFollowupWidget::closed);
    bool alive_when_signalled = false;
    QObject::connect(card.data(), &BilanFollowupWidget::closed, [&] {
        alive_when_signalled = !card.isNull() && card->is_closed() && !card->isVisible();
    });

    button(*card, "✕")->click();
    card->_close();
    fire_timer(*card);
    EXPECT_EQ(hides.hides, 1);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(alive_when_signalled);
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(card->close_timer().isActive());

    EXPECT_FALSE(card.isNull()); // deletion is deferred, never immediate
    run_deferred_deletes();
    EXPECT_TRUE(card.isNull());
}

TEST_F(BilanFollowupCard, PlacedBottomRightWithinTheWidthBoundsAndTheHeightItsTextNeeds)
{
    const QRect geo = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& [margin_right, margin_bottom] : {std::pair{24, 84}, std::pair{100, 300}}) {
        auto* card = make({.last_billed_label = "10/07/2026"});
        card->show_bottom_right(margin_right, margin_bottom);
        EXPECT_TRUE(card->isVisible());
        EXPECT_GE(card->width(), 270);
        EXPECT_LE(card->width(), 387);
        EXPECT_EQ(card->height(), card->layout()->totalHeightForWidth(card->width()));
        EXPECT_EQ(card->x(), geo.right() - card->width() - scale.s(margin_right));
        EXPECT_EQ(card->y(), geo.bottom() - card->height() - scale.s(margin_bottom));
    }
}

TEST(BottomRightStack, StackedTopIsTheGapAboveTheOtherButNeverAboveTheAvailableTop)
{
    const struct {
        int other_top, height, gap, available_top, expected;
    } cases[] = {
        {500, 200, 11, 0, 289},
        {100, 200, 11, 0, 0},   // would leave the screen: pinned to the top, covering the other card
        {211, 200, 11, 0, 0},   // exactly at the top
        {300, 200, 11, 40, 89}, // a task bar at the top
        {200, 200, 11, 40, 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stacked_top(c.other_top, c.height, c.gap, c.available_top), c.expected) << c.other_top;
    }
}

TEST_F(BilanFollowupCard, StacksAboveAnotherCardKeepingItsOwnX)
{
    const QRect geo = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget other;
    other.setGeometry(geo.left() + 5, geo.bottom() - 100, 50, 50);

    auto* card = make();
    card->show_bottom_right(60, 84);
    const int x = card->x();
    card->move_above(other);
    EXPECT_EQ(card->x(), x);
    EXPECT_EQ(card->y(), other.y() - card->height() - scale.s(12));

    other.move(geo.left() + 5, geo.top() + 10);
    card->move_above(other, 30);
    EXPECT_EQ(card->y(), geo.top());

    other.move(geo.left() + 5, geo.bottom() - 100);
    auto* stacked = make();
    stacked->show_bottom_right(24, 84, &other);
    EXPECT_EQ(stacked->y(), other.y() - stacked->height() - scale.s(12));
    EXPECT_EQ(stacked->x(), geo.right() - stacked->width() - scale.s(24));
}

TEST_F(BilanFollowupCard, BubbleSitsAboveTheCardThatTakesTheCorner)
{
    auto* card = make({.last_billed_label = "10/07/2026"});
    card->show_bottom_right();
    auto* bubble = new EligibilityNotificationWidget(scale, {{{"category", "vaccin_grippe"}, {"label", "Vaccin"}}});
    made.emplace_back(bubble);
    bubble->show_bottom_right();
    bubble->move_above(*card);
    EXPECT_EQ(bubble->y() + bubble->height() + scale.s(12), card->y());
    EXPECT_EQ(card->y(), QGuiApplication::primaryScreen()->availableGeometry().bottom() - card->height() - scale.s(84));
}

} // namespace
} // namespace velmora::ui
