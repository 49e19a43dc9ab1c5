#include <stdexcept>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "counter/process/display_scale.h"
#include "support/log_capture.h"
#include "ui/cards/eligibility_bubble.h"
#include "ui/cards/eligibility_palettes.h"
#include "ui/cards/empty_band.h"

namespace velmora::ui {
namespace eligibility_bubble_test {

using nlohmann::json;

json item(const std::string& category, const std::string& label, json extra = json::object())
{
    json e = {{"category", category}, {"label", label}};
    e.update(extra);
    return e;
}

counter::EligibilityItems items(int count)
{
    counter::EligibilityItems list;
    for (int i = 0; i < count; ++i) {
        list.push_back(item("vaccin_grippe", "Vaccin " + std::to_string(i)));
    }
    return list;
}

// Children in creation order (findChildren lists them depth first, in order).
QList<QFrame*> cards_of(const QWidget& bubble)
{
    QList<QFrame*> cards;
    for (QFrame* frame : bubble.findChildren<QFrame*>()) {
        if (frame->objectName() == "EligCard") {
            cards.append(frame);
        }
    }
    return cards;
}

QWidget* body_of(QFrame* card)
{
    return card->findChild<QWidget*>("EligBody");
}

QFrame* header_of(QFrame* card)
{
    return card->findChild<QFrame*>("EligHeader");
}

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

template <typename W>
int count_with_text(const QWidget& parent, const QString& text)
{
    int count = 0;
    for (W* widget : parent.findChildren<W*>()) {
        count += widget->text() == text ? 1 : 0;
    }
    return count;
}

void fire_timer(const EligibilityNotificationWidget& bubble)
{
    QMetaObject::invokeMethod(const_cast<QTimer*>(&bubble.close_timer()), "timeout", Qt::DirectConnection);
}

void run_deferred_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct RefuseCall {
    json item;
    bool refused;
};

class EligibilityBubble : public ::testing::Test {
protected:
    // Bubbles delete themselves when closed; the rest are deleted here.
    EligibilityNotificationWidget* make(const counter::EligibilityItems& list, EligibilityBubbleOptions options = {})
    {
        auto* bubble = new EligibilityNotificationWidget(scale, list, std::move(options));
        made.emplace_back(bubble);
        return bubble;
    }

    EligibilityBubbleOptions refusing()
    {
        return {.on_refuse = [this](const json& e, bool refused) { refuse_calls.push_back({e, refused}); }};
    }

    void TearDown() override
    {
        for (const auto& bubble : made) {
            delete bubble.data();
        }
    }

