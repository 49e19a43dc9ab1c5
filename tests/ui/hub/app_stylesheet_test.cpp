#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "ui/hub/app_stylesheet.h"

namespace velmora::ui {
namespace app_stylesheet_test {

QStringList rules_of(double scale)
{
    return qt_stylesheet(scale).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every rule in order, at the starting scale 0.9: ties go to the even integer (4.5 -> 4, 8.1 -> 8 ...).
TEST(AppStylesheet, FifteenRulesInOrderAtStartingScale)
{
    const QStringList expected{
        "QWidget { font-family: \"Segoe UI\"; color: #0f172a; }",
        "QFrame#Card { background: #ffffff; border: 1px solid #e5e7eb; border-radius: 14px; }",
        "QFrame#GreenCard { background: #ecfdf5; border: 1px solid #bbf7d0; border-radius: 14px; }",
        "QFrame#BlueCard { background: #eff6ff; border: 1px solid #bfdbfe; border-radius: 14px; }",
        "QLabel#SectionTitle { font-size: 11px; font-weight: 700; letter-spacing: 0.5px; color: #334155; }",
        "QLabel#HeaderTitle { font-size: 16px; font-weight: 800; color: white; }",
        "QPushButton { border: none; border-radius: 11px; padding: 7px 11px; font-weight: 800; }",
        "QPushButton#Like { background: #ecfdf5; color: #166534; border: 1px solid #bbf7d0; }",
        "QPushButton#Dislike { background: #fff1f2; color: #be123c; border: 1px solid #fda4af; }",
        "QPushButton#ClosePill { background: rgba(255,255,255,0.18); color: white; border-radius: 11px; "
        "padding: 4px 8px; font-weight: 800; }",
        "QPushButton#ClosePill:hover { background: rgba(255,255,255,0.28); }",
        "QCheckBox { spacing: 9px; font-size: 13px; color: #0f172a; }",
        "QCheckBox::indicator { width: 18px; height: 18px; border-radius: 9px; border: 2px solid #cbd5e1; "
        "background: white; }",
        "QCheckBox::indicator:checked { border: 2px solid #16a34a; background: #16a34a; image: none; "
        "border-radius: 9px; }",
        "QScrollArea { border: none; background: transparent; }",
    };
    EXPECT_EQ(rules_of(0.9), expected);
}

// Sizes follow the scale given at each call; fixed borders, weights and spacing do not.
TEST(AppStylesheet, SizesFollowScaleAndFixedPixelsStay)
{
    struct Case {
        double scale;
        const char* card_radius;
        const char* indicator;
        const char* close_pill_padding;
    };
    const Case cases[] = {
        {1.0, "border-radius: 16px;", "width: 20px; height: 20px; border-radius: 10px;", "padding: 5px 9px;"},
        {1.2, "border-radius: 19px;", "width: 24px; height: 24px; border-radius: 12px;", "padding: 6px 11px;"},
        {0.7, "border-radius: 11px;", "width: 14px; height: 14px; border-radius: 7px;", "padding: 4px 6px;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const QStringList rules = rules_of(c.scale);
        ASSERT_EQ(rules.size(), 15);
        EXPECT_TRUE(rules[1].contains(c.card_radius)) << rules[1].toStdString();
        EXPECT_TRUE(rules[12].contains(c.indicator)) << rules[12].toStdString();
        EXPECT_TRUE(rules[9].contains(c.close_pill_padding)) << rules[9].toStdString();
        EXPECT_TRUE(rules[1].contains("border: 1px solid #e5e7eb;"));
        EXPECT_TRUE(rules[4].contains("letter-spacing: 0.5px;"));
        EXPECT_TRUE(rules[12].contains("border: 2px solid #cbd5e1;"));
    }
}

TEST(AppStylesheet, RebuiltAtEachCallForTheScaleGiven)
{
    const QString small = qt_stylesheet(0.9);
    const QString large = qt_stylesheet(1.2);
    EXPECT_NE(small, large);
    EXPECT_EQ(qt_stylesheet(0.9), small);
}

} // namespace
} // namespace velmora::ui
