// The loading of the settings at start: the first-run path through the wizard (its answers merged and written)
// or around it, the receipt-printer detection while no printer is named, the follow-up of RarAzuvuv's folder,
// and the migration as the last step.

#include "settings/load_config.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/error_text.h"
#include "core/files.h"
#include "settings/config_util.h"
#include "support/log_capture.h"

namespace velmora::settings {
namespace load_config_test {

namespace fs = std::filesystem;

// A settings file in a temporary folder, and steps that record their calls.
class LoadConfigTest : public ::testing::Test {
protected:
    LoadConfigTest() : store(fs::path(dir.path().toStdString()) / "Velmora" / "config.json", [this](const std::string& l) {
        error_lines.push_back(l);
    })
    {
        steps.first_run_setup = [this]() -> std::optional<FirstRunResult> {
            ++wizard_runs;
            return wizard_answer;
        };
        steps.detect_receipt_printer = [this] {
            ++detections;
            return detected;
        };
        steps.discover_wpharma_dir = [this](const std::optional<std::string>& cached) {
            discovery_cached.push_back(cached);
            if (discovery_throws) {
                throw std::runtime_error("lgo_probe unavailable");
            }
            return discovered;
        };
        steps.apply_targeted_qr_patch = [this](Settings& cfg) {
            migration_saw = cfg;
            return false;
        };
    }

    void write_file(const std::string& text)
    {
        fs::create_directories(store.dir());
        std::ofstream(store.path(), std::ios::binary) << text;
    }

    std::string file_bytes() const { return core::read_file_bytes(store.path()).value_or("<missing>"); }

    QTemporaryDir dir;
    std::vector<std::string> error_lines;
    ConfigStore store;
    LoadConfigSteps steps;