    counter::DisplayScale scale; // 0.9
    std::vector<QPointer<EligibilityNotificationWidget>> made;
    std::vector<RefuseCall> refuse_calls;
};

TEST_F(EligibilityBubble, IsAFramelessTopToolWindowThatNeverTakesFocusAndWaitsToBeShown)
{
    auto* bubble = make(items(1));
    EXPECT_TRUE(bubble->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(bubble->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(bubble->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(bubble->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(bubble->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_NE(with_text<QLabel>(*bubble, "Éligibilités détectées"), nullptr);
    EXPECT_TRUE(bubble->close_timer().isActive());
    EXPECT_TRUE(bubble->close_timer().isSingleShot());
    EXPECT_EQ(bubble->close_timer().interval(), 20000);
    EXPECT_EQ(make(items(1), {.timeout_ms = 30000})->close_timer().interval(), 30000);
}

TEST_F(EligibilityBubble, SevenItemsGiveFiveFoldedCompactCards)
{
    const auto list = items(7);
    auto* bubble = make(list, refusing());
    const auto cards = cards_of(*bubble);
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(bubble->shown(), counter::EligibilityItems(list.begin(), list.begin() + 5));
    EXPECT_EQ(bubble->printable(), bubble->shown());
    for (QFrame* card : cards) {
        EXPECT_TRUE(body_of(card)->isHidden());
        EXPECT_NE(with_text<QLabel>(*card, "▸"), nullptr);
    }
    EXPECT_EQ(with_text<QLabel>(*bubble, "Vaccin 5"), nullptr);
}

TEST_F(EligibilityBubble, OneOrTwoItemsGiveFullCardsWithTheirDetails)
{
    const json detailed = item("vaccin_grippe", "Grippe",
        {{"member_label", "Conjoint"}, {"age", 0}, {"rationale", "Plus de 65 ans"}, {"last_dispensation", "12/10/2024"},
            {"priority", "high"}});
    auto* bubble = make({detailed, item("depistage_x", "Dépistage")});
    const auto cards = cards_of(*bubble);
    ASSERT_EQ(cards.size(), 2);
    for (QFrame* card : cards) {
        EXPECT_FALSE(body_of(card)->isHidden());
        EXPECT_EQ(with_text<QLabel>(*card, "▸"), nullptr);
    }
    EXPECT_NE(with_text<QLabel>(*cards[0], "Conjoint • 0 ans"), nullptr);
    EXPECT_NE(with_text<QLabel>(*cards[0], "Plus de 65 ans"), nullptr);
    EXPECT_NE(with_text<QLabel>(*cards[0], "Dern. dispensation : 12/10/2024"), nullptr);
    EXPECT_EQ(with_text<QLabel>(*cards[0], "0 ans"), nullptr); // no header age on a full card
    const QLabel* priority = with_text<QLabel>(*cards[0], "● Prioritaire");
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(priority->toolTip(), "Éligibilité prioritaire");
    // Nothing to say in the second card's body: the card ends with its header, rounded at the bottom too.
    EXPECT_TRUE(body_of(cards[1])->findChildren<QLabel*>().isEmpty());
    const test::ProgramStyleSheet program_style;
    bubble->show_bottom_right();
    QCoreApplication::processEvents();
    EXPECT_LE(cards[1]->height() - header_of(cards[1])->height(), 2); // the card's border
    EXPECT_TRUE(
        header_of(cards[1])->styleSheet().contains(QStringLiteral("border-bottom-left-radius:%1px").arg(scale.s(10))));
    EXPECT_TRUE(header_of(cards[0])->styleSheet().contains("border-bottom-left-radius:0px"));
}

TEST_F(EligibilityBubble, TheBubbleEndsUnderItsLastCardFoldedOrNot)
{
    const test::ProgramStyleSheet program_style;
    const json detailed = item("vaccin_grippe", "Vaccination antigrippale",
        {{"member_label", "Conjoint"}, {"age", 72}, {"rationale", "Plus de 65 ans, rappel annuel recommandé"},
            {"last_dispensation", "12/10/2024"}, {"priority", "high"}});
    for (const counter::EligibilityItems& list :
         {counter::EligibilityItems{detailed}, counter::EligibilityItems{detailed, item("depistage_x", "Dépistage")},
          items(3), items(7)}) {
        auto* bubble = make(list, {.on_print = [] {}});
        bubble->show_bottom_right();
        QCoreApplication::processEvents();
        // The shell's bottom margin (14) and its border, scaled: no more.
        EXPECT_LE(test::empty_band_below_content(*bubble), scale.s(18)) << list.size();
        if (list.size() == 3) {
            QTest::mouseClick(header_of(cards_of(*bubble)[0]), Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_LE(test::empty_band_below_content(*bubble), scale.s(18)) << "unfolded";
        }
    }
}

TEST_F(EligibilityBubble, CompactPriorityCardShowsOnlyTheDot)
{
    auto list = items(3);
    list[1]["priority"] = "high";
    auto* bubble = make(list);
    const QLabel* dot = with_text<QLabel>(*cards_of(*bubble)[1], "●");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->toolTip(), "Éligibilité prioritaire");
    EXPECT_EQ(with_text<QLabel>(*bubble, "● Prioritaire"), nullptr);
}

TEST(EligibilityPalettes, CardToneTakesTheServersToneFirstThenTheCategory)
{
    const std::pair<json, std::string> cases[] = {
        {{{"tone", " Teal "}, {"category", "vaccin_grippe"}}, "teal"},
        {{{"tone", "ROSE"}}, "rose"},
        {{{"tone", "purple"}, {"category", "vaccin_grippe"}}, "orange"},
        {{{"tone", ""}, {"category", "bilan_prevention"}}, "green"},
        {{{"tone", nullptr}, {"category", "accomp_avk"}}, "avk"},
        {{{"category", "inconnue"}}, "amber"},
        {json::object(), "amber"},
    };
    for (const auto& [e, tone] : cases) {
        EXPECT_EQ(card_tone(e), tone) << e.dump();
    }
    EXPECT_EQ(PALETTES.size(), 11u);
    for (const auto& [key, palette] : PALETTES) {
        EXPECT_TRUE(palette_for(key).has_value()) << key;
    }
    EXPECT_EQ(palette_for("teal")->card_bg, std::string("#ccfbf1"));
    EXPECT_EQ(palette_for("avk")->accent, std::string("#2563a8"));
    EXPECT_FALSE(palette_for("Teal").has_value());
}

TEST(EligibilityPalettes, RgbaWritesDecimalComponentsAndShortestAlpha)
{
    EXPECT_EQ(rgba("#d97706", 0.12), "rgba(217,119,6,0.12)");
    EXPECT_EQ(rgba("#ffffff", 0.5), "rgba(255,255,255,0.5)");
    EXPECT_EQ(rgba("#000000", 1.0), "rgba(0,0,0,1.0)");
}

TEST_F(EligibilityBubble, FrameTakesTheOneToneOfItsCardsOrAmber)
{
    const json teal = item("entretien_x", "A");
    const json green = item("bilan_prevention", "B");
    struct Case {
        counter::EligibilityItems list;
        const char* frame_bg;
    };
    const Case cases[] = {
        {{teal, teal, teal}, "#f0fdfa"},
        {{teal, green}, "#fffbeb"},
        {{}, "#fffbeb"},
    };
    for (const Case& c : cases) {
        auto* bubble = make(c.list);
        EXPECT_EQ(bubble->frame_palette().bg, std::string(c.frame_bg));
        const auto* frame = bubble->findChild<QFrame*>("Card");
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->styleSheet().contains(QString("background:%1").arg(c.frame_bg)));
    }
    // Mixed cards keep their own colours inside the amber frame.
    auto* mixed = make({teal, green});
    const auto cards = cards_of(*mixed);
    EXPECT_TRUE(cards[0]->styleSheet().contains("#ccfbf1"));
    EXPECT_TRUE(cards[1]->styleSheet().contains("#dcfce7"));
}

TEST_F(EligibilityBubble, EmptyListGivesHeaderOnlyAndNothingToPrint)
{
    auto* bubble = make({}, {.on_print = [] {}});
    EXPECT_TRUE(cards_of(*bubble).isEmpty());
    EXPECT_NE(with_text<QPushButton>(*bubble, "Imprimer ces éligibilités"), nullptr);
    EXPECT_TRUE(bubble->printable().empty());
}

TEST_F(EligibilityBubble, RefusalToggleMarksUnmarksAndCallsBackEachTime)
{
    const auto list = items(2);
    auto* bubble = make(list, refusing());
    ASSERT_EQ(count_with_text<QPushButton>(*bubble, "Refus"), 2);
    QPushButton* first = cards_of(*bubble)[0]->findChild<QPushButton*>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->toolTip(),
        "Le patient refuse : ne plus proposer pendant la durée configurée. Cliquer à nouveau pour annuler.");

    first->click();
    EXPECT_EQ(first->text(), "Refusé ✓");
    EXPECT_TRUE(first->property("_refused").toBool());
    EXPECT_EQ(bubble->printable(), counter::EligibilityItems{list[1]});
    EXPECT_TRUE(first->styleSheet().contains(QString("background:%1").arg(palette_for("orange")->dark)));
    EXPECT_EQ(bubble->close_timer().interval(), 20000);
    EXPECT_TRUE(bubble->close_timer().isActive());

    first->click();
    EXPECT_EQ(first->text(), "Refus");
    EXPECT_EQ(bubble->printable(), list);

    ASSERT_EQ(refuse_calls.size(), 2u);
    EXPECT_EQ(refuse_calls[0].item, list[0]);
    EXPECT_TRUE(refuse_calls[0].refused);
    EXPECT_EQ(refuse_calls[1].item, list[0]);
    EXPECT_FALSE(refuse_calls[1].refused);
}

TEST_F(EligibilityBubble, RefusalRestartsTheTimerAt20sWhateverTheDisplayTime)
{
    auto options = refusing();
    options.timeout_ms = 90000;
    auto* bubble = make(items(1), std::move(options));
    cards_of(*bubble)[0]->findChild<QPushButton*>()->click();
    EXPECT_EQ(bubble->close_timer().interval(), 20000);
}

TEST_F(EligibilityBubble, FailingRefusalCallbackIsLoggedAndTheRefusalStays)
{
    velmora::testing::LogCapture capture(counter::APP_LOGGER_NAME);
    auto* bubble = make(items(1), {.on_refuse = [](const json&, bool) { throw std::runtime_error("hds down"); }});
    QPushButton* button = cards_of(*bubble)[0]->findChild<QPushButton*>();
    button->click();
    EXPECT_EQ(button->text(), "Refusé ✓");
    EXPECT_TRUE(bubble->printable().empty());
    EXPECT_EQ(capture.messages_starting(spdlog::level::debug, "[HDS] on_refuse callback error").size(), 1u);
}

TEST_F(EligibilityBubble, RefusalButtonNeedsTheCallbackAndACategory)
{
    EXPECT_EQ(count_with_text<QPushButton>(*make(items(2)), "Refus"), 0);
    json no_category = {{"label", "Sans catégorie"}};
    json empty_category = {{"label", "Vide"}, {"category", ""}};
    auto* bubble = make({no_category, empty_category, item("vaccin_x", "Avec")}, refusing());
    EXPECT_EQ(count_with_text<QPushButton>(*bubble, "Refus"), 1);
    EXPECT_NE(cards_of(*bubble)[2]->findChild<QPushButton*>(), nullptr);
}

TEST_F(EligibilityBubble, PrintButtonOnlyWithCallbackHandsPrintableThenClosesOnce)
{
    EXPECT_EQ(with_text<QPushButton>(*make(items(2), refusing()), "Imprimer ces éligibilités"), nullptr);

    const auto list = items(3);
    counter::EligibilityItems printed;
    bool closed_before_print = false;
    QPointer<EligibilityNotificationWidget> bubble;
    auto options = refusing();
    options.on_print = [&] {
        closed_before_print = bubble->is_closed();
        printed = bubble->printable();
    };
    bubble = make(list, std::move(options));
    QSignalSpy closed(bubble.data(), &EligibilityNotificationWidget::closed);
    cards_of(*bubble)[1]->findChild<QPushButton*>()->click(); // refuse the second

    with_text<QPushButton>(*bubble, "Imprimer ces éligibilités")->click();
    EXPECT_FALSE(closed_before_print);
    EXPECT_EQ(printed, (counter::EligibilityItems{list[0], list[2]}));
    EXPECT_TRUE(bubble->is_closed());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(EligibilityBubble, FailingPrintCallbackLeavesTheBubbleOpen)
{
    auto* bubble = make(items(1), {.on_print = [] { throw std::runtime_error("printer gone"); }});
    with_text<QPushButton>(*bubble, "Imprimer ces éligibilités")->click();
    EXPECT_FALSE(bubble->is_closed());
}

TEST_F(EligibilityBubble, ClosesOnceOnTimerThenCrossAndDeletesItself)
{
    QPointer<EligibilityNotificationWidget> bubble = make(items(2));
    bubble->show_bottom_right();
    ASSERT_TRUE(bubble->isVisible());
    QSignalSpy closed(bubble.data(), &EligibilityNotificationWidget::closed);

    fire_timer(*bubble);
    EXPECT_TRUE(bubble->is_closed());
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_FALSE(bubble->close_timer().isActive());
    with_text<QPushButton>(*bubble, "✕")->click();
    bubble->close_bubble();
    EXPECT_EQ(closed.count(), 1);

    run_deferred_deletes();
    EXPECT_TRUE(bubble.isNull());
}

TEST_F(EligibilityBubble, CrossButtonClosesBeforeTheTimer)
{
    auto* bubble = make(items(1));
    QSignalSpy closed(bubble, &EligibilityNotificationWidget::closed);
    with_text<QPushButton>(*bubble, "✕")->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(bubble->close_timer().isActive());
}

TEST_F(EligibilityBubble, CompactCardFoldsOpenOnHeaderClickHidingItsHeaderAge)
{
    auto list = items(3);
    list[0]["age"] = 72;
    list[0]["rationale"] = "Rappel annuel";
    auto* bubble = make(list, refusing());
    bubble->show_bottom_right();
    QFrame* card = cards_of(*bubble)[0];
    QLabel* header_age = with_text<QLabel>(*card, "72 ans");
    ASSERT_NE(header_age, nullptr);
    EXPECT_TRUE(header_age->isVisible());
    EXPECT_EQ(header_of(card)->cursor().shape(), Qt::PointingHandCursor);

    // A click on the refusal button keeps its own meaning and does not fold.
    QTest::mouseClick(card->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_TRUE(body_of(card)->isHidden());
    EXPECT_EQ(refuse_calls.size(), 1u);

    const int folded_height = bubble->height();
    QTest::mouseClick(header_age, Qt::LeftButton); // a label passes the click on to its header
    EXPECT_FALSE(body_of(card)->isHidden());
    EXPECT_NE(with_text<QLabel>(*card, "▾"), nullptr);
    EXPECT_FALSE(header_age->isVisible());
    EXPECT_TRUE(header_of(card)->styleSheet().contains("border-bottom-left-radius:0px"));
    EXPECT_GT(bubble->height(), folded_height);
    EXPECT_EQ(bubble->close_timer().interval(), 30000);

    QTest::mouseClick(header_of(card), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(body_of(card)->isHidden());
    EXPECT_NE(with_text<QLabel>(*card, "▸"), nullptr);
    EXPECT_TRUE(header_age->isVisible());
    EXPECT_EQ(bubble->height(), folded_height);
    // The member line needs a member label: the age shows nowhere in the open body.
    EXPECT_EQ(body_of(card)->findChildren<QLabel*>().size(), 1);
}

TEST_F(EligibilityBubble, PlacedBottomRightWithScaledMarginsAndWidthAndReanchoredAfterFold)
{
    const QRect geo = QGuiApplication::primaryScreen()->availableGeometry();
    auto* bubble = make(items(3));
    bubble->show_bottom_right(100, 300);
    EXPECT_GE(bubble->width(), scale.s(300));
    EXPECT_LE(bubble->width(), scale.s(430));
    EXPECT_EQ(bubble->x(), geo.right() - bubble->width() - scale.s(100));
    EXPECT_EQ(bubble->y(), geo.bottom() - bubble->height() - scale.s(300));

    QTest::mouseClick(header_of(cards_of(*bubble)[2]), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(bubble->x(), geo.right() - bubble->width() - scale.s(24));
    EXPECT_EQ(bubble->y(), geo.bottom() - bubble->height() - scale.s(84));
}

TEST_F(EligibilityBubble, MoveAboveKeepsXAndNeverGoesAboveTheAvailableTop)
{
    const QRect geo = QGuiApplication::primaryScreen()->availableGeometry();
    auto* bubble = make(items(1));
    bubble->show_bottom_right();
    const int x = bubble->x();

    QWidget other;
    other.setGeometry(geo.left() + 5, geo.bottom() - 100, 50, 50);
    bubble->move_above(other);
    EXPECT_EQ(bubble->x(), x);
    EXPECT_EQ(bubble->y(), other.y() - bubble->height() - scale.s(12));

    other.move(geo.left() + 5, geo.top() + 10);
    bubble->move_above(other, 30);
    EXPECT_EQ(bubble->y(), geo.top());

    auto* stacked = make(items(1));
    other.move(geo.left() + 5, geo.bottom() - 100);
    stacked->show_bottom_right(24, 84, &other);
    EXPECT_EQ(stacked->y(), other.y() - stacked->height() - scale.s(12));
}

} // namespace
} // namespace velmora::ui
