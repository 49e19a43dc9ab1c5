#include "trevalix/ui/line_order.h"

#include <gtest/gtest.h>

namespace velmora::trevalix::ui::line_order_test {

using nlohmann::json;

TEST(LineOrderTest, PrescriptionLinesInServedOrderThenBoxesThenHandLines)
{
    const std::vector<RowPlace> rows{{"", "manuel"},      {"b1", "panier"},    {"ordo:2", "ordonnance"},
                                     {"x", "ordonnance"}, {"ordo:1", "ordonnance"}, {"b2", "panier"},
                                     {"", "autre"}};
    struct Case {
        QStringList ordre;
        QString mode;
        std::vector<std::size_t> order;
        std::optional<std::size_t> separator;
    };
    const Case cases[] = {
        {{"ordo:1", "ordo:2"}, "ordonnance", {4, 2, 3, 1, 5, 0, 6}, 3},
        // A key listed twice keeps its last place.
        {{"ordo:2", "ordo:1", "ordo:2"}, "ordonnance", {4, 2, 3, 1, 5, 0, 6}, 3},
        // Unlisted keys share the last rank and keep their order.
        {{}, "ordonnance", {2, 3, 4, 1, 5, 0, 6}, 3},
        {{"ordo:1", "ordo:2"}, "panier", {4, 2, 3, 1, 5, 0, 6}, std::nullopt},
    };
    for (const Case& c : cases) {
        const OrderedLines ordered = reordonner(rows, c.ordre, c.mode);
        EXPECT_EQ(ordered.order, c.order) << c.ordre.join(',').toStdString();
        EXPECT_EQ(ordered.separator_at, c.separator) << c.ordre.join(',').toStdString();
    }

    EXPECT_FALSE(reordonner({{"ordo:1", "ordonnance"}}, {}, "ordonnance").separator_at);
    EXPECT_FALSE(reordonner({{"b", "panier"}}, {}, "ordonnance").separator_at);
}

TEST(LineOrderTest, ABoxTakenIntoTheTabBecomesAKeptLineAndLeavesTheListWithItsTwins)
{
    const json boites = json::array({{{"key", "A"}, {"label", "ALPHA"}, {"cip", "111"}},
                                     {{"key", "B"}, {"label", ""}},
                                     {{"key", "A"}, {"label", "OTHER"}}});
    EXPECT_EQ(line_from_box(first_box(boites, "A"), "A").dump(),
              R"({"key":"A","label":"ALPHA","cip":"111","posologie":"","source":"panier","garde":true})");
    EXPECT_EQ(line_from_box(first_box(boites, "B"), "B").dump(),
              R"({"key":"B","label":"B","cip":"B","posologie":"","source":"panier","garde":true})");
    EXPECT_TRUE(first_box(boites, "Z").is_null());
    EXPECT_EQ(boxes_without(boites, "A"), json::array({{{"key", "B"}, {"label", ""}}}));
    EXPECT_EQ(box_row_text(boites[1]), "B");
    EXPECT_EQ(box_row_text(boites[0]), "ALPHA");

    EXPECT_EQ(manual_line().dump(), R"({"key":"","label":"","posologie":"","source":"manuel"})");
}

TEST(LineOrderTest, ToggleTextCountsTheBoxesAndPointsTheWayTheListIs)
{
    EXPECT_EQ(boites_toggle_text(1, false), "Boîtes du panier (1) ▸");
    EXPECT_EQ(boites_toggle_text(6, true), "Boîtes du panier (6) ▾");
}

} // namespace velmora::trevalix::ui::line_order_test