    std::optional<FirstRunResult> wizard_answer = FirstRunResult{.accepted = true,
                                                                 .pharmacy_id = "pharma_x",
                                                                 .num_pharma = "0012345",
                                                                 .num_comptoir = 4,
                                                                 .ticket_printing_enabled = true,
                                                                 .printer_name = "P",
                                                                 .ticket_printer_scale = 1.1,
                                                                 .ticket_printer_calibrated = true,
                                                                 .print_backend = "gdi"};
    int wizard_runs = 0;
    std::optional<std::string> detected;
    int detections = 0;
    std::optional<std::string> discovered;
    bool discovery_throws = false;
    std::vector<std::optional<std::string>> discovery_cached;
    std::optional<Settings> migration_saw;
};

const std::string SET_UP = R"({"pharmacy_id": "pharma_x", "num_pharma": "123", "printer_name": "Caisse", "wpharma_dir": "C:\\WPHARMA"})";

TEST_F(LoadConfigTest, NewWorkstationRunsTheWizardAndWritesEveryKeyWithItsAnswers)
{
    const auto cfg = load_config(store, steps);
    ASSERT_TRUE(cfg.has_value());
    EXPECT_EQ(wizard_runs, 1);
    EXPECT_EQ(detections, 0) << "P is neither empty nor the built-in default";

    const auto file = read_config_file(store.path());
    EXPECT_EQ(file, *cfg);
    ASSERT_EQ(file.size(), default_config().size());
    auto expected = default_config();
    expected["pharmacy_id"] = "pharma_x";
    expected["num_pharma"] = "0012345";
    expected["num_comptoir"] = 4;
    expected["printer_name"] = "P";
    expected["ticket_printer_scale"] = 1.1;
    expected["ticket_printer_calibrated"] = true;
    expected["print_backend"] = "gdi";
    EXPECT_EQ(file, expected);
    EXPECT_EQ(file_bytes(), config_file_text(expected)) << "the whole map, in the defaults' order";
    ASSERT_TRUE(migration_saw.has_value());
    EXPECT_EQ(*migration_saw, expected) << "the migration runs last, on the merged settings";
    EXPECT_EQ(discovery_cached, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(LoadConfigTest, WizardAnswersMergeByTheirOwnRules)
{
    struct Case {
        std::string name;
        std::string file; // before the start ("" = no file)
        FirstRunResult answer;
        std::optional<std::string> detected;
        std::string printer_name;
        bool printing;
        bool calibrated;
        int detections;
    };
    FirstRunResult off{.accepted = true, .pharmacy_id = "a", .num_pharma = "1", .ticket_printing_enabled = false,
                       .printer_name = "", .ticket_printer_calibrated = false};
    FirstRunResult on_without_name{.accepted = true, .pharmacy_id = "a", .num_pharma = "1",
                                   .ticket_printing_enabled = true, .printer_name = "",
                                   .ticket_printer_calibrated = false};
    const std::vector<Case> cases = {
        {"printing off: empty name, no search", "", off, "Found", "", false, false, 0},
        {"printing on, no name: default kept, then found", "", on_without_name, "Found", "Found", true, false, 1},
        {"printing on, no name, nothing found", "", on_without_name, std::nullopt,
         std::string(DEFAULT_PRINTER_NAME), true, false, 1},
        {"calibrated false keeps the stored flag", R"({"ticket_printer_calibrated": true, "printer_name": "Q"})",
         on_without_name, std::nullopt, "Q", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(store.path());
        fs::remove(last_good_copy_path(store.path())); // each case is a workstation of its own
        if (!c.file.empty()) {
            write_file(c.file);
        }
        wizard_answer = c.answer;
        detected = c.detected;
        detections = 0;
        const auto cfg = load_config(store, steps);
        ASSERT_TRUE(cfg.has_value());
        const auto file = read_config_file(store.path());
        EXPECT_EQ(file["printer_name"], c.printer_name);
        EXPECT_EQ(file["ticket_printing_enabled"], c.printing);
        EXPECT_EQ(file["ticket_printer_calibrated"], c.calibrated);
        EXPECT_EQ(file, *cfg);
        EXPECT_EQ(detections, c.detections);
    }
}

TEST_F(LoadConfigTest, WizardOpensOnlyWithoutAFullIdentity)
{
    struct Case {
        std::string file;
        bool wizard;
    };
    const std::vector<Case> cases = {
        {"", true},
        {R"({"num_pharma": "123"})", true},
        {R"({"pharmacy_id": "p", "num_pharma": 0})", true},
        {R"({"pharmacy_id": null, "num_pharma": "123"})", true},
        {"\xEF\xBB\xBF" + SET_UP, true}, // unreadable file: the defaults
        // The identity is a text that is not blank, or a whole number above zero for the pharmacy number.
        {R"({"pharmacy_id": " ", "num_pharma": "123"})", true},
        {R"({"pharmacy_id": "p", "num_pharma": "  "})", true},
        {R"({"pharmacy_id": "p", "num_pharma": "\u3000\t"})", true},
        {R"({"pharmacy_id": "p", "num_pharma": true})", true},
        {R"({"pharmacy_id": "p", "num_pharma": {"x": [1]}})", true},
        {R"({"pharmacy_id": "p", "num_pharma": -3})", true},
        {R"({"pharmacy_id": "p", "num_pharma": 12.5})", true},
        {R"({"pharmacy_id": 42, "num_pharma": "123"})", true},
        {R"({"pharmacy_id": ["p"], "num_pharma": "123"})", true},
        {R"({"pharmacy_id": "p", "num_pharma": 750012345})", false},
        {R"({"pharmacy_id": " p ", "num_pharma": " 123 "})", false},
        {SET_UP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove(store.path());
        fs::remove(last_good_copy_path(store.path())); // each case is a workstation of its own
        if (!c.file.empty()) {
            write_file(c.file);
        }
        wizard_runs = 0;
        ASSERT_TRUE(load_config(store, steps).has_value());
        EXPECT_EQ(wizard_runs, c.wizard ? 1 : 0);
    }
}

TEST_F(LoadConfigTest, ClosedWizardWritesNothingAndRunsNoLaterStep)
{
    wizard_answer = std::nullopt;
    write_file(R"({"num_pharma": "123"})");
    EXPECT_EQ(load_config(store, steps), std::nullopt);
    EXPECT_EQ(file_bytes(), R"({"num_pharma": "123"})");
    EXPECT_EQ(detections, 0);
    EXPECT_TRUE(discovery_cached.empty());
    EXPECT_FALSE(migration_saw.has_value());
}

TEST_F(LoadConfigTest, SetUpWorkstationSkipsTheWizardAndWritesOnlyWhatChanged)
{
    write_file(SET_UP);
    const auto cfg = load_config(store, steps);
    ASSERT_TRUE(cfg.has_value());
    EXPECT_EQ(wizard_runs, 0);
    EXPECT_EQ(detections, 0);
    EXPECT_EQ((*cfg)["num_comptoir"], 9);
    EXPECT_EQ(file_bytes(), SET_UP) << "nothing changed, nothing written";
    EXPECT_EQ(discovery_cached, (std::vector<std::optional<std::string>>{"C:\\WPHARMA"}));
}

TEST_F(LoadConfigTest, DefaultPrinterNameIsSearchedAtEveryStartUntilFound)
{
    const std::string file = R"({"pharmacy_id": "p", "num_pharma": "1", "printer_name": "EPSON TM-J7700 Receipt"})";
    write_file(file);
    ASSERT_TRUE(load_config(store, steps).has_value());
    EXPECT_EQ(detections, 1);
    EXPECT_EQ(file_bytes(), file) << "nothing found: unchanged";

    detected = "";
    ASSERT_TRUE(load_config(store, steps).has_value());
    EXPECT_EQ(detections, 2);
    EXPECT_EQ(file_bytes(), file) << "an empty name counts as nothing";

    detected = "\\\\CAISSE-PC\\Ticket";
    const auto cfg = load_config(store, steps);
    EXPECT_EQ(detections, 3);
    EXPECT_EQ((*cfg)["printer_name"], "\\\\CAISSE-PC\\Ticket");
    EXPECT_EQ(read_config_file(store.path())["printer_name"], "\\\\CAISSE-PC\\Ticket");

    ASSERT_TRUE(load_config(store, steps).has_value());
    EXPECT_EQ(detections, 3) << "a named printer is not searched again";
}

TEST_F(LoadConfigTest, WizardAnswersAFullDiskRefusesAreSaidToThePharmacistAndUsedForThisRun)
{
    core::AtomicWriteSteps full = core::system_write_steps();
    full.write_synced = [](const fs::path&, std::string_view, core::NativeFile&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    ConfigStore full_store(store.path(), [](const std::string&) {}, full);
    int told = 0;
    steps.first_run_not_saved = [&told] { ++told; };
    const auto cfg = load_config(full_store, steps);
    ASSERT_TRUE(cfg.has_value());
    EXPECT_EQ(told, 1);
    EXPECT_EQ((*cfg)["pharmacy_id"], wizard_answer->pharmacy_id);
    EXPECT_FALSE(fs::exists(store.path()));

    ASSERT_TRUE(load_config(store, steps).has_value());
    EXPECT_EQ(told, 1) << "a saved answer is not told";
}

TEST_F(LoadConfigTest, APrinterFoundOnAFullDiskIsLoggedAsNotSavedWithItsCause)
{
    const std::string file = R"({"pharmacy_id": "p", "num_pharma": "1", "printer_name": "EPSON TM-J7700 Receipt"})";
    write_file(file);
    core::AtomicWriteSteps full = core::system_write_steps();
    full.write_synced = [](const fs::path&, std::string_view, core::NativeFile&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    ConfigStore full_store(
        store.path(), [this](const std::string& line) { error_lines.push_back(line); }, full);
    detected = "Star TSP143";
    velmora::testing::LogCapture log;

    ASSERT_TRUE(load_config(full_store, steps).has_value());
    EXPECT_EQ(file_bytes(), file);
    EXPECT_EQ(log.messages(spdlog::level::err),
              std::vector<std::string> {"[CONFIG] Réglages non enregistrés dans config.json : "
                                        + core::error_text(std::make_error_code(std::errc::no_space_on_device))});
    EXPECT_EQ(error_lines.size(), 1U);
}

TEST_F(LoadConfigTest, RarAzuvuvFolderFollowsDiscoveryAndSurvivesItsFailures)
{
    write_file(SET_UP);

    discovered = "D:\\WPHARMA";
    auto cfg = load_config(store, steps);
    EXPECT_EQ((*cfg)["wpharma_dir"], "D:\\WPHARMA");
    EXPECT_EQ(read_config_file(store.path())["wpharma_dir"], "D:\\WPHARMA");

    for (const auto& found : {std::optional<std::string>(), std::optional<std::string>("")}) {
        discovered = found;
        cfg = load_config(store, steps);
        EXPECT_EQ((*cfg)["wpharma_dir"], "D:\\WPHARMA") << "nothing found: the stored folder stays";
    }

    discovery_throws = true;
    cfg = load_config(store, steps);
    ASSERT_TRUE(cfg.has_value());
    EXPECT_EQ((*cfg)["wpharma_dir"], "D:\\WPHARMA");
    EXPECT_EQ(discovery_cached.back(), "D:\\WPHARMA");
}

TEST_F(LoadConfigTest, DataFolderThatCannotBeCreatedReachesTheCallerOnlyBeforeDiscovery)
{
    // The data folder's place is taken by a file.
    const fs::path blocker = fs::path(dir.path().toStdString()) / "blocked";
    std::ofstream(blocker) << "x";
    ConfigStore blocked_store(blocker / "Velmora" / "config.json", [](const std::string&) {});

    EXPECT_THROW(load_config(blocked_store, steps), fs::filesystem_error) << "after the wizard";

    // Discovery's write is best effort: here the data folder is replaced by a file while discovery runs.
    write_file(SET_UP);
    LoadConfigSteps vanishing = steps;
    vanishing.discover_wpharma_dir = [this](const std::optional<std::string>&) -> std::optional<std::string> {
        fs::remove_all(store.dir());
        std::ofstream(store.dir()) << "x";
        return "D:\\WPHARMA";
    };
    std::optional<Settings> cfg;
    EXPECT_NO_THROW(cfg = load_config(store, vanishing));
    ASSERT_TRUE(cfg.has_value());
    EXPECT_EQ((*cfg)["wpharma_dir"], "D:\\WPHARMA");
    ASSERT_TRUE(migration_saw.has_value()) << "the start goes on to the migration";
}

TEST_F(LoadConfigTest, DefaultMigrationStepCommitsOnTheStore)
{
    write_file(R"({"pharmacy_id": "p", "num_pharma": "23", "num_comptoir": 1, "printer_name": "Caisse", "print_backend": "gdi"})");
    LoadConfigSteps with_default_migration = steps;
    with_default_migration.apply_targeted_qr_patch = nullptr;
    const auto cfg = load_config(store, with_default_migration);
    ASSERT_TRUE(cfg.has_value());
    EXPECT_EQ((*cfg)["print_backend"], "escpos_legacy");
    EXPECT_EQ(read_config_file(store.path())["print_backend"], "escpos_legacy");
    EXPECT_EQ((*cfg)[std::string(QR_COMPAT_PATCH_KEY)]["previous_backend"], "gdi");
}

TEST_F(LoadConfigTest, MissingWizardIsAnErrorOnlyWhenTheWorkstationNeedsIt)
{
    LoadConfigSteps without_wizard = steps;
    without_wizard.first_run_setup = nullptr;
    EXPECT_THROW(load_config(store, without_wizard), std::invalid_argument);
    write_file(SET_UP);
    EXPECT_TRUE(load_config(store, without_wizard).has_value());
}

} // namespace
} // namespace velmora::settings
