/*
 * Checks the advice card in two stages: tables of inputs for the functions that decide price, pill
 * text and product, then real NotificationWidget windows built by a fixture. A closed card deletes
 * itself through Qt's deferred deletion, so the fixture follows cards by QPointer, and tests that
 * look for the deletion deliver those events by hand. Ratings leave through the send_rating
 * callback, which by default records them in the fixture. Blocks and buttons are found by object
 * name or displayed text, so changing either in the card means changing it here.
 */
#include "ui/cards/advice_card.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace velmora::ui {
namespace advice_card_test {

using nlohmann::json;

// ---- pure pieces ------------------------------------------------------------------------------------------

TEST(AdvicePriceText, ReadsNumbersAndDecimalCommaTexts)
{
    // nullopt means no price is shown. Text must read as one number once trimmed, with a comma or
    // a point for decimals, so a currency sign or both separators at once rule it out. Rounding
    // works on the binary value: 2.675 is stored just below the half and gives 2.67, while 0.005
    // is stored just above and gives 0.01. Zero counts as no price.
    const std::vector<std::pair<json, std::optional<std::string>>> cases = {
        {12.5, "12.50 \u20ac"},
        {"12,5", "12.50 \u20ac"},
        {"12.5", "12.50 \u20ac"},
        {7, "7.00 \u20ac"},
        {" 3,4 ", "3.40 \u20ac"},
        {2.675, "2.67 \u20ac"}, // the stored binary value is just below the half
        {"0,005", "0.01 \u20ac"},
        {0, std::nullopt},
        {0.0, std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {false, std::nullopt},
        {true, std::nullopt}, // a switch is no price
        {"abc", std::nullopt},
        {"12,5 \u20ac", std::nullopt},
        {"1.234,56", std::nullopt},
        {"nan", std::nullopt},
        {json::array({12}), std::nullopt},
    };
    for (const auto& [price, expected] : cases) {
        EXPECT_EQ(advice_price_text(price), expected) << price.dump();
    }
}

TEST(AdvicePillText, ContextThenBadgeTrimmedAndCut)
{
    // The letter takes two bytes in UTF-8, so this text has 45 characters in 90 bytes. A cut made
    // at 40 bytes would leave 20 characters, which the table below would catch.
    const std::string forty_five_e = [] {
        std::string text;
        for (int i = 0; i < 45; ++i) {
            text += "\u00e9";
        }
        return text;
    }();
    // A context that is null or empty gives way to the badge. The chosen text is trimmed and cut
    // to 40 characters, so 45 letters lose their last five.
    const struct {
        json context;
        json badge;
        std::string expected;
    } cases[] = {
        {"Conseil pour Doliprane", "Douleur", "Conseil pour Doliprane"},
        {"", "Douleur", "Douleur"},
        {nullptr, "  Douleur  ", "Douleur"},
        {nullptr, "", ""},
        {"   ", "Douleur", ""}, // a context of spaces hides the badge and gives no pill
        {std::string(45, 'a'), "", std::string(40, 'a')},
        {forty_five_e, "", forty_five_e.substr(0, 80)}, // 40 characters, not 40 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(advice_pill_text(c.context, c.badge), c.expected) << c.context.dump() << " / " << c.badge.dump();
    }
}

TEST(AdviceProductRules, ProductNeedsANameAndPinNeedsAProduct)
{
    // A product is an object with a name that is not empty; an array holding a name is not one.
    // The pin accepts true or 1, and means nothing without a product, so a pinned entry with an
    // empty name counts as neither.
    const struct {
        json recommendation;
        bool has_product;
        bool pinned;
    } cases[] = {
        {nullptr, false, false},
        {json::object(), false, false},
        {{{"name", ""}, {"epingle", true}}, false, false},
        {{{"epingle", true}}, false, false},
        {json::array({"Doliprane"}), false, false},
        {{{"name", "Doliprane"}}, true, false},
        {{{"name", "Doliprane"}, {"epingle", 0}}, true, false},
        {{{"name", "Doliprane"}, {"epingle", true}}, true, true},
        {{{"name", "Doliprane"}, {"epingle", 1}}, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(advice_has_product(c.recommendation), c.has_product) << c.recommendation.dump();
        EXPECT_EQ(advice_is_pinned(c.recommendation), c.pinned) << c.recommendation.dump();
    }
}

// ---- the card ---------------------------------------------------------------------------------------------

struct Rating {
    // Kept as json because the id is opaque: the tests send both the text "ord-42" and the number
    // 9876, and the type must survive.
    json ordonnance_id;
    int rating = 0;
};

// The price is a text with a decimal comma, so a card built from it also exercises the price
// reading: "2,18" is shown as 2.18 with the euro sign.
json product(bool pinned)
{
    json recommendation = {{"name", "Doliprane 1000 mg"},
                           {"posologie", "1 cp 3 fois par jour"},
                           {"selling_price", "2,18"},
                           {"image_url", "https://example.invalid/p.png"}};
    // An unpinned product lacks the key altogether instead of holding false.
    if (pinned) {
        recommendation["epingle"] = true;
    }
    return recommendation;
}

class AdviceCardTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A card that has already deleted itself reads as null here, and deleting null does
        // nothing, so no card is freed twice.
        for (const QPointer<NotificationWidget>& card : cards_) {
            delete card.data();
        }
    }

    // Builds a hidden card and registers it for TearDown. A sender set by the test is kept;
    // otherwise ratings are recorded in ratings_.
    NotificationWidget* make(NotificationWidgetOptions options)
    {
        if (!options.send_rating) {
            options.send_rating = [this](const json& id, int rating) { ratings_.push_back({id, rating}); };
        }
        // Allocated with new and left outside any smart pointer because the card schedules its own
        // deletion when it closes.
        auto* card = new NotificationWidget(std::move(options));
        cards_.emplace_back(card);
        return card;
    }

    // Fills each part of the card, so a test blanks only what it is about. The pin changes nothing
    // but the recommendation, and the scale of 1.0 leaves pixel sizes as written.
    static NotificationWidgetOptions full(bool pinned)
    {
        return {.conseil_gratuit = "Boire beaucoup d'eau.",
                .conseil_gratuit_context = "Conseil pour Doliprane",
                .badge = "Douleur",
                .recommendation = product(pinned),
                .sales_phrase = "Le r\u00e9flexe fi\u00e8vre.",
                .ordonnance_id = "ord-42",
                .font_scale = 1.0};
    }

    // Searches the whole widget tree, so texts inside nested blocks are included.
    static QStringList label_texts(const QWidget* card)
    {
        QStringList texts;
        for (const QLabel* label : card->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    }

    // Returns the first button with exactly this text, or null when the card has none.
    static QPushButton* button(const QWidget* card, const QString& text)
    {
        for (QPushButton* candidate : card->findChildren<QPushButton*>()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }

    // The order is kept, since the rows test compares the complete list.
    static QStringList button_texts(const QWidget* card)
    {
        QStringList texts;
        for (const QPushButton* candidate : card->findChildren<QPushButton*>()) {
            texts << candidate->text();
        }
        return texts;
    }

    // The picture slot is recognised by its shape: no text, and a minimum size equal to its
    // maximum. An ordinary empty label does not match, because Qt's default minimum and maximum
    // differ. Null means the card has no product block.
    static QLabel* thumb(const QWidget* card)
    {
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text().isEmpty() && label->minimumSize() == label->maximumSize()) {
                return label;
            }
        }
        return nullptr;
    }

    // QPointer turns null when its widget is destroyed, which lets tests and TearDown see whether
    // a card is still there.
    std::vector<QPointer<NotificationWidget>> cards_;
    std::vector<Rating> ratings_;
};

TEST_F(AdviceCardTest, RowsFollowAdviceProductAndPin)
{
    // The three flags tell which blocks must exist. A pinned product replaces the blue block with
    // the pharmacy's own, and a pin without a name counts as no product at all.
    const struct {
        const char* name;
        bool advice;
        json recommendation;
        bool green, blue, pinned_block;
        QStringList buttons;
    } cases[] = {
        {"advice only", true, nullptr, true, false, false, {"\u2715", "Fermer"}},
        {"advice, empty reco", true, json::object(), true, false, false, {"\u2715", "Fermer"}},
        {"advice, nameless pinned reco", true, {{"epingle", true}, {"posologie", "x"}}, true, false, false,
         {"\u2715", "Fermer"}},
        {"product only", false, product(false), false, true, false, {"\u2715", "J'aime", "Pas adapt\u00e9"}},
        {"advice and product", true, product(false), true, true, false, {"\u2715", "J'aime", "Pas adapt\u00e9"}},
        {"advice and pinned", true, product(true), true, false, true, {"\u2715", "J'aime", "Pas adapt\u00e9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Context, badge and sales phrase stay filled in each case, so when one is missing from
        // the card it is the rule that left it out, not an empty input.
        NotificationWidgetOptions options = full(false);
        options.conseil_gratuit = c.advice ? json("Boire beaucoup d'eau.") : json("");
        options.recommendation = c.recommendation;
        const NotificationWidget* card = make(std::move(options));
        const QStringList texts = label_texts(card);

        EXPECT_TRUE(texts.contains("Conseils Patient"));
        EXPECT_EQ(card->findChild<QFrame*>("GreenCard") != nullptr, c.green);
        EXPECT_EQ(texts.contains("Conseil pour Doliprane"), c.green); // no advice block: no pill either
        EXPECT_EQ(card->findChild<QFrame*>("BlueCard") != nullptr, c.blue);
        EXPECT_EQ(card->findChild<QFrame*>("PharmacyChoiceProduct") != nullptr, c.pinned_block);
        EXPECT_EQ(card->findChild<QFrame*>("PharmacyChoiceBanner") != nullptr, c.pinned_block);
        EXPECT_EQ(texts.contains("Le choix de la Pharmacie"), c.pinned_block);
        // Fermer appears only when there is no product to rate; with one, the two rating buttons
        // take its place.
        EXPECT_EQ(button_texts(card), c.buttons);
        const bool has_product = c.blue || c.pinned_block;
        EXPECT_EQ(texts.contains("Le r\u00e9flexe fi\u00e8vre."), has_product); // no product: no sales phrase
        EXPECT_EQ(thumb(card) != nullptr, has_product);
        const auto* card_frame = card->findChild<QFrame*>("Card");
        ASSERT_NE(card_frame, nullptr);
        EXPECT_EQ(card_frame->styleSheet().contains("2px solid #8b5cf6"), c.pinned_block);
    }
}

TEST_F(AdviceCardTest, ProductTextsAndPinnedDress)
{
    const NotificationWidget* plain = make(full(false));
    const QStringList texts = label_texts(plain);
    EXPECT_TRUE(texts.contains("Doliprane 1000 mg"));
    EXPECT_TRUE(texts.contains("Posologie: 1 cp 3 fois par jour"));
    EXPECT_TRUE(texts.contains("2.18 \u20ac"));
    EXPECT_TRUE(texts.contains("Boire beaucoup d'eau."));
    EXPECT_EQ(plain->findChild<QPushButton*>("Like")->text(), "J'aime");
    EXPECT_EQ(plain->findChild<QPushButton*>("Dislike")->text(), "Pas adapt\u00e9");

    // The pinned product has its own colours and sizes, read from the style sheets of the labels
    // that carry its name and price.
    const NotificationWidget* pinned = make(full(true));
    for (const QLabel* label : pinned->findChildren<QLabel*>()) {
        if (label->text() == "Doliprane 1000 mg") {
            EXPECT_TRUE(label->styleSheet().contains("font-size: 18px")) << label->styleSheet().toStdString();
            EXPECT_TRUE(label->styleSheet().contains("#4c1d95"));
        }
        if (label->text() == "2.18 \u20ac") {
            EXPECT_TRUE(label->styleSheet().contains("#6d28d9"));
            EXPECT_TRUE(label->styleSheet().contains("font-size: 16px"));
        }
    }
}

TEST_F(AdviceCardTest, MissingOrUnreadableDetailsLeaveTheirLineOut)
{
    NotificationWidgetOptions options = full(false);
    options.conseil_gratuit_context = "";
    options.sales_phrase = "";
    // "sur demande" cannot be read as a number, so no price text comes out of it and its line must
    // be missing, just as the empty dosage leaves no line.
    options.recommendation = {{"name", "Doliprane"}, {"posologie", ""}, {"selling_price", "sur demande"}};
    const QStringList texts = label_texts(make(std::move(options)));
    EXPECT_TRUE(texts.contains("Douleur")); // the badge fills the pill
    EXPECT_TRUE(texts.contains("Doliprane"));
    for (const QString& text : texts) {
        EXPECT_FALSE(text.startsWith("Posologie")) << text.toStdString();
        // No label may carry a currency sign, which also catches a price shown without its amount.
        EXPECT_FALSE(text.contains(QStringLiteral("\u20ac"))) << text.toStdString();
    }
}

TEST_F(AdviceCardTest, WindowNeverTakesActivation)
{
    const NotificationWidget* card = make(full(false));
    const Qt::WindowFlags flags = card->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The type is compared as a whole: Qt::Tool is made of bits shared with other window types, so
    // testing single flags would not tell them apart.
    EXPECT_EQ(card->windowType(), Qt::Tool);
    EXPECT_TRUE(card->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(card->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(card->isWindow());
    EXPECT_FALSE(card->isVisible()); // built hidden
}

TEST_F(AdviceCardTest, RatingSendsOnceAndClosesAtOnce)
{
    const std::vector<std::pair<const char*, int>> cases = {{"Like", 1}, {"Dislike", -1}};
    for (const auto& [object_name, value] : cases) {
        SCOPED_TRACE(object_name);
        // The list lives as long as the fixture, so it is emptied for the second button.
        ratings_.clear();
        NotificationWidgetOptions options = full(false);
        // A number this time, where the other cards use a text, to show that the id is passed on
        // without conversion.
        options.ordonnance_id = 9876; // an opaque id goes out as received
        NotificationWidget* card = make(std::move(options));
        QSignalSpy closed(card, &NotificationWidget::closed);
        // Shown first, so that the hidden state checked after the click is a real change.
        card->show_top_left();
        QPushButton* rate = card->findChild<QPushButton*>(object_name);
        ASSERT_NE(rate, nullptr);
        QTest::mouseClick(rate, Qt::LeftButton);
        // The pointer can still be used: the card is closed, but its deletion waits for a
        // DeferredDelete event. This click must send no second rating and no second signal.
        rate->click(); // a second click on the closed card changes nothing

        ASSERT_EQ(ratings_.size(), 1u);
        EXPECT_EQ(ratings_[0].ordonnance_id, json(9876));
        EXPECT_EQ(ratings_[0].rating, value);
        EXPECT_EQ(closed.count(), 1);
        EXPECT_TRUE(card->is_closed());
        EXPECT_FALSE(card->isVisible());
        // A timer left running would reach the close path again on a card that is already closed.
        EXPECT_FALSE(card->findChild<QTimer*>()->isActive());
    }
}

TEST_F(AdviceCardTest, FailingRatingSenderStillCloses)
{
    NotificationWidgetOptions options = full(false);
    // Stands for a server that cannot be reached. The exception has to be caught inside the card,
    // since it must not travel through Qt's signal delivery, and the close has to happen all the
    // same.
    options.send_rating = [](const json&, int) { throw std::runtime_error("serveur injoignable"); };
    NotificationWidget* card = make(std::move(options));
    QSignalSpy closed(card, &NotificationWidget::closed);
    card->findChild<QPushButton*>("Like")->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(card->is_closed());
}

TEST_F(AdviceCardTest, EveryWayOutClosesOnceAndSendsNoRating)
{
    for (const QString& way : {QStringLiteral("\u2715"), QStringLiteral("Fermer")}) {
        SCOPED_TRACE(way.toStdString());
        NotificationWidgetOptions options = full(false);
        // Without a product the card offers Fermer, which one of the two passes needs.
        options.recommendation = nullptr;
        NotificationWidget* card = make(std::move(options));
        QSignalSpy closed(card, &NotificationWidget::closed);
        QPushButton* exit = button(card, way);
        ASSERT_NE(exit, nullptr);
        exit->click();
        // The first exit has already closed the card; the cross and the silent dismissal that
        // follow must leave the signal count at one.
        button(card, "\u2715")->click();
        card->dismiss_silently();
        EXPECT_EQ(closed.count(), 1);
        EXPECT_TRUE(card->is_closed());
        EXPECT_FALSE(card->findChild<QTimer*>()->isActive());
    }
    EXPECT_TRUE(ratings_.empty());
}

TEST_F(AdviceCardTest, CloseSchedulesDeletionAfterTheSignal)
{
    QPointer<NotificationWidget> card = make(full(false));
    bool alive_in_receiver = false;
    // Called directly during the close, so it sees whether the card still exists while its
    // receivers run. Deleting the card before or during the signal would leave them with a
    // dangling sender.
    QObject::connect(card, &NotificationWidget::closed, [&] { alive_in_receiver = !card.isNull(); });
    button(card, "\u2715")->click();
    EXPECT_TRUE(alive_in_receiver);
    // No event loop runs here, so the deferred deletion has to be delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card.isNull());
}

TEST_F(AdviceCardTest, SilentDismissEmitsNothingEvenWhenTheTimeOutComes)
{
    NotificationWidgetOptions options = full(false);
    options.timeout_ms = 1;
    QPointer<NotificationWidget> card = make(std::move(options));
    QSignalSpy closed(card, &NotificationWidget::closed);
    card->show_top_left();
    // The event loop has not run since construction, so the short timer has had no chance to fire
    // before the dismissal stops it.
    card->dismiss_silently();
    EXPECT_TRUE(card->is_closed());
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(card->findChild<QTimer*>()->isActive());
    // A rating button on a dismissed card is dead: it neither sends nor signals.
    card->findChild<QPushButton*>("Like")->click();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(ratings_.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card.isNull());
}

TEST_F(AdviceCardTest, TimeOutClosesTheCard)
{
    // This card keeps the default delay and is never shown, which proves that the countdown does
    // not depend on showing it.
    NotificationWidget* standard = make(full(false));
    const QTimer* timer = standard->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive()); // counted from construction, not from showing
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), NOTIF_TIMEOUT_MS);

    NotificationWidgetOptions options = full(false);
    options.timeout_ms = 1;
    // The timed close deletes the card: after the wait it is reached through a guarded pointer only.
    QPointer<NotificationWidget> card = make(std::move(options));
    QSignalSpy closed(card.data(), &NotificationWidget::closed);
    bool closed_and_hidden_when_signalled = false;
    QObject::connect(card, &NotificationWidget::closed,
                     [&card, &closed_and_hidden_when_signalled] {
                         // Recorded inside the receiver because the order matters: when the signal
                         // goes out, the card must already be closed and hidden.
                         closed_and_hidden_when_signalled = card && card->is_closed() && !card->isVisible();
                     });
    card->show_top_left();
    // Runs the event loop until the signal arrives; five seconds is only the limit for a slow
    // machine, since the delay is 1 ms.
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
    EXPECT_TRUE(closed_and_hidden_when_signalled);
    // Delivers the deletion if the wait above has not already done so.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card.isNull());
    // Running out of time counts as no opinion, so nothing is sent.
    EXPECT_TRUE(ratings_.empty());
}

TEST_F(AdviceCardTest, PictureFitsTheScaledSlotOrHidesItsFrame)
{
    NotificationWidgetOptions options = full(false);
    options.font_scale = counter::FONT_SCALE_DEFAULT;
    NotificationWidget* with_picture = make(std::move(options));
    QLabel* slot = thumb(with_picture);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->size(), QSize(135, 135));
    QPixmap picture(300, 150);
    picture.fill(Qt::red);
    with_picture->set_product_pixmap(picture);
    // The 300 by 150 picture keeps its proportions inside the 135 square: the width is the limit,
    // and the height of 135 * 150 / 300 = 67.5 ends up as 67.
    EXPECT_EQ(slot->pixmap().size(), QSize(135, 67));
    // isHidden is used because the card itself is not shown: isVisible would be false for each
    // child whatever its own state.
    EXPECT_FALSE(slot->parentWidget()->isHidden());

    NotificationWidget* without_picture = make(full(false));
    // A null picture hides the frame around the slot, so no empty square is left on the card.
    without_picture->set_product_pixmap(QPixmap());
    EXPECT_TRUE(thumb(without_picture)->parentWidget()->isHidden());
    EXPECT_TRUE(thumb(without_picture)->pixmap().isNull());

    NotificationWidgetOptions no_product = full(false);
    // Without a name there is no product, hence no slot to receive a picture.
    no_product.recommendation = {{"posologie", "1 cp"}};
    NotificationWidget* advice_only = make(std::move(no_product));
    // Taken before the picture is offered, so the last check can show that it changed nothing in
    // the layout.
    const QSize natural = advice_only->sizeHint();
    advice_only->set_product_pixmap(picture);
    EXPECT_EQ(thumb(advice_only), nullptr);
    EXPECT_EQ(advice_only->sizeHint(), natural);
}

TEST_F(AdviceCardTest, PlacedAtTheScaledTopLeftAndNeverNarrowerThanTheMinimum)
{
    NotificationWidgetOptions options = full(false);
    // Neither advice nor product: the content is as small as it gets, so the measured width is the
    // minimum itself.
    options.conseil_gratuit = "";
    options.recommendation = nullptr;
    options.font_scale = counter::FONT_SCALE_DEFAULT;
    NotificationWidget* card = make(std::move(options));
    card->show_top_left();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(card->isVisible());
    // 387 is nine tenths of 430, the lower limit checked below for a card at scale 1.0.
    EXPECT_EQ(card->width(), 387);
    // Positions are relative to the usable screen area, whose corner is not always 0,0, for
    // instance beside a docked panel.
    EXPECT_EQ(card->pos(), area.topLeft() + QPoint(22, 22));
    // Showing the card must leave the active window alone, so typing goes on where it was.
    EXPECT_NE(QApplication::activeWindow(), card);

    NotificationWidgetOptions margins = full(false);
    margins.font_scale = 1.0;
    NotificationWidget* moved = make(std::move(margins));
    moved->show_top_left(100, 40);
    EXPECT_EQ(moved->pos(), area.topLeft() + QPoint(100, 40));
    // Only a lower limit here: this card has its full content, which may ask for more than the
    // minimum.
    EXPECT_GE(moved->width(), 430);
}

} // namespace
} // namespace velmora::ui
