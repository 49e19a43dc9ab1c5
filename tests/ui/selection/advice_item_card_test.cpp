#include "ui/selection/advice_item_card.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/served_values.h"
#include "ui/shell/palette.h"

namespace velmora::ui {
namespace advice_item_card_test {

std::unique_ptr<FeedbackItemCard> shown_card(const QString& text, FeedbackItemCardOptions options = {})
{
    auto card = std::make_unique<FeedbackItemCard>(text, std::move(options));
    card->resize(420, 160);
    card->show();
    QApplication::processEvents();
    return card;
}

// The labels of the text column, in layout order (the mention excluded).
std::vector<QLabel*> text_labels(const FeedbackItemCard& card)
{
    std::vector<QLabel*> labels;
    for (QLabel* label : card.findChildren<QLabel*>()) {
        if (label != card.comment_mention()) {
            labels.push_back(label);
        }
    }
    return labels;
}

void press(FeedbackItemCard& card, QPoint point, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(&card, button, Qt::NoModifier, point);
    QTest::mouseRelease(&card, button, Qt::NoModifier, point);
}

TEST(FeedbackItemCard, StructureByOptions)
{
    struct Case {
        FeedbackItemCardOptions options;
        QString object_name;
        bool checked;
        std::size_t labels;
    };
    const std::vector<Case> cases = {
        {{}, "Card", true, 1},
        {{.checked = false, .is_blue = true}, "BlueCard", false, 1},
        {{.subtitle = QString()}, "Card", true, 1},
        {{.subtitle = QStringLiteral("Conseil pour Doliprane")}, "Card", true, 2},
    };
    for (const Case& c : cases) {
        const FeedbackItemCard card(QStringLiteral("<b>Vaccin grippe</b>"), c.options);
        EXPECT_EQ(card.objectName(), c.object_name);
        EXPECT_EQ(card.cb()->isChecked(), c.checked);
        const auto labels = text_labels(card);
        ASSERT_EQ(labels.size(), c.labels);
        // Server text is never read as markup.
        EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
        EXPECT_EQ(labels[0]->text(), QStringLiteral("<b>Vaccin grippe</b>"));
        EXPECT_FALSE(card.comment_area()->isVisibleTo(&card));
        EXPECT_FALSE(card.comment_mention()->isVisibleTo(&card));
        EXPECT_EQ(card.comment_mention()->text(), QString::fromUtf8(MENTION_COMMENTAIRE));
        EXPECT_EQ(card.comment_button()->toolTip(), QStringLiteral("Ajouter un commentaire"));
        EXPECT_EQ(card.rating_row(), nullptr);
    }
}

TEST(FeedbackItemCard, SizesFollowTheCreatorsScale)
{
    const FeedbackItemCard small(QStringLiteral("x"), {.font_scale = 0.9});
    const FeedbackItemCard large(QStringLiteral("x"), {.font_scale = 1.2});
    EXPECT_EQ(small.comment_button()->size(), QSize(23, 23));
    EXPECT_EQ(large.comment_button()->size(), QSize(31, 31));
    EXPECT_EQ(small.comment_area()->maximumHeight(), 65);
}

TEST(FeedbackItemCard, PressOnFreeSurfaceFlipsTheBoxWithAnyButton)
{
    auto card = shown_card(QStringLiteral("Vaccin grippe"), {.subtitle = QStringLiteral("Vaccin \u2022 M")});
    QSignalSpy toggled(card->cb(), &QCheckBox::toggled);
    const auto labels = text_labels(*card);
    ASSERT_EQ(labels.size(), 2u);

    const std::vector<std::pair<QPoint, Qt::MouseButton>> presses = {
        {labels[0]->geometry().center(), Qt::LeftButton},
        {labels[1]->geometry().center(), Qt::LeftButton},
        {QPoint(2, card->height() - 2), Qt::LeftButton}, // margin
        {labels[0]->geometry().center(), Qt::RightButton},
    };
    bool expected = card->cb()->isChecked();
    for (const auto& [point, button] : presses) {
        press(*card, point, button);
        expected = !expected;
        EXPECT_EQ(card->cb()->isChecked(), expected);
    }
    EXPECT_EQ(toggled.count(), 4);
}

TEST(FeedbackItemCard, OpenCommentBoxIsExcludedButTheMentionIsNot)
{
    auto card = shown_card(QStringLiteral("Conseil"), {.checked = false});
    QTest::mouseClick(card->comment_button(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(card->comment_area()->isVisible());
    EXPECT_TRUE(card->comment_mention()->isVisible());
    EXPECT_EQ(card->focusWidget(), card->comment_area());
    EXPECT_FALSE(card->cb()->isChecked()); // the button itself does not flip

    // A press that reaches the card inside the open box's rectangle, or on the button's rectangle, is excluded.
    press(*card, card->comment_area()->geometry().center());
    press(*card, card->comment_button()->geometry().center());
    EXPECT_FALSE(card->cb()->isChecked());
    press(*card, card->comment_mention()->geometry().center());
    EXPECT_TRUE(card->cb()->isChecked());

    // Collapsed again: both hidden, and the area where the box stood flips the box like any free surface.
    QTest::mouseClick(card->comment_button(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(card->comment_area()->isVisible());
    EXPECT_FALSE(card->comment_mention()->isVisible());
}

TEST(FeedbackItemCard, AttachedRatingRowSwallowsPresses)
{
    auto card = shown_card(QStringLiteral("Conseil"));
    auto* row = new QWidget();
    row->setFixedHeight(30);
    card->attach_rating_row(row);
    card->resize(420, 200);
    QApplication::processEvents();
    ASSERT_EQ(card->rating_row(), row);
    EXPECT_EQ(row->parentWidget(), card.get());

    QMouseEvent on_row(QEvent::MouseButtonPress, QPointF(row->geometry().center()),
                       card->mapToGlobal(QPointF(row->geometry().center())), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(card.get(), &on_row);
    EXPECT_TRUE(on_row.isAccepted());
    EXPECT_TRUE(card->cb()->isChecked());
}

TEST(FeedbackItemCard, CommentStateFollowsTrimmedText)
{
    FeedbackItemCard card(QStringLiteral("Conseil"));
    const QString idle_style = card.comment_button()->styleSheet();
    EXPECT_TRUE(idle_style.contains(QStringLiteral("transparent")));

    card.comment_area()->setPlainText(QStringLiteral("   \n  "));
    EXPECT_EQ(card.get_comment(), QString());
    EXPECT_EQ(card.comment_button()->styleSheet(), idle_style);

    card.comment_area()->setPlainText(QStringLiteral("  utile\nmerci  "));
    EXPECT_EQ(card.get_comment(), QStringLiteral("utile\nmerci"));
    const QString with_comment = card.comment_button()->styleSheet();
    EXPECT_TRUE(with_comment.contains(QString::fromLatin1(C.green_light)));
    EXPECT_TRUE(with_comment.contains(QString::fromLatin1(C.green_border)));

    // Opening then collapsing keeps the text, the style and the returned comment.
    QTest::mouseClick(card.comment_button(), Qt::LeftButton);
    QTest::mouseClick(card.comment_button(), Qt::LeftButton);
    EXPECT_EQ(card.get_comment(), QStringLiteral("utile\nmerci"));
    EXPECT_EQ(card.comment_button()->styleSheet(), with_comment);

    card.comment_area()->clear();
    EXPECT_EQ(card.comment_button()->styleSheet(), idle_style);
}

// The title and subtitle come from the server (a product's name, an advice, an eligibility's reason, lines the
// server may break itself): each line cut and plain, at most CARD_MAX_LINES of them, the whole in the tooltip, and
// the card no wider than a wrapped sentence makes it.
TEST(FeedbackItemCard, ServedTextsOfAnyLengthAreCutPlainAndKeepTheCardNarrow)
{
    using velmora::testing::long_served;
    std::string many_lines;
    for (int i = 0; i < 50; ++i) {
        many_lines += long_served("Ligne " + std::to_string(i)) + "\n";
    }
    const struct {
        const char* name;
        std::string subtitle;
        int subtitle_lines;
    } cases[] = {
        {"one value, broken once", long_served("Vaccin"), 2},
        {"the server's own line breaks", many_lines, CARD_MAX_LINES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackItemCard card(QString::fromStdString(long_served("Conseil")),
                              {.subtitle = QString::fromStdString(c.subtitle)});
        card.adjustSize();
        const auto labels = velmora::testing::expect_served_values_cut(card, {counter::scaled_size(760, 1.0), 600});
        EXPECT_EQ(labels.shown, 2);
        EXPECT_EQ(labels.cut, 2);
        const auto texts = text_labels(card);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1]->text().count(QLatin1Char('\n')), c.subtitle_lines - 1);
    }
}

TEST(FeedbackItemCard, PaintsWithAndWithoutComment)
{
    auto card = shown_card(QStringLiteral("Conseil"));
    const QImage idle = card->grab().toImage();
    card->comment_area()->setPlainText(QStringLiteral("note"));
    const QImage commented = card->grab().toImage();
    EXPECT_FALSE(idle.isNull());
    EXPECT_NE(idle, commented);
}

} // namespace
} // namespace velmora::ui
