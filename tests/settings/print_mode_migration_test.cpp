#include "settings/print_mode_migration.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/error_text.h"
#include "core/files.h"
#include "support/log_capture.h"

namespace velmora::settings {
namespace print_mode_migration_test {

namespace fs = std::filesystem;
using Json = Settings;

Settings defaults_with(const Json& overrides)
{
    Settings cfg = default_config();
    for (const auto& [key, value] : overrides.items()) {
        cfg[key] = value;
    }
    return cfg;
}

// A counter that qualifies: pharmacy 23, counter 1, a local printer, printing on, ESC/POS.
Json qualifying()
{
    return {{"num_pharma", "23"}, {"num_comptoir", 1}, {"printer_name", "EPSON TM-T20III"}};
}

TEST(QrPatchNumber, AcceptsIntegersAndThreeExactTexts)
{
    const std::vector<std::pair<Json, std::optional<long long>>> cases = {
        {23, 23}, {2, 2}, {5, 5}, {"23", 23}, {"1", 1}, {"2", 2},
        {23.0, std::nullopt}, {"023", std::nullopt}, {" 23", std::nullopt}, {"02", std::nullopt},
        {"3", std::nullopt}, {true, std::nullopt}, {nullptr, std::nullopt}, {Json::array({23}), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(qr_patch_number(value), expected) << value.dump();
    }
}

TEST(TargetedQrPatchCandidate, SwitchesOnlyQualifyingCounters)
{
    struct Case {
        std::string label;
        Json overrides;
        std::optional<std::string> previous_backend; // nothing: no change
    };
    const std::vector<Case> cases = {
        {"qualifies", Json::object(), "escpos"},
        {"pharmacy as integer, counter as text", {{"num_pharma", 23}, {"num_comptoir", "2"}}, "escpos"},
        {"pharmacy as real", {{"num_pharma", 23.0}}, std::nullopt},
        {"pharmacy with leading zero", {{"num_pharma", "023"}}, std::nullopt},
        {"pharmacy with a blank", {{"num_pharma", " 23"}}, std::nullopt},
        {"other pharmacy", {{"num_pharma", "24"}}, std::nullopt},
        {"pharmacy stored as 1", {{"num_pharma", "1"}}, std::nullopt},
        {"counter 3", {{"num_comptoir", 3}}, std::nullopt},
        {"counter true", {{"num_comptoir", true}}, std::nullopt},
        {"counter 02", {{"num_comptoir", "02"}}, std::nullopt},
        {"printing off", {{"ticket_printing_enabled", false}}, std::nullopt},
        {"printing on as 1", {{"ticket_printing_enabled", 1}}, std::nullopt},
        {"printer of blanks", {{"printer_name", "   "}}, std::nullopt},
        {"printer not a text", {{"printer_name", nullptr}}, std::nullopt},
        {"remote printer mode", {{"printer_mode", "network"}}, std::nullopt},
        {"local printer mode", {{"printer_mode", "local"}}, "escpos"},
        {"null back-end", {{"print_backend", nullptr}}, "escpos"},
        {"empty back-end", {{"print_backend", ""}}, "escpos"},
        {"image back-end", {{"print_backend", "gdi"}}, "gdi"},
        {"already legacy", {{"print_backend", "escpos_legacy"}}, std::nullopt},
        {"unknown back-end", {{"print_backend", "zpl"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        Json overrides = qualifying();
        overrides.update(c.overrides);
        const Settings cfg = defaults_with(overrides);
        const auto candidate = targeted_qr_patch_candidate(cfg);
        ASSERT_EQ(candidate.has_value(), c.previous_backend.has_value()) << c.label;
        if (!candidate) {
            continue;
        }
        Settings expected = cfg;
        expected["print_backend"] = "escpos_legacy";
        expected[std::string(QR_COMPAT_PATCH_KEY)] = {{"state", "applied"}, {"num_pharma", 23},
            {"num_comptoir", qr_patch_number(cfg["num_comptoir"]).value()}, {"printer_name", cfg["printer_name"]},
            {"previous_backend", *c.previous_backend}};
        EXPECT_EQ(*candidate, expected) << c.label;
    }
}

TEST(TargetedQrPatchCandidate, RecordsThePrinterNameUntrimmed)
{
    Json overrides = qualifying();
    overrides["printer_name"] = "  Caisse 1 ";
    const auto candidate = targeted_qr_patch_candidate(defaults_with(overrides));
    ASSERT_TRUE(candidate);
    EXPECT_EQ((*candidate)[std::string(QR_COMPAT_PATCH_KEY)]["printer_name"], "  Caisse 1 ");
}

TEST(TargetedQrPatchCandidate, AnyMarkerButAWellFormedAppliedOneIsFinal)
{
    const Json applied = {{"state", "applied"}, {"num_pharma", 23}, {"num_comptoir", 1},
        {"printer_name", "EPSON TM-T20III"}, {"previous_backend", "gdi"}};
    const auto with_marker = [&](const Json& marker, const Json& identity) {
        Json overrides = qualifying();
        overrides.update(identity);
        overrides["print_backend"] = "escpos_legacy";
        overrides[std::string(QR_COMPAT_PATCH_KEY)] = marker;
        return defaults_with(overrides);
    };
    const Json other_counter = {{"num_comptoir", 2}};
    std::vector<Json> final_markers = {nullptr, "applied", Json::array()};
    for (const char* state : {"manual", "retired", "APPLIED"}) {
        Json marker = applied;
        marker["state"] = state;
        final_markers.push_back(marker);
    }
    for (const auto& [field, bad] : std::vector<std::pair<std::string, Json>>{{"num_pharma", "23"},
             {"num_pharma", 24}, {"num_comptoir", 3}, {"num_comptoir", true}, {"printer_name", nullptr},
             {"previous_backend", "escpos_legacy"}}) {
        Json marker = applied;
        marker[field] = bad;
        final_markers.push_back(marker);
    }
    for (const auto& marker : final_markers) {
        EXPECT_FALSE(targeted_qr_patch_candidate(with_marker(marker, other_counter))) << marker.dump();
    }

    // The same identity keeps the switch; the pharmacy number as text is the same identity.
    EXPECT_FALSE(targeted_qr_patch_candidate(with_marker(applied, {{"num_pharma", "23"}})));
    EXPECT_FALSE(targeted_qr_patch_candidate(with_marker(applied, {{"num_pharma", 23}})));

    // Another printer, counter or pharmacy: retired, extra members of the marker kept, back-end restored.
    Json extended = applied;
    extended["note"] = "kept";
    for (const Json& identity : {Json{{"printer_name", "EPSON TM-T20III "}}, other_counter, Json{{"num_pharma", "24"}}}) {
        const auto candidate = targeted_qr_patch_candidate(with_marker(extended, identity));
        ASSERT_TRUE(candidate) << identity.dump();
        Json retired = extended;
        retired["state"] = "retired";
        EXPECT_EQ((*candidate)[std::string(QR_COMPAT_PATCH_KEY)], retired);
        EXPECT_EQ((*candidate)["print_backend"], "gdi");
    }
}

// The settings file in a temporary data folder, with a store over it and the lines reported.
class MigrationOnDisk : public ::testing::Test {
protected:
    fs::path folder() const { return fs::path(dir.path().toStdString()); }
    fs::path file() const { return folder() / "config.json"; }

    // Writes the settings as the loader does and answers what the loader would hold.
    Settings saved(const Json& overrides)
    {
        store.write(defaults_with(overrides));
        return store.read();
    }

    bool apply(Settings& cfg, std::function<void()> on_temp_written = {})
    {
        return apply_targeted_qr_patch(store, cfg,
            {.report = [this](const std::string& line) { reported.push_back(line); },
                .on_temp_written = std::move(on_temp_written)});
    }

    std::string bytes() const { return core::read_file_bytes(file()).value_or("<missing>"); }

    std::vector<std::string> temporary_files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            if (name != "config.json" && name != "config.json.bak") {
                names.push_back(name);
            }
        }
        return names;
    }

    QTemporaryDir dir;
    ConfigStore store{fs::path(dir.path().toStdString()) / "config.json"};
    std::vector<std::string> reported;
};

TEST_F(MigrationOnDisk, CommitsThroughATemporaryFileWithLineFeeds)
{
    Settings cfg = saved(qualifying());
    std::string temporary_seen;
    const bool changed = apply(cfg, [&] {
        const auto names = temporary_files();
        ASSERT_EQ(names.size(), 1U);
        temporary_seen = names[0];
    });

    ASSERT_TRUE(changed);
    EXPECT_TRUE(temporary_seen.starts_with(".wp_qr_compat23_") && temporary_seen.ends_with(".tmp")) << temporary_seen;
    // Named as every replacing write names its temporary file: what a commit killed here leaves, the next start
    // removes.
    EXPECT_TRUE(core::is_fresh_temporary_name(temporary_seen)) << temporary_seen;
    EXPECT_TRUE(temporary_files().empty());
    EXPECT_EQ(cfg["print_backend"], "escpos_legacy");
    EXPECT_EQ(cfg[std::string(QR_COMPAT_PATCH_KEY)]["state"], "applied");
    EXPECT_EQ(bytes(), settings_json_text(cfg) + "\n");
    EXPECT_EQ(bytes().find('\r'), std::string::npos);
    EXPECT_EQ(store.read(), cfg);
    EXPECT_TRUE(reported.empty());

    // The next start finds the same identity: nothing more.
    EXPECT_FALSE(apply(cfg));
    EXPECT_EQ(bytes(), settings_json_text(cfg) + "\n");
}

TEST_F(MigrationOnDisk, IdentityChangeRetiresForGood)
{
    Settings cfg = saved(qualifying());
    ASSERT_TRUE(apply(cfg));

    store.update_num_comptoir(2);
    cfg = store.read();
    ASSERT_TRUE(apply(cfg));
    EXPECT_EQ(cfg["print_backend"], "escpos");
    EXPECT_EQ(cfg[std::string(QR_COMPAT_PATCH_KEY)]["state"], "retired");
    EXPECT_EQ(cfg[std::string(QR_COMPAT_PATCH_KEY)]["num_comptoir"], 1);

    // Back on counter 1: the retired marker keeps the migration away.
    store.update_num_comptoir(1);
    cfg = store.read();
    EXPECT_FALSE(apply(cfg));
    EXPECT_EQ(store.read()["print_backend"], "escpos");
}

TEST_F(MigrationOnDisk, ManualPrinterChangeDropsTheMigration)
{
    Settings cfg = saved(qualifying());
    ASSERT_TRUE(apply(cfg));

    // A person picks the image back-end in the printer settings: the marker moves to "manual" in that write.
    EXPECT_TRUE(store.update_printer_settings({.print_backend = "gdi"}));
    cfg = store.read();
    EXPECT_EQ(cfg[std::string(QR_COMPAT_PATCH_KEY)]["state"], "manual");

    store.update_num_comptoir(2);
    cfg = store.read();
    EXPECT_FALSE(apply(cfg));
    EXPECT_EQ(store.read()["print_backend"], "gdi");
}

TEST_F(MigrationOnDisk, UndoLeavesABackEndChangedByAnotherRoute)
{
    Settings cfg = saved(qualifying());
    ASSERT_TRUE(apply(cfg));

    store.update([](Settings& s) {
        s["print_backend"] = "gdi";
        s["num_comptoir"] = 2;
    });
    cfg = store.read();
    ASSERT_TRUE(apply(cfg));
    EXPECT_EQ(cfg["print_backend"], "gdi");
    EXPECT_EQ(cfg[std::string(QR_COMPAT_PATCH_KEY)]["state"], "retired");
}

TEST_F(MigrationOnDisk, DetectedPrinterRetiresAMarkerOfTheDefaultName)
{
    Json overrides = qualifying();
    overrides["printer_name"] = std::string(DEFAULT_PRINTER_NAME);
    Settings cfg = saved(overrides);
    ASSERT_TRUE(apply(cfg));

    // The loader's detection stores the printer it found and writes the file, then the migration runs.
    cfg["printer_name"] = "Star TSP143";
    store.write(cfg);
    ASSERT_TRUE(apply(cfg));
    EXPECT_EQ(cfg[std::string(QR_COMPAT_PATCH_KEY)]["state"], "retired");
    EXPECT_EQ(cfg["print_backend"], "escpos");
}

TEST_F(MigrationOnDisk, FileChangedSinceLoadingIsLeftAlone)
{
    Settings cfg = saved(qualifying());

    // Edited by another program after the loader read it.
    store.update([](Settings& s) { s["ticket_pharmacy_name"] = "Pharmacie du Port"; });
    const std::string edited = bytes();
    Settings stale = cfg;
    EXPECT_FALSE(apply(stale));
    EXPECT_EQ(stale, cfg);
    EXPECT_EQ(bytes(), edited);

    // Settings held in memory that were never written.
    cfg = store.read();
    Settings unsaved = cfg;
    unsaved["ticket_printer_scale"] = 1.5;
    EXPECT_FALSE(apply(unsaved));
    EXPECT_EQ(bytes(), edited);

    // Another writer comes in while the temporary file is written.
    const std::string concurrent = "{\"num_comptoir\": 7}";
    const Settings before = cfg;
    EXPECT_FALSE(apply(cfg, [&] { std::ofstream(file(), std::ios::binary | std::ios::trunc) << concurrent; }));
    EXPECT_EQ(bytes(), concurrent);
    EXPECT_EQ(cfg, before);
    EXPECT_TRUE(temporary_files().empty());
    EXPECT_TRUE(reported.empty()) << "a file changed meanwhile is not an error";
}

TEST_F(MigrationOnDisk, UnusableFileIsReportedAndKept)
{
    const Settings loaded = defaults_with(qualifying());
    struct Case {
        std::string label;
        std::optional<std::string> content; // nothing: no file
    };
    const std::vector<Case> cases = {
        {"no settings file", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF" + settings_json_text(loaded)},
        {"not JSON", "{\"num_pharma\": "},
        {"nested too deeply", "{\"printer_name\": " + std::string(100, '[') + std::string(100, ']') + "}"},
        {"not an object", "[1, 2]"},
        {"not UTF-8", "{\"printer_name\": \"\xE9\"}"},
    };
    for (const auto& c : cases) {
        fs::remove(file());
        if (c.content) {
            std::ofstream(file(), std::ios::binary) << *c.content;
        }
        reported.clear();
        Settings cfg = loaded;
        EXPECT_FALSE(apply(cfg)) << c.label;
        EXPECT_EQ(cfg, loaded) << c.label;
        EXPECT_EQ(reported, std::vector<std::string>{std::string(QR_PATCH_NOT_SAVED)}) << c.label;
        EXPECT_EQ(bytes(), c.content.value_or("<missing>")) << c.label;
        EXPECT_TRUE(temporary_files().empty()) << c.label;
    }
}

TEST_F(MigrationOnDisk, ACommitTheDataFolderRefusesIsLoggedWithItsCause)
{
    Settings cfg = saved(qualifying());
    const Settings loaded = cfg;
    const std::string before = bytes();
    // A full disk: no new file can be made in the data folder.
    core::AtomicWriteSteps full = core::system_write_steps();
    full.write_synced = [](const fs::path&, std::string_view, core::NativeFile&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    velmora::testing::LogCapture log;

    EXPECT_FALSE(apply_targeted_qr_patch(
        store, cfg, {.report = [this](const std::string& line) { reported.push_back(line); }, .write_steps = full}));
    EXPECT_EQ(cfg, loaded);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(reported, std::vector<std::string> {std::string(QR_PATCH_NOT_SAVED)});
    const auto lines = log.messages(spdlog::level::err);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("[CONFIG] Correctif QR non enregistré, réglages conservés : ")) << lines[0];
    EXPECT_NE(lines[0].find(core::error_text(std::make_error_code(std::errc::no_space_on_device))), std::string::npos)
        << lines[0];
}

TEST_F(MigrationOnDisk, FailureAfterTheTemporaryFileRemovesIt)
{
    Settings cfg = saved(qualifying());
    const Settings loaded = cfg;

    // The settings file disappears (replaced by a folder) before the final comparison.
    EXPECT_FALSE(apply(cfg, [&] {
        fs::remove(file());
        fs::create_directory(file());
    }));
    EXPECT_EQ(cfg, loaded);
    EXPECT_EQ(reported, std::vector<std::string>{std::string(QR_PATCH_NOT_SAVED)});
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_TRUE(temporary_files().empty());
}

} // namespace
} // namespace velmora::settings
