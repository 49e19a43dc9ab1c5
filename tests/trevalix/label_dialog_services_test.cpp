#include "trevalix/label_dialog_services.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::label_dialog_services_test {

using nlohmann::json;

TEST(LabelDialogServices, TheOnlyRecognisedLabelPrinterIsPreselectedWhenNoneIsSaved)
{
    const json empty{{"printer_name", ""}, {"font_pt", 8}};
    EXPECT_EQ(dialog_settings(empty, {"Brother TD-2130N"})["printer_name"], "Brother TD-2130N");
    EXPECT_EQ(dialog_settings(json::object(), {"Brother TD-2130N"})["printer_name"], "Brother TD-2130N");
    EXPECT_EQ(dialog_settings(empty, {"Brother TD-2130N", "Brother TD-2125N"}), empty);
    EXPECT_EQ(dialog_settings({{"printer_name", "EPSON"}}, {"Brother TD-2130N"})["printer_name"], "EPSON");
}

TEST(LabelDialogServices, TestPrintCountsItsOutcomeAndLogsHowLongItBlocked)
{
    const velmora::testing::LogCapture log(TREVALIX_LOGGER);
    core::ManualClock clock;
    std::vector<std::string> events;
    const EventCounter on_event = [&](const std::string& name) { events.push_back(name); };

    EXPECT_EQ(run_test_print({}, {{"printer_name", "TD"}}, "P", clock, on_event),
              (TestOutcome{false, "test indisponible"}));
    EXPECT_TRUE(events.empty());

    json printed;
    const PrintTestFn print = [&](const json& values) {
        printed = values;
        clock.advance(2.5);
    };
    EXPECT_EQ(run_test_print(print, {{"printer_name", "TD"}, {"pharmacie", "ancienne"}}, "Pharmacie du Centre",
                             clock, on_event),
              (TestOutcome{true, ""}));
    EXPECT_EQ(printed, json({{"printer_name", "TD"}, {"pharmacie", "Pharmacie du Centre"}}));

    const std::string long_error(300, 'e');
    const PrintTestFn failing = [&](const json&) {
        clock.advance(0.25);
        throw std::runtime_error("é" + long_error);
    };
    EXPECT_EQ(run_test_print(failing, {{"printer_name", "TD"}}, "", clock, on_event),
              (TestOutcome{false, "é" + long_error.substr(0, 119)}));
    EXPECT_EQ(events, (std::vector<std::string>{"poso_test", "poso_test_failed"}));
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[POSOLOGIE] étiquette de test envoyée en 2.50 s"});
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[POSOLOGIE] étiquette de test en échec après 0.25 s : runtimeerror"});
}

TEST(LabelDialogServices, OnlyStoredValuesAreLoggedAsSavedARefusedOrFailingSaverWarnsWithItsCause)
{
    const velmora::testing::LogCapture log(TREVALIX_LOGGER);
    json stored;
    const json values{{"printer_name", "TD"}, {"pad_x_mm", 1.5}, {"margin_mm", 2.0}, {"font_pt", 9}};
    const LabelSaveOutcome saved = save_label_values(
        [&](const json& given) {
            stored = given;
            return std::error_code();
        },
        values);
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(saved.cause, "");
    EXPECT_EQ(stored, values);
    // The settings file refused the write: the saver answers why without throwing.
    const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
    const LabelSaveOutcome refused = save_label_values([&](const json&) { return full; }, values);
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.cause, "fichier des réglages non écrit (Plus de place sur le disque)");
    const LabelSaveOutcome failing = save_label_values(
        [](const json&) -> std::error_code { throw std::invalid_argument("pad_x_mm n'est pas un nombre"); }, values);
    EXPECT_FALSE(failing.saved);
    EXPECT_EQ(failing.cause, "un réglage n'a pas pu être converti");
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{
                  "[POSOLOGIE] réglages étiquette enregistrés (retrait 1.5 mm, marge 2.0 mm, 9 pt)"});
    EXPECT_EQ(
        log.messages(spdlog::level::warn),
        (std::vector<std::string> {"[POSOLOGIE] réglages imprimante non enregistrés : fichier des réglages non écrit (Plus "
                                   "de place sur le disque)",
                                   "[POSOLOGIE] réglages imprimante non enregistrés : pad_x_mm n'est pas un nombre"}));
}

} // namespace velmora::trevalix::label_dialog_services_test
