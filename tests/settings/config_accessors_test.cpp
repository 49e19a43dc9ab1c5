// The accessors of the settings file: conversions, bounds, the migration marker rule, and the grouped reads.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/config_fixture.h"
#include "settings/config_util.h"
#include "settings/config_values.h"

namespace velmora::settings {
namespace config_accessors_test {

using Json = nlohmann::ordered_json;
using testing::ConfigFileFixture;

// Same JSON kind, an integer read back as unsigned counting as an integer: 30.0 is written "30.0", 30 "30".
bool same_kind(const Json& a, const Json& b)
{
    return a.is_number_float() == b.is_number_float() && a.is_number_integer() == b.is_number_integer() &&
           a.is_null() == b.is_null() && a.is_string() == b.is_string() && a.is_boolean() == b.is_boolean();
}

class ConfigAccessors : public ConfigFileFixture {
protected:
    // A file holding the defaults overlaid by `members`.
    void put_settings(const Json& members) { put_bytes(config_file_text(overlay_on_defaults(members))); }
};

// ---- conversions -------------------------------------------------------------------------------------------

TEST(ConfigValues, IntegerConversion)
{
    const std::vector<std::pair<Json, long long>> accepted = {
        {7, 7}, {7.9, 7}, {-7.9, -7}, {"7", 7}, {" -3 ", -3}, {"+12", 12}, {true, 1}, {false, 0},
    };
    for (const auto& [value, expected] : accepted) {
        EXPECT_EQ(settings_int(value), expected) << value.dump();
    }
    for (const Json& value : {Json("7.5"), Json("abc"), Json(""), Json("1e3"), Json(nullptr), Json::array(),
                              Json::object()}) {
        EXPECT_THROW(settings_int(value), std::invalid_argument) << value.dump();
    }
}

TEST(ConfigValues, RealConversionAndTruth)
{
    const std::vector<std::pair<Json, double>> accepted = {
        {12.5, 12.5}, {-45, -45.0}, {"12.5", 12.5}, {" 3 ", 3.0}, {true, 1.0},
    };
    for (const auto& [value, expected] : accepted) {
        EXPECT_DOUBLE_EQ(settings_real(value), expected) << value.dump();
    }
    for (const Json& value : {Json("x"), Json(""), Json("nan"), Json(nullptr), Json::array()}) {
        EXPECT_THROW(settings_real(value), std::invalid_argument) << value.dump();
    }
    for (const Json& value : {Json(false), Json(nullptr), Json(0), Json(0.0), Json(""), Json::array(),
                              Json::object()}) {
        EXPECT_FALSE(settings_truth(value)) << value.dump();
    }
    for (const Json& value : {Json(true), Json(-1), Json(" "), Json("0"), Json({1})}) {
        EXPECT_TRUE(settings_truth(value)) << value.dump();
    }
}

// ---- counter number ----------------------------------------------------------------------------------------

TEST_F(ConfigAccessors, NumComptoirIsConvertedThenBounded)
{
    const std::vector<std::pair<Json, long long>> cases = {
        {150, 99}, {-3, 0}, {"7", 7}, {7.9, 7}, {" 12 ", 12}, {true, 1}, {99, 99}, {0, 0},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(store().update_num_comptoir(given), expected) << given.dump();
        const Json written = stored()["num_comptoir"];
        EXPECT_TRUE(written.is_number_integer()) << given.dump();
        EXPECT_EQ(written, expected) << given.dump();
    }
}

TEST_F(ConfigAccessors, NumComptoirThatIsNotANumberThrowsAndWritesNothing)
{
    for (const Json& given : {Json("abc"), Json("7.5"), Json(nullptr)}) {
        EXPECT_THROW(store().update_num_comptoir(given), std::invalid_argument) << given.dump();
        EXPECT_FALSE(bytes().has_value()) << given.dump();
    }
}

// ---- receipt printer ---------------------------------------------------------------------------------------

TEST_F(ConfigAccessors, PrinterSettingsConversions)
{
    struct Case {
        PrinterSettingsUpdate update;
        const char* key;
        Json expected;
    };
    const std::vector<Case> cases = {
        {{.ticket_left_offset_mm = Json(-45)}, "ticket_left_offset_mm", -30.0},
        {{.ticket_left_offset_mm = Json(45.5)}, "ticket_left_offset_mm", 30.0},
        {{.ticket_left_offset_mm = Json("12.5")}, "ticket_left_offset_mm", 12.5},
        {{.ticket_left_offset_mm = Json(3)}, "ticket_left_offset_mm", 3.0},
        {{.print_backend = "escpos_legacy"}, "print_backend", "escpos_legacy"},
        {{.print_backend = "gdi"}, "print_backend", "gdi"},
        {{.print_backend = "GDI"}, "print_backend", "gdi"},
        {{.print_backend = "pdf"}, "print_backend", "gdi"},
        {{.ticket_printing_enabled = Json(0)}, "ticket_printing_enabled", false},
        {{.ticket_printing_enabled = Json("oui")}, "ticket_printing_enabled", true},
        {{.ticket_printer_scale = 1.2}, "ticket_printer_scale", 1.2},
        {{.ticket_printer_scale = 9.0}, "ticket_printer_scale", 9.0},
        {{.ticket_printer_calibrated = true}, "ticket_printer_calibrated", true},
        {{.printer_name = ""}, "printer_name", ""},
        {{.printer_name = "TM-T20 (réseau)"}, "printer_name", "TM-T20 (réseau)"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(store().update_printer_settings(c.update));
        const Json written = stored()[c.key];
        EXPECT_EQ(written, c.expected) << c.key << " " << c.expected.dump();
        EXPECT_TRUE(same_kind(written, c.expected)) << c.key << " " << written.dump();
    }
}

TEST_F(ConfigAccessors, PrinterSettingsLeaveWhatIsNotGiven)
{
    put_settings({{"printer_name", "P"}, {"ticket_left_offset_mm", 4.0}, {"autre", "x"}});
    EXPECT_TRUE(store().update_printer_settings({.ticket_printing_enabled = Json(false)}));

    Settings expected = overlay_on_defaults({{"printer_name", "P"}, {"ticket_left_offset_mm", 4.0}, {"autre", "x"}});
    expected["ticket_printing_enabled"] = false;
    EXPECT_EQ(stored(), expected);
}

TEST_F(ConfigAccessors, PrinterSettingsWithBadOffsetThrowAndWriteNothing)
{
    put_settings({{"printer_name", "P"}});
    const auto before = bytes();
    EXPECT_THROW(static_cast<void>(
                     store().update_printer_settings({.printer_name = "Q", .ticket_left_offset_mm = Json("gauche")})),
                 std::invalid_argument);
    EXPECT_EQ(bytes(), before);
}

Json marker(const char* state)
{
    return {{"state", state}, {"num_pharma", 23}, {"num_comptoir", 1}, {"printer_name", "P"},
            {"previous_backend", "escpos"}};
}

TEST_F(ConfigAccessors, MigrationMarkerMovesToManualOnlyOnAHandChangeOfTheSetUp)
{
    struct Case {
        const char* name;
        Json marker;
        PrinterSettingsUpdate update;
        Json expected_state;
    };
    const std::vector<Case> cases = {
        {"scale only", marker("applied"), {.ticket_printer_scale = 1.2}, "applied"},
        {"calibration only", marker("applied"), {.ticket_printer_calibrated = true}, "applied"},
        {"offset only", marker("applied"), {.ticket_left_offset_mm = Json(5)}, "applied"},
        {"same name", marker("applied"), {.printer_name = "P"}, "applied"},
        {"other name", marker("applied"), {.printer_name = "Q"}, "manual"},
        {"name differing by case", marker("applied"), {.printer_name = "p"}, "manual"},
        {"same back-end", marker("applied"), {.print_backend = "escpos_legacy"}, "applied"},
        {"other back-end", marker("applied"), {.print_backend = "gdi"}, "manual"},
        {"unknown back-end", marker("applied"), {.print_backend = "pdf"}, "applied"},
        {"printing off", marker("applied"), {.ticket_printing_enabled = Json(0)}, "manual"},
        {"printing still on", marker("applied"), {.ticket_printing_enabled = Json(1)}, "applied"},
        {"retired marker", marker("retired"), {.printer_name = "Q", .print_backend = "gdi"}, "retired"},
        {"manual marker", marker("manual"), {.printer_name = "Q"}, "manual"},
    };
    for (const Case& c : cases) {
        put_settings({{"printer_name", "P"}, {"print_backend", "escpos_legacy"}, {"_wp_qr_compat_23_v1", c.marker}});

        EXPECT_TRUE(store().update_printer_settings(c.update)) << c.name;

        Json expected_marker = c.marker;
        expected_marker["state"] = c.expected_state;
        const Settings after = stored();
        EXPECT_EQ(after["_wp_qr_compat_23_v1"], expected_marker) << c.name;
        EXPECT_EQ(after["_wp_qr_compat_23_v1"].begin().key(), "state") << c.name << ": members keep their order";
    }
}

TEST_F(ConfigAccessors, MigrationMarkerRuleEdgeValues)
{
    // A marker that is not an object is left alone.
    put_settings({{"printer_name", "P"}, {"_wp_qr_compat_23_v1", "applied"}});
    EXPECT_TRUE(store().update_printer_settings({.printer_name = "Q"}));
    EXPECT_EQ(stored()["_wp_qr_compat_23_v1"], "applied");

    // A stored switch that is missing counts as true; one stored as null counts as false.
    put_settings({{"ticket_printing_enabled", nullptr}, {"_wp_qr_compat_23_v1", marker("applied")}});
    EXPECT_TRUE(store().update_printer_settings({.ticket_printing_enabled = Json(false)}));
    EXPECT_EQ(stored()["_wp_qr_compat_23_v1"]["state"], "applied");
}

TEST_F(ConfigAccessors, UpdatePrinterNameStoresAndAppliesTheMarkerRule)
{
    put_settings({{"printer_name", "P"}, {"_wp_qr_compat_23_v1", marker("applied")}});
    EXPECT_TRUE(store().update_printer_name("P"));
    EXPECT_EQ(stored()["_wp_qr_compat_23_v1"]["state"], "applied");

    EXPECT_TRUE(store().update_printer_name("Q"));
    EXPECT_EQ(stored()["printer_name"], "Q");
    EXPECT_EQ(stored()["_wp_qr_compat_23_v1"]["state"], "manual");
}

TEST_F(ConfigAccessors, PrinterConfigComesFromTheStoredSettings)
{
    put_settings({{"printer_name", "TM"}, {"print_backend", "gdi"}, {"ticket_printer_scale", 1.1},
                  {"ticket_left_offset_mm", -2.5}, {"ticket_printing_enabled", false}});
    const ticket_printer::PrinterConfig expected{
        .name = "TM", .backend = "gdi", .scale = 1.1, .left_offset_mm = -2.5, .enabled = false};
    EXPECT_EQ(store().load_printer_config(), expected);
}

// ---- branding and prevention check-up QR data --------------------------------------------------------------

TEST_F(ConfigAccessors, BrandingReadGivesNineEntriesInOrder)
{
    const Json defaults_read = store().load_ticket_branding();
    EXPECT_EQ(defaults_read, Json::parse(R"({"ticket_pharmacy_name": "", "ticket_pharmacy_address": "",
        "ticket_pharmacy_phone": "", "ticket_footer_message": "", "ticket_qr_code_url": "",
        "ticket_qr_code_enabled": false, "ticket_eligibility_header": "", "ticket_eligibility_footer": "",
        "ticket_eligibility_texts": {}})"));

    const std::vector<std::pair<Json, Json>> texts = {
        {nullptr, Json::object()}, {"", Json::object()}, {Json::array(), Json::object()},
        {{{"vaccin", {{"self", "a"}}}}, {{"vaccin", {{"self", "a"}}}}},
    };
    for (const auto& [stored_texts, expected] : texts) {
        put_settings({{"ticket_eligibility_texts", stored_texts}, {"ticket_qr_code_enabled", "x"},
                      {"ticket_pharmacy_name", 12}});
        const Json b = store().load_ticket_branding();
        EXPECT_EQ(b["ticket_eligibility_texts"], expected) << stored_texts.dump();
        EXPECT_EQ(b["ticket_qr_code_enabled"], true);
        EXPECT_EQ(b["ticket_pharmacy_name"], 12) << "values are returned as stored";
    }
}

TEST_F(ConfigAccessors, BrandingUpdateTrimsEachText)
{
    EXPECT_TRUE(store().update_ticket_branding({.name = "  Pharmacie du Port \t",
                                                .address = "\xC2\xA0"
                                                           "1 rue Haute\n",
                                                .phone = "",
                                                .footer = " Merci "}));
    const Settings s = stored();
    EXPECT_EQ(s["ticket_pharmacy_name"], "Pharmacie du Port");
    EXPECT_EQ(s["ticket_pharmacy_address"], "1 rue Haute");
    EXPECT_EQ(s["ticket_pharmacy_phone"], "");
    EXPECT_EQ(s["ticket_footer_message"], "Merci");
}

TEST_F(ConfigAccessors, BilanQrSyncStoresItsFourKeysInOrder)
{
    put_settings({{"ticket_qr_code_calendrier", {{"2024-05-02", "https://b"}}}});

    store().save_bilan_qr_sync("  https://q.example/x \n", 1, "1700000000.5");

    Settings s = stored();
    EXPECT_EQ(s["ticket_qr_code_url"], "https://q.example/x");
    EXPECT_EQ(s["ticket_qr_code_enabled"], true);
    EXPECT_EQ(s["client_settings_last_ok"], 1700000000.5);
    EXPECT_EQ(s["ticket_qr_code_calendrier"], Json({{"2024-05-02", "https://b"}})) << "kept when not given";
    std::vector<std::string> tail;
    for (const auto& [key, value] : s.items()) {
        if (!default_config().contains(key)) {
            tail.push_back(key);
        }
    }
    EXPECT_EQ(tail, (std::vector<std::string>{"ticket_qr_code_calendrier", "ticket_qr_code_url",
                                              "ticket_qr_code_enabled", "client_settings_last_ok"}));

    store().save_bilan_qr_sync(std::nullopt, 0, 12, Json{{"2024-06-01", "https://c"}});
    s = stored();
    EXPECT_EQ(s["ticket_qr_code_url"], "");
    EXPECT_EQ(s["ticket_qr_code_enabled"], false);
    EXPECT_TRUE(s["client_settings_last_ok"].is_number_float());
    EXPECT_EQ(s["ticket_qr_code_calendrier"], Json({{"2024-06-01", "https://c"}}));
    EXPECT_EQ(store().load_bilan_qr_calendrier(), Json({{"2024-06-01", "https://c"}}));
}

TEST_F(ConfigAccessors, BilanQrSyncAcceptsPairsAndRefusesOtherCalendars)
{
    store().save_bilan_qr_sync("u", true, 1.0, Json::array({Json::array({"2024-01-02", "https://a"})}));
    EXPECT_EQ(stored()["ticket_qr_code_calendrier"], Json({{"2024-01-02", "https://a"}}));

    const auto before = bytes();
    for (const Json& bad : {Json("2024"), Json(nullptr), Json(3), Json::array({Json::array({"a"})})}) {
        EXPECT_THROW(store().save_bilan_qr_sync("v", true, 2.0, bad), std::invalid_argument) << bad.dump();
    }
    EXPECT_THROW(store().save_bilan_qr_sync("v", true, "hier"), std::invalid_argument);
    EXPECT_EQ(bytes(), before);
}

TEST_F(ConfigAccessors, CalendarReadGivesAnEmptyMapForAnythingButAnObject)
{
    EXPECT_EQ(store().load_bilan_qr_calendrier(), Json::object());
    for (const Json& value : {Json(nullptr), Json::array({1}), Json("x")}) {
        put_settings({{"ticket_qr_code_calendrier", value}});
        EXPECT_EQ(store().load_bilan_qr_calendrier(), Json::object()) << value.dump();
    }
}

TEST_F(ConfigAccessors, LastPollTimeFallsBackToZero)
{
    EXPECT_EQ(store().load_client_settings_last_ok(), 0.0);
    const std::vector<std::pair<Json, double>> cases = {
        {nullptr, 0.0}, {false, 0.0}, {0, 0.0}, {"", 0.0}, {"abc", 0.0}, {Json::array(), 0.0},
        {Json::array({1}), 0.0}, {"12.5", 12.5}, {1700000000.25, 1700000000.25}, {42, 42.0},
    };
    for (const auto& [value, expected] : cases) {
        put_settings({{"client_settings_last_ok", value}});
        EXPECT_EQ(store().load_client_settings_last_ok(), expected) << value.dump();
    }
}

// ---- positions ---------------------------------------------------------------------------------------------

TEST_F(ConfigAccessors, TicketWindowPositionRead)
{
    EXPECT_EQ(store().load_ticket_window_position(), std::nullopt);

    struct Case {
        Json x;
        Json y;
        std::optional<WindowPosition> expected;
    };
    const std::vector<Case> cases = {
        {12, nullptr, std::nullopt},
        {nullptr, 5, std::nullopt},
        {12.7, "40", WindowPosition{12, 40}},
        {-5, 0, WindowPosition{-5, 0}},
    };
    for (const Case& c : cases) {
        put_settings({{"ticket_window_x", c.x}, {"ticket_window_y", c.y}});
        EXPECT_EQ(store().load_ticket_window_position(), c.expected) << c.x.dump() << "," << c.y.dump();
    }
    put_settings({{"ticket_window_x", "gauche"}, {"ticket_window_y", 3}});
    EXPECT_THROW(store().load_ticket_window_position(), std::invalid_argument);

    store().save_ticket_window_position(100, 200);
    EXPECT_EQ(store().load_ticket_window_position(), (WindowPosition{100, 200}));
}

TEST_F(ConfigAccessors, EachEdgeHandleKeepsItsOwnKey)
{
    const std::vector<std::pair<EdgeHandle, const char*>> handles = {
        {EdgeHandle::Ovela, "ovela_handle_y"},
        {EdgeHandle::Entretien, "entretien_handle_y"},
        {EdgeHandle::Conseil, "conseil_handle_y"},
        {EdgeHandle::Posologie, "posologie_handle_y"},
    };
    long long y = 10;
    for (const auto& [handle, key] : handles) {
        EXPECT_EQ(store().load_handle_y(handle), std::nullopt) << key;
        store().save_handle_y(handle, Json(std::to_string(y) + " "));
        EXPECT_EQ(stored()[key], y) << key;
        EXPECT_EQ(store().load_handle_y(handle), y) << key;
        y += 10;
    }
    EXPECT_EQ(store().load_ovela_handle_y(), 10);
    EXPECT_EQ(store().load_entretien_handle_y(), 20);
    EXPECT_EQ(store().load_conseil_handle_y(), 30);
    EXPECT_EQ(store().load_posologie_handle_y(), 40);

    store().save_entretien_handle_y(512.9);
    EXPECT_EQ(stored()["entretien_handle_y"], 512);
}

TEST_F(ConfigAccessors, EdgeHandleConversions)
{
    const auto before = bytes();
    EXPECT_THROW(store().save_ovela_handle_y("haut"), std::invalid_argument);
    EXPECT_EQ(bytes(), before);

    const std::vector<std::pair<Json, std::optional<long long>>> reads = {
        {nullptr, std::nullopt}, {3.9, 3}, {"77", 77}, {false, 0},
    };
    for (const auto& [value, expected] : reads) {
        put_settings({{"conseil_handle_y", value}});
        EXPECT_EQ(store().load_conseil_handle_y(), expected) << value.dump();
    }
    put_settings({{"posologie_handle_y", "bas"}});
    EXPECT_THROW(store().load_posologie_handle_y(), std::invalid_argument);
}

// ---- label printer -----------------------------------------------------------------------------------------

TEST_F(ConfigAccessors, LabelSettingsReadDefaultsAndStoredValues)
{
    EXPECT_EQ(store().load_label_printer_settings(), Json::parse(R"({"label_printer_name": "",
        "label_printing_enabled": true, "label_media_width_mm": 56.0, "label_media_height_mm": null,
        "label_pad_x_mm": 1.5, "label_margin_mm": 0.3, "label_font_pt": 8})"));

    put_settings({{"label_media_width_mm", 100}, {"label_printing_enabled", 0}, {"label_font_pt", "9"}});
    const Json s = store().load_label_printer_settings();
    EXPECT_EQ(s["label_media_width_mm"], 100) << "no bounds on reading";
    EXPECT_EQ(s["label_printing_enabled"], false);
    EXPECT_EQ(s["label_font_pt"], "9");
}

TEST_F(ConfigAccessors, LabelSettingsUpdateConversionsAndBounds)
{
    put_settings({{"label_media_height_mm", 50.0}});
    struct Case {
        LabelPrinterUpdate update;
        const char* key;
        Json expected;
    };
    const std::vector<Case> cases = {
        {{.width_mm = Json(80)}, "label_media_width_mm", 63.0},
        {{.width_mm = Json("10")}, "label_media_width_mm", 19.0},
        {{.width_mm = Json(40)}, "label_media_width_mm", 40.0},
        {{.pad_x_mm = Json(-1)}, "label_pad_x_mm", 0.0},
        {{.margin_mm = Json(5)}, "label_margin_mm", 4.0},
        {{.font_pt = Json(20)}, "label_font_pt", 14},
        {{.font_pt = Json(5.9)}, "label_font_pt", 6},
        {{.font_pt = Json("10")}, "label_font_pt", 10},
        {{.printer_name = Json(5)}, "label_printer_name", "5"},
        {{.printer_name = Json("Brother QL")}, "label_printer_name", "Brother QL"},
        {{.enabled = Json(0)}, "label_printing_enabled", false},
        {{.font_pt = Json(8)}, "label_media_height_mm", 50.0}, // height left out: kept
        {{.height_mm = Json(250)}, "label_media_height_mm", 200.0},
        {{.height_mm = Json("5")}, "label_media_height_mm", 10.0},
        {{.height_mm = Json(0)}, "label_media_height_mm", nullptr},
        {{.height_mm = Json(30)}, "label_media_height_mm", 30.0},
        {{.height_mm = Json("")}, "label_media_height_mm", nullptr},
        {{.height_mm = Json(40.0)}, "label_media_height_mm", 40.0},
        {{.height_mm = Json(nullptr)}, "label_media_height_mm", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(store().update_label_printer_settings(c.update));
        const Json written = stored()[c.key];
        EXPECT_EQ(written, c.expected) << c.key << " " << c.expected.dump();
        EXPECT_TRUE(same_kind(written, c.expected)) << c.key << " " << written.dump();
    }
}

TEST_F(ConfigAccessors, LabelSettingsUpdateAppendsNewKeysInOrderAndRefusesBadValues)
{
    EXPECT_TRUE(store().update_label_printer_settings({.printer_name = Json("L"), .enabled = Json(true), .width_mm = Json(62),
                                           .height_mm = Json(29), .pad_x_mm = Json(1), .margin_mm = Json(0.5),
                                           .font_pt = Json(9)}));
    const std::string text = *bytes();
    EXPECT_NE(text.find("  \"wpharma_dir\": \"\",\r\n  \"label_pad_x_mm\": 1.0,\r\n  \"label_margin_mm\": 0.5,\r\n"
                        "  \"label_font_pt\": 9\r\n}"),
              std::string::npos)
        << text;

    const auto before = bytes();
    for (const LabelPrinterUpdate& bad : {LabelPrinterUpdate{.printer_name = Json("M"), .width_mm = Json("large")},
                                          LabelPrinterUpdate{.height_mm = Json("haut")},
                                          LabelPrinterUpdate{.font_pt = Json("9.5")}}) {
        EXPECT_THROW(static_cast<void>(store().update_label_printer_settings(bad)), std::invalid_argument);
    }
    EXPECT_EQ(bytes(), before);
}

} // namespace
} // namespace velmora::settings
