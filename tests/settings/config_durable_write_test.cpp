// How the settings file survives its writes: a write cut off before its rename, writers that change nothing, and
// a rename that another program refuses.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/entry_kind.h"
#include "core/error_text.h"
#include "settings/config_file.h"
#include "settings/config_fixture.h"
#include "settings/config_util.h"
#include "support/log_capture.h"
#include "support/temporary_files.h"

namespace velmora::settings {
namespace config_durable_write_test {

using Json = nlohmann::ordered_json;

// Each test starts from a settings file already written in full and keeps its exact bytes, so that
// "unchanged" can be checked byte for byte. Failures are injected by handing a second store on the
// same file altered write steps.
class ConfigDurableWrite : public testing::ConfigFileFixture {
protected:
    void SetUp() override
    {
        // The values differ from the defaults, for example counter 3 against 9, so a fall back to
        // the defaults would show. The QR and poll-time keys are not among the defaults at all.
        Settings settings = default_config();
        settings["pharmacy_id"] = "PH-0042";
        settings["num_pharma"] = "420042";
        settings["num_comptoir"] = 3;
        settings["ticket_pharmacy_name"] = "PHARMACIE DU PONT";
        settings["ticket_qr_code_url"] = "https://bilan.example/qr";
        settings["ticket_qr_code_enabled"] = true;
        settings["client_settings_last_ok"] = 1700000000.5;
        settings["ticket_window_x"] = 10;
        settings["ticket_window_y"] = 20;
        store().write(settings);
        // Taken from the disk after the write, so it is the text as the store lays it out. The
        // dereference needs the file to exist by now.
        written_ = *bytes();
    }

    // A store on the same file whose writes take `steps`, its error lines kept in `errors`.
    std::unique_ptr<ConfigStore> store_with(core::AtomicWriteSteps steps)
    {
        // The callback holds a pointer to the fixture, so the store must not be used after the
        // test object is gone. The tests keep it in a local variable.
        return std::make_unique<ConfigStore>(
            file(), [this](const std::string& line) { errors.push_back(line); }, std::move(steps));
    }

