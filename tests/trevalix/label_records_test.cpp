/*
 * Checks label layouts and printer settings as plain values, with no image drawn. Millimetres and
 * points become pixels, a driver's pixel area becomes a layout and back, and a JSON configuration
 * becomes settings, which in turn give the overrides a layout takes. Across the settings cases an
 * unusable value costs only itself: it falls back to a default or is bounded, and the other
 * settings are unaffected.
 */
#include "trevalix/label_records.h"

#include <gtest/gtest.h>

namespace velmora::trevalix::label_records_test {

using nlohmann::json;

TEST(LabelRecords, UnitsRoundHalfToEven)
{
    // Pixels are mm × dpi / 25.4, so 44 mm at 203 dpi is 351.65, hence 352. At 254 dpi a
    // millimetre is ten pixels, which gives ties: 2.5 goes to 2, 3.5 to 4 and 12.5 to 12.
    const std::tuple<double, int, int> mm[] = {{44.0, 203, 352}, {17.0, 203, 136}, {1.5, 203, 12}, {0.3, 203, 2},
                                               {0.0, 203, 0}, {0.25, 254, 2}, {0.35, 254, 4}, {1.25, 254, 12}};
    for (const auto& [value, dpi, px] : mm) {
        EXPECT_EQ(mm_to_px(value, dpi), px) << value << " mm at " << dpi;
    }
    // Pixels are pt × dpi / 72, so at 72 dpi each half point is a tie. Half-to-even alone would
    // take 0.5 to 0; the result is held at one pixel or more.
    const std::tuple<double, int, int> pt[] = {{6, 203, 17}, {8, 203, 23}, {14, 203, 39},
                                               {2.5, 72, 2}, {3.5, 72, 4}, {0.5, 72, 1}};
    for (const auto& [value, dpi, px] : pt) {
        EXPECT_EQ(pt_to_px(value, dpi), px) << value << " pt at " << dpi;
    }
}

TEST(LabelRecords, PrintableAreaComesBackExactlyAndZeroHeightIsContinuous)
{
    EXPECT_EQ(LabelLayout{}.size_px(), (LabelSizePx{352, 136}));
    EXPECT_EQ((LabelLayout{.height_mm = std::nullopt}).size_px(), (LabelSizePx{352, std::nullopt}));
    EXPECT_EQ((LabelLayout{.height_mm = 0.0}).size_px(), (LabelSizePx{352, std::nullopt}));

    // A resolution of 0 counts as 203 dpi. The width becomes 352 × 25.4 / 203 = 44.043 mm, not a
    // rounded 44, and converts back to 352.
    const LabelLayout driver = LabelLayout::from_printable(352, 136, 0, {2.0, 0.5, 10, 10});
    EXPECT_EQ(driver.dpi, 203);
    EXPECT_NEAR(driver.width_mm, 44.043, 0.001);
    EXPECT_NEAR(*driver.height_mm, 17.017, 0.001);
    EXPECT_EQ(driver.size_px(), (LabelSizePx{352, 136}));
    EXPECT_EQ(driver.pad_x_mm, 2.0);
    EXPECT_EQ(driver.font_pt_min, 10);
    EXPECT_EQ(LabelLayout::from_printable(352, 0).size_px(), (LabelSizePx{352, std::nullopt}));
}

TEST(LabelRecords, SettingsReadEachValueOnItsOwn)
{
    const LabelPrinterSettings defaults = LabelPrinterSettings::from_config(nullptr);
    EXPECT_EQ(defaults, (LabelPrinterSettings{"", true, 44.0, std::nullopt, 1.5, 0.3, 8}));
    EXPECT_EQ(LabelPrinterSettings::from_config(json::object()), defaults);

    const auto read = [](const char* key, const json& value) {
        return LabelPrinterSettings::from_config(json{{key, value}});
    };
    for (const json& value : {json(nullptr), json(""), json(0), json("0"), json(-3), json("abc")}) {
        EXPECT_EQ(read("label_media_height_mm", value).height_mm, std::nullopt) << value;
    }
    EXPECT_EQ(read("label_media_height_mm", "17").height_mm, 17.0);

    // A numeric 0 counts as unset and gives the default, but the text "0" is parsed and kept.
    // Width has no lower bound here, hence -5.
    const std::pair<json, double> widths[] = {{0, 44.0}, {"", 44.0}, {"abc", 44.0}, {"0", 0.0}, {-5, -5.0}};
    for (const auto& [value, expected] : widths) {
        EXPECT_EQ(read("label_media_width_mm", value).width_mm, expected) << value;
    }
    const std::pair<json, double> pads[] = {{9, 6.0}, {-1, 0.0}, {"x", 1.5}, {nullptr, 1.5}, {" 2.5 ", 2.5},
                                            {"2,5", 1.5}};
    for (const auto& [value, expected] : pads) {
        EXPECT_EQ(read("label_pad_x_mm", value).pad_x_mm, expected) << value;
    }
    // A font size is a whole numeral, blanks around it allowed; a long setting is read without recursing once per
    // character (a pattern matcher overflowed the stack on it).
    const std::string padded_ten = std::string(1'000'000, ' ') + "10\t";
    // Numbers are truncated (9.9 gives 9) and then bounded to 6..14, while text that is not a
    // whole numeral gives 8. A numeral too long to hold also gives 8, not the upper bound.
    const std::pair<json, int> fonts[] = {{"10", 10}, {9.9, 9}, {"9.5", 8}, {20, 14}, {3, 6}, {" +12 ", 12},
        {"-3", 6}, {"+-3", 8}, {"1 2", 8}, {"", 8}, {padded_ten, 10}, {std::string(1'000'000, '9'), 8}};
    for (const auto& [value, expected] : fonts) {
        EXPECT_EQ(read("label_font_pt", value).font_pt, expected) << value.dump().substr(0, 40);
    }
    // A key that is present but null switches printing off, whereas a missing key leaves it on.
    // Text counts as true when not empty, even "false".
    const std::pair<json, bool> switches[] = {{nullptr, false}, {0, false}, {"false", true}};
    for (const auto& [value, expected] : switches) {
        EXPECT_EQ(read("label_printing_enabled", value).enabled, expected) << value;
    }
    EXPECT_EQ(read("label_printer_name", nullptr).printer_name, "");
    EXPECT_EQ(read("label_printer_name", 12).printer_name, "12");
}

TEST(LabelRecords, SettingsWriteBackWhatTheyRead)
{
    const LabelPrinterSettings roll{"Brother TD-2130N", false, 62.0, std::nullopt, 2.0, 1.0, 10};
    // A continuous roll is stored as height 0, which reads back as no height. The comparison is on
    // the dumped text, so the key order matters too.
    const auto stored = roll.to_config();
    EXPECT_EQ(stored.dump(),
              R"({"label_printer_name":"Brother TD-2130N","label_printing_enabled":false,"label_media_width_mm":62.0,)"
              R"("label_media_height_mm":0,"label_pad_x_mm":2.0,"label_margin_mm":1.0,"label_font_pt":10})");
    EXPECT_EQ(LabelPrinterSettings::from_config(json::parse(stored.dump())), roll);
    const LabelPrinterSettings fixed{"X", true, 44.0, 17.0, 1.5, 0.3, 8};
    EXPECT_EQ(LabelPrinterSettings::from_config(json::parse(fixed.to_config().dump())), fixed);
}

TEST(LabelRecords, OverridesAreBoundedAgain)
{
    // Fields set directly bypass the bounds of from_config, so overrides() has to apply them
    // itself. The one font size fills both the largest and the smallest size.
    LabelPrinterSettings direct;
    direct.font_pt = 20;
    direct.pad_x_mm = -2;
    direct.margin_mm = 9;
    EXPECT_EQ(direct.overrides(), (LayoutOverrides{0.0, 4.0, 14, 14}));
    EXPECT_EQ(LabelPrinterSettings{}.layout(), LabelLayout{});
}

} // namespace velmora::trevalix::label_records_test
