#include "trevalix/label_services.h"

#include <gtest/gtest.h>

namespace velmora::trevalix::label_services_test {

using nlohmann::json;

TEST(LabelServices, StoredSettingsAreClampedAndAnUnreadableStoreGivesTheDefaults)
{
    const LabelSettings stored = load_label_settings([] {
        return json{{"label_printer_name", "Brother TD-2125N"}, {"label_printing_enabled", false},
                    {"label_media_width_mm", 80}, {"label_media_height_mm", nullptr}, {"label_pad_x_mm", -1},
                    {"label_margin_mm", 9}, {"label_font_pt", 20}};
    });
    EXPECT_EQ(stored, (LabelSettings{"Brother TD-2125N", false, 80.0, std::nullopt, 0.0, 4.0, 14}));
    EXPECT_EQ(load_label_settings([]() -> json { throw std::runtime_error("illisible"); }), LabelSettings{});
    EXPECT_EQ(load_label_settings({}).to_json().dump(),
              R"({"printer_name":"","enabled":true,"width_mm":44.0,"height_mm":null,"pad_x_mm":1.5,)"
              R"("margin_mm":0.3,"font_pt":8})");
}

TEST(LabelServices, OverridesClampEachValueAndFallBackWhenItIsNotANumber)
{
    EXPECT_EQ(label_overrides({{"font_pt", 20}, {"margin_mm", -1}}),
              (nlohmann::ordered_json{{"pad_x_mm", 1.5}, {"margin_mm", 0.0}, {"font_pt_max", 14}, {"font_pt_min", 14}}));
    EXPECT_EQ(label_overrides({{"font_pt", "grand"}})["font_pt_max"], 8);
    EXPECT_EQ(label_overrides(nullptr)["margin_mm"], 0.3);
}

TEST(LabelServices, LabelPrintersAreTheBrotherTdOnesInTheirOrder)
{
    EXPECT_EQ(detect_label_printers({"EPSON TM-T20III", "BROTHER TD-4550DNWB", "td-2130n", "Brother QL-800"}),
              (std::vector<std::string>{"BROTHER TD-4550DNWB", "td-2130n"}));
    EXPECT_TRUE(detect_label_printers({}).empty());
}

} // namespace velmora::trevalix::label_services_test
