#include <stdexcept>

#include <gtest/gtest.h>

#include "app/station_start.h"

namespace station_start_test {

using velmora::app::ProbedValues;
using velmora::app::StationProbes;

nlohmann::ordered_json settings_with(const nlohmann::ordered_json& extra)
{
    nlohmann::ordered_json cfg = {{"pharmacy_id", "PH-1"}, {"num_pharma", "123456"}};
    for (const auto& [key, value] : extra.items()) {
        cfg[key] = value;
    }
    return cfg;
}

struct StationCase {
    const char* name;
    nlohmann::ordered_json extra;
    int num_comptoir;
    std::string backend;
    double left_offset;
    bool printing_enabled;
    long long purge_ttl;
};

TEST(StationStart, ReadsEachStationValueWithItsDefault)
{
    const StationCase cases[] = {
        {"no counter number", nlohmann::ordered_json::object(), 9, "escpos", 0.0, true, 300},
        {"stored counter", {{"num_comptoir", 4}}, 4, "escpos", 0.0, true, 300},
        // The counter number is read as the updater reads it (settings::counter_number_of).
        {"counter as digits", {{"num_comptoir", " 5 "}}, 5, "escpos", 0.0, true, 300},
        {"counter below the range", {{"num_comptoir", -1}}, 9, "escpos", 0.0, true, 300},
        {"counter a real", {{"num_comptoir", 3.5}}, 9, "escpos", 0.0, true, 300},
        {"counter true", {{"num_comptoir", true}}, 9, "escpos", 0.0, true, 300},
        {"counter as a real text", {{"num_comptoir", "5.0"}}, 9, "escpos", 0.0, true, 300},
        {"upper-case back-end", {{"print_backend", "GDI"}}, 9, "gdi", 0.0, true, 300},
        {"empty back-end", {{"print_backend", ""}}, 9, "escpos", 0.0, true, 300},
        {"offset as text", {{"ticket_left_offset_mm", "1.5"}}, 9, "escpos", 1.5, true, 300},
        {"offset not a number", {{"ticket_left_offset_mm", "left"}}, 9, "escpos", 0.0, true, 300},
        {"printing 0", {{"ticket_printing_enabled", 0}}, 9, "escpos", 0.0, false, 300},
        {"time-out as text", {{"same_basket_purge_ttl", "120"}}, 9, "escpos", 0.0, true, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = velmora::app::station_start_from_config(settings_with(c.extra), ProbedValues{},
                                                                   nlohmann::json::object(), true);
        EXPECT_EQ(start.num_comptoir, c.num_comptoir);
        EXPECT_EQ(start.printer.print_backend, c.backend);
        EXPECT_DOUBLE_EQ(start.printer.ticket_left_offset_mm, c.left_offset);
        EXPECT_EQ(start.printer.ticket_printing_enabled, c.printing_enabled);
        EXPECT_EQ(start.same_basket_purge_ttl, c.purge_ttl);
        EXPECT_EQ(start.identity.pharmacy_id, "PH-1");
        EXPECT_EQ(start.identity.num_pharma, "123456");
    }
}

TEST(StationStart, PrinterDefaultsWhenTheSettingsNameNone)
{
    const auto start = velmora::app::station_start_from_config(settings_with({}), ProbedValues{},
                                                               nlohmann::json::object(), false);
    EXPECT_EQ(start.printer.printer_name, "EPSON TM-J7700 Receipt");
    EXPECT_DOUBLE_EQ(start.printer.ticket_printer_scale, 1.0);
    EXPECT_FALSE(start.ticket_printer_calibrated);
    EXPECT_FALSE(start.printer.can_print);
}

TEST(StationStart, TheIdentitySentIsTheOneTheUpdaterReads)
{
    // A number kept as digits, trimmed, its leading zero kept; a number stored as a number keeps its digits.
    auto start = velmora::app::station_start_from_config({{"num_pharma", " 007 "}, {"pharmacy_id", " PH-1\u200B"}},
                                                         ProbedValues {}, nlohmann::json::object(), true);
    EXPECT_EQ(start.identity.num_pharma, "007");
    EXPECT_EQ(start.identity.pharmacy_id, "PH-1");
    start = velmora::app::station_start_from_config({{"num_pharma", 654321}, {"pharmacy_id", "X"}}, ProbedValues {},
                                                    nlohmann::json::object(), true);
    EXPECT_EQ(start.identity.num_pharma, "654321");
}

TEST(StationProbe, TheFourValuesComeTogetherOrFallBackTogether)
{
    const nlohmann::ordered_json cfg = settings_with({{"wpharma_dir", "D:\\WPHARMA"}});
    StationProbes probes{
        .wpharma_version = [](const std::string& dir) { return dir == "D:\\WPHARMA" ? "7.20" : "?"; },
        .installed_velmora_version = [] { return std::string("3.1.0"); },
        .hostname = [] { return std::string("COMPTOIR-2"); },
    };
    EXPECT_EQ(velmora::app::probe_station(cfg, probes),
              (ProbedValues{.wpharma_dir = "D:\\WPHARMA", .lgo_version = "7.20", .velmora_version = "3.1.0",
                            .hostname = "COMPTOIR-2"}));

    // The installed version cannot be read: the host name, readable, falls back with the others.
    probes.installed_velmora_version = []() -> std::string { throw std::runtime_error("no registry"); };
    EXPECT_EQ(velmora::app::probe_station(cfg, probes), ProbedValues{});
    EXPECT_EQ(ProbedValues{}.lgo_version, "unknown");
}

} // namespace station_start_test