    // The file's bytes as SetUp left them, the reference for each check that a write changed
    // nothing.
    std::string written_;
    std::vector<std::string> errors;
};

TEST_F(ConfigDurableWrite, AWriteCutOffBeforeTheRenameLeavesTheSettingsWhole)
{
    // A disk that fills up half-way through the new file: what was written stays on disk, then the write fails.
    core::AtomicWriteSteps steps = core::system_write_steps();
    // The capture copies the real step before the assignment replaces it. Calling
    // steps.write_synced from inside the lambda instead would not reach the real write through
    // this copy.
    steps.write_synced = [real_write = steps.write_synced](const core::FileInFolder& target, std::string_view bytes,
                                                           core::NativeFile& written) {
        // The real step puts the first half on disk and fills in `written`, and its own result is
        // dropped in favour of the full-disk error. The store therefore has a real partial file to
        // clear away.
        static_cast<void>(real_write(target, bytes.substr(0, bytes.size() / 2), written));
        return std::make_error_code(std::errc::no_space_on_device);
    };
    const auto cut = store_with(steps);

    cut->update_num_comptoir(7);

    EXPECT_EQ(bytes(), written_);
    EXPECT_EQ(stored()["pharmacy_id"], "PH-0042");
    EXPECT_EQ(stored()["num_pharma"], "420042");
    // The half-written temporary file must be gone too, not just kept out of the settings file's
    // place.
    EXPECT_EQ(velmora::testing::temporary_files_beside(file()), std::vector<std::string> {});
    ASSERT_EQ(errors.size(), 1U);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // system's error number and text open.
    EXPECT_EQ(errors[0].rfind("[config_util] Error writing config: [Errno ", 0), 0U) << errors[0];
}

TEST_F(ConfigDurableWrite, AWriteTheDataFolderRefusesIsToldToItsCallerAndLoggedWithItsCause)
{
    // A full disk: no new file can be made in the data folder.
    core::AtomicWriteSteps steps = core::system_write_steps();
    // Fails before anything is written and leaves `written` as it came, unlike the half write of
    // the test above.
    steps.write_synced = [](const std::filesystem::path&, std::string_view, core::NativeFile&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    const auto full = store_with(steps);
    // Each entry brings one way of writing down to a bool: true when saved. Each asks for a value
    // the file does not hold yet, such as counter 7 over 3, because a writer that changes nothing
    // does not touch the file and so would meet no error.
    const std::vector<std::pair<const char*, std::function<bool(ConfigStore&)>>> writers = {
        {"the counter number", [](ConfigStore& s) { return s.update_num_comptoir(7).has_value(); }},
        {"the printer settings", [](ConfigStore& s) { return s.update_printer_settings({.printer_name = "Star"}); }},
        {"the printer's name", [](ConfigStore& s) { return s.update_printer_name("Star"); }},
        {"the label printer settings",
         [](ConfigStore& s) {
             return s.update_label_printer_settings({.printer_name = Json("Brother TD-2130N"), .font_pt = Json(9)});
         }},
        {"an update",
         [](ConfigStore& s) { return s.update([](Settings& cfg) { cfg["ticket_pharmacy_name"] = "X"; }); }},
        {"the whole map",
         [](ConfigStore& s) {
             // Reads through the failing store first: only its write step is replaced, so reading
             // still works and the map differs from the file by the label printer alone.
             Settings settings = s.read();
             settings["label_printer_name"] = "Brother";
             return s.write(settings);
         }},
    };
    for (const auto& [label, writer] : writers) {
        // A new capture for each writer, so the exact comparison below sees one message from this
        // writer and none from those before it.
        velmora::testing::LogCapture log;
        EXPECT_FALSE(writer(*full)) << label;
        // The cause is built from the same error code as the injected failure, so the expected
        // text follows the platform's wording.
        EXPECT_EQ(log.messages(spdlog::level::err),
                  std::vector<std::string> {"[CONFIG] Réglages non enregistrés dans config.json : "
                                            + core::error_text(std::make_error_code(std::errc::no_space_on_device))})
            << label;
        EXPECT_EQ(bytes(), written_) << label;
    }
    // This list is not cleared between writers: six failed writes must have left six lines, one
    // each.
    EXPECT_EQ(errors.size(), writers.size());

    // The same writes on a folder that takes them are told as saved.
    EXPECT_EQ(store().update_num_comptoir(7), 7);
    EXPECT_TRUE(store().update_printer_settings({.printer_name = "Star"}));
    EXPECT_TRUE(store().update_printer_name("Star"));
    EXPECT_TRUE(store().update_label_printer_settings({.font_pt = Json(9)}));
}

TEST_F(ConfigDurableWrite, WritersThatChangeNothingLeaveTheFileUntouched)
{
    // Set back by an hour, so that any rewrite shows in the modification time.
    const auto old_time = std::filesystem::last_write_time(file()) - std::chrono::hours(1);
    // Without this step a rewrite within the clock's resolution could leave the same time and pass
    // unseen.
    std::filesystem::last_write_time(file(), old_time);

    // The arguments repeat what SetUp stored: counter 3, the same address, flag and poll time, and
    // position 10, 20. If SetUp changes, these must change with it.
    const std::vector<std::pair<const char*, std::function<void(ConfigStore&)>>> writers = {
        {"the whole map read", [](ConfigStore& s) { s.write(s.read()); }},
        {"an update that changes nothing", [](ConfigStore& s) { s.update([](Settings&) {}); }},
        {"the same counter", [](ConfigStore& s) { s.update_num_comptoir(3); }},
        {"the same QR data and poll time",
         [](ConfigStore& s) { s.save_bilan_qr_sync("https://bilan.example/qr", true, 1700000000.5); }},
        {"the same ticket window position", [](ConfigStore& s) { s.save_ticket_window_position(10, 20); }},
    };
    for (const auto& [what, writer] : writers) {
        SCOPED_TRACE(what);
        writer(store());
        EXPECT_EQ(bytes(), written_);
        // Equal bytes alone would not do, since rewriting the same text gives the same bytes; the
        // time tells the two apart.
        EXPECT_EQ(std::filesystem::last_write_time(file()), old_time);
    }
    EXPECT_TRUE(error_lines().empty());

    // The counter goes from 3 to 4, a real change. It shows that the time check can notice a
    // write, so the loop above does not pass for nothing.
    store().update_num_comptoir(4);
    EXPECT_NE(std::filesystem::last_write_time(file()), old_time);
    EXPECT_EQ(stored()["num_comptoir"], 4);
}

TEST_F(ConfigDurableWrite, ARefusedRenameStillSavesTheSettingsAndIsLoggedOnce)
{
    const velmora::testing::LogCapture log("velmora");
    core::AtomicWriteSteps steps = core::system_write_steps();
    // Refuses each rename, not just the first, so both saves below have to take the other way of
    // writing.
    steps.rename_over = [](const core::NativeFile&, const std::filesystem::path&, const std::filesystem::path&) {
        return std::make_error_code(std::errc::permission_denied); // a reader holds the file without sharing
    };
    const auto held = store_with(steps);

    held->update_num_comptoir(5);
    // A second save, of another key, is needed to show that the warning is not repeated and that
    // the first save was kept.
    held->save_conseil_handle_y(120);

    EXPECT_EQ(stored()["num_comptoir"], 5);
    EXPECT_EQ(stored()["conseil_handle_y"], 120);
    EXPECT_EQ(stored()["pharmacy_id"], "PH-0042");
    EXPECT_EQ(velmora::testing::temporary_files_beside(file()), std::vector<std::string> {});
    // The settings did reach the disk, so the refusal counts as a warning in the log and not as a
    // write error.
    EXPECT_TRUE(errors.empty());
    const auto warnings = log.messages_starting(spdlog::level::warn, "[FILES] ");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].find("config.json rewritten in place"), std::string::npos) << warnings[0];
}

TEST_F(ConfigDurableWrite, ASettingsFileTurnedIntoALinkIsReplacedByTheSettingsReadThroughIt)
{
    // A temporary file swapped for a link just before its rename left the settings file, and its copy, as links to
    // files elsewhere: to the settings moved there, or to a damaged file (then the copy is what counts).
    struct Case {
        const char* what;
        // The text behind the settings file's link. The copy's link leads to good settings in both
        // cases.
        std::string file_leads_to;
    };
    // Cut off after the key, so it cannot be parsed and the read has to turn to the copy.
    const std::string damaged = "{\"pharmacy_id\": ";
    for (const Case& c : {Case {"the settings moved away", written_}, Case {"a damaged file", damaged}}) {
        SCOPED_TRACE(c.what);
        const velmora::testing::LogCapture log("velmora");
        const std::filesystem::path elsewhere = dir().parent_path() / "elsewhere";
        // Clears what the first case left, so that the second starts from files of its own.
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(elsewhere);
        std::ofstream(elsewhere / "config.json", std::ios::binary) << c.file_leads_to;
        std::ofstream(elsewhere / "config.json.bak", std::ios::binary) << written_;
        for (const char* name : {"config.json", "config.json.bak"}) {
            // create_symlink fails when the name is taken, by the regular file at first and by the
            // replaced one in the second case.
            std::filesystem::remove(dir() / name);
            std::filesystem::create_symlink(elsewhere / name, dir() / name);
        }

        // This single read does all the work: it finds the settings through the links and puts
        // regular files in place of both.
        const Settings read = store().read();

        EXPECT_EQ(read["pharmacy_id"], "PH-0042");
        for (const char* name : {"config.json", "config.json.bak"}) {
            SCOPED_TRACE(name);
            // Looks at the entry itself: reading the bytes alone would also succeed through a link
            // that was still there.
            EXPECT_EQ(core::entry_kind(dir() / name), core::EntryKind::regular);
            EXPECT_EQ(core::read_file_bytes(dir() / name), written_);
        }
        // The links are replaced, not written through: the files they led to keep their bytes,
        // even the damaged one.
        EXPECT_EQ(core::read_file_bytes(elsewhere / "config.json"), c.file_leads_to);
        EXPECT_EQ(core::read_file_bytes(elsewhere / "config.json.bak"), written_);
        // One warning for the whole read, although two links were replaced.
        EXPECT_EQ(log.messages_starting(spdlog::level::warn, "[CONFIG] ").size(), 1U);
    }
}

} // namespace config_durable_write_test
} // namespace velmora::settings
