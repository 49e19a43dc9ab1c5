#include "chat/ui/feedback_thumbs_row.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace velmora::ui {
namespace conseil_thumbs_row_test {

using nlohmann::ordered_json;

double opacity_of(const QToolButton* btn)
{
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(btn->graphicsEffect());
    return effect == nullptr ? 1.0 : effect->opacity();
}

TEST(FeedbackThumbsRow, EachClickMovesTheRatingAsTheToggleTableSaysAndEmitsIt)
{
    struct Case {
        const char* clicks; // 'u' up, 'd' down
        std::vector<int> emitted;
        const char* label;
    };
    const std::vector<Case> cases{
        {"", {}, ""},
        {"u", {1}, "notée utile ✓"},
        {"ud", {1, -1}, "notée à revoir ✓"},
        {"uu", {1, 0}, ""},
        {"dd", {-1, 0}, ""},
        {"du", {-1, 1}, "notée utile ✓"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicks);
        FeedbackThumbsRow row(CONSEIL);
        QSignalSpy spy(&row, &FeedbackThumbsRow::ratingChanged);
        for (const char* k = c.clicks; *k != '\0'; ++k) {
            QTest::mouseClick(*k == 'u' ? row.btn_up() : row.btn_down(), Qt::LeftButton);
        }
        std::vector<int> emitted;
        for (const auto& args : spy) {
            emitted.push_back(args.at(0).toInt());
        }
        EXPECT_EQ(emitted, c.emitted);
        EXPECT_EQ(row.etat()->text(), QString::fromUtf8(c.label));
    }
}

TEST(FeedbackThumbsRow, TheChosenThumbWearsTheAccentPillAndTheOtherIsDimmed)
{
    FeedbackThumbsRow row(CONSEIL, [](double v) { return static_cast<int>(v); });
    EXPECT_EQ(opacity_of(row.btn_up()), 1.0);
    EXPECT_EQ(opacity_of(row.btn_down()), 1.0);
    EXPECT_FALSE(row.btn_up()->styleSheet().contains("#3aa99a"));
    EXPECT_EQ(row.btn_up()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(row.btn_up()->size(), QSize(24, 22));
    EXPECT_EQ(row.btn_up()->toolTip(), "Réponse utile");
    EXPECT_EQ(row.btn_down()->toolTip(), "Réponse à revoir");

    QTest::mouseClick(row.btn_up(), Qt::LeftButton);
    QTest::mouseClick(row.btn_down(), Qt::LeftButton);
    EXPECT_TRUE(row.btn_down()->styleSheet().contains("border: 1px solid #3aa99a"));
    EXPECT_DOUBLE_EQ(opacity_of(row.btn_up()), 0.35);
    EXPECT_EQ(opacity_of(row.btn_down()), 1.0);

    // Withdrawn: both back at rest, none dimmed.
    QTest::mouseClick(row.btn_down(), Qt::LeftButton);
    EXPECT_EQ(opacity_of(row.btn_up()), 1.0);
    EXPECT_FALSE(row.btn_down()->styleSheet().contains("#3aa99a"));
    EXPECT_TRUE(row.etat()->styleSheet().contains("color: #2f8c80"));
}

struct Column {
    QWidget widget;
    QVBoxLayout* lay = new QVBoxLayout(&widget);
    int scrolls = 0;
    std::vector<std::pair<ordered_json, int>> relayed;

    Column()
    {
        lay->addWidget(new QLabel("bubble"));
        lay->addStretch(1);
    }
    ColonneMessages colonne()
    {
        return {lay, [this] { ++scrolls; }, [this](const ordered_json& id, int r) { relayed.emplace_back(id, r); }};
    }
    FeedbackThumbsRow* row_at(int index) const
    {
        return qobject_cast<FeedbackThumbsRow*>(lay->itemAt(index)->widget());
    }
};

TEST(InsererPouces, OnlyANullExchangeIdGoesWithoutARow)
{
    for (const ordered_json& id : {ordered_json(nullptr), ordered_json(0), ordered_json(""), ordered_json("ex-9")}) {
        SCOPED_TRACE(id.dump());
        Column col;
        _inserer_pouces(col.colonne(), CONSEIL, id);
        if (id.is_null()) {
            EXPECT_EQ(col.lay->count(), 2);
            EXPECT_EQ(col.scrolls, 0);
            continue;
        }
        ASSERT_EQ(col.lay->count(), 3);
        FeedbackThumbsRow* row = col.row_at(1);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(col.lay->itemAt(2)->spacerItem(), nullptr);
        EXPECT_EQ(col.scrolls, 1);
        QTest::mouseClick(row->btn_up(), Qt::LeftButton);
        QTest::mouseClick(row->btn_up(), Qt::LeftButton);
        const std::vector<std::pair<ordered_json, int>> expected{{id, 1}, {id, 0}};
        EXPECT_EQ(col.relayed, expected);
    }
}

TEST(InsererPouces, TwoRowsRelayTheirOwnExchangeIds)
{
    Column col;
    _inserer_pouces(col.colonne(), CONSEIL, ordered_json(11));
    col.lay->insertWidget(col.lay->count() - 1, new QLabel("second bubble"));
    _inserer_pouces(col.colonne(), CONSEIL, ordered_json("b"));
    QTest::mouseClick(col.row_at(1)->btn_down(), Qt::LeftButton);
    QTest::mouseClick(col.row_at(3)->btn_up(), Qt::LeftButton);
    const std::vector<std::pair<ordered_json, int>> expected{{11, -1}, {"b", 1}};
    EXPECT_EQ(col.relayed, expected);
    EXPECT_EQ(col.row_at(1)->rating(), -1);
    EXPECT_EQ(col.row_at(3)->rating(), 1);
}

} // namespace conseil_thumbs_row_test
} // namespace velmora::ui
