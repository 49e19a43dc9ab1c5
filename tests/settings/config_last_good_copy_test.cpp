// The settings file's last good copy: a file missing, damaged, or without the workstation's identity is read
// from a good copy and restored from it; a copy that is not good is never read, and a file without the identity
// never replaces a good copy.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files.h"
#include "settings/config_file.h"
#include "settings/config_fixture.h"
#include "settings/config_util.h"
#include "settings/load_config.h"
#include "support/log_capture.h"

namespace velmora::settings {
namespace config_last_good_copy_test {

using velmora::testing::LogCapture;

class ConfigLastGoodCopy : public testing::ConfigFileFixture {
protected:
    // The bytes of a configured workstation's file, as the store writes them.
    std::string configured_bytes()
    {
        Settings settings = default_config();
        settings["pharmacy_id"] = "PH-42";
        settings["num_pharma"] = "750012345";
        settings["num_comptoir"] = 3;
        return config_file_text(settings);
    }

    std::filesystem::path copy() const { return last_good_copy_path(file()); }

    void put_copy(const std::string& bytes) const
    {
        std::filesystem::create_directories(dir());
        std::ofstream(copy(), std::ios::binary | std::ios::trunc) << bytes;
    }

    // The file as a test case lays it down; nothing for "missing", a folder for "a folder".
    void lay_file(const std::optional<std::string>& bytes, bool folder) const
    {
        std::filesystem::create_directories(dir());
        std::filesystem::remove_all(file());
        if (folder) {
            std::filesystem::create_directories(file() / "inside");
        } else if (bytes) {
            put_bytes(*bytes);
        }
    }
};

TEST_F(ConfigLastGoodCopy, AMissingOrDamagedFileIsRestoredFromAGoodCopyAndNeverFromAnotherCopy)
{
    const std::string good = configured_bytes();
    std::string over_the_cap = good;
    over_the_cap.insert(1, CONFIG_MAX_BYTES, ' ');
    struct FileCase {
        const char* name;
        std::optional<std::string> bytes; // nothing: no file
        bool folder = false;
    };
    const std::vector<FileCase> files {
        {"missing", std::nullopt},
        {"empty", ""},
        {"{}", "{}"},
        {"without the pharmacy number", R"({"pharmacy_id": "PH-9", "num_pharma": ""})"},
        {"a blank identity", R"({"pharmacy_id": " ", "num_pharma": "  "})"},
        {"a pharmacy number 0", R"({"pharmacy_id": "PH-9", "num_pharma": 0})"},
        {"a pharmacy number true", R"({"pharmacy_id": "PH-9", "num_pharma": true})"},
        {"a pharmacy number that is an object", R"({"pharmacy_id": "PH-9", "num_pharma": {"x": [1]}})"},
        {"a pharmacy number of letters", R"({"pharmacy_id": "PH-9", "num_pharma": "abc"})"},
        {"an identity of zero-width spaces", "{\"pharmacy_id\": \"\u200B\", \"num_pharma\": \"\u200B\"}"},
        {"half written", good.substr(0, good.size() / 2)},
        {"not JSON", "<html>quarantaine</html>"},
        {"zeros", std::string(4096, '\0')},
        {"byte-order mark", "\xEF\xBB\xBF" + good},
        {"over the cap", over_the_cap},
        {"a folder", std::nullopt, true},
    };
    struct CopyCase {
        const char* name;
        std::string bytes;
        bool good;
    };
    const std::vector<CopyCase> copies {
        {"good copy", good, true},
        {"half-written copy", good.substr(0, good.size() / 3), false},
        {"copy without identity", "{}", false},
    };
    for (const CopyCase& held : copies) {
        for (const FileCase& laid : files) {
            SCOPED_TRACE(std::string(laid.name) + " / " + held.name);
            lay_file(laid.bytes, laid.folder);
            put_copy(held.bytes);
            const LogCapture log("velmora");
            ConfigStore fresh {file(), [](const std::string&) {}}; // a program starting on these files

            const Settings read = fresh.read();
            EXPECT_EQ(has_workstation_identity(read), held.good);
            EXPECT_EQ(needs_first_run(read), !held.good) << "the wizard opens only without a good copy";
            EXPECT_EQ(core::read_file_bytes(copy()), held.bytes) << "the copy is never replaced here";
            const auto warnings = log.messages(spdlog::level::warn);
            if (held.good && !laid.folder) {
                EXPECT_EQ(core::read_file_bytes(file()), good) << "restored";
                ASSERT_EQ(warnings.size(), 1U);
                EXPECT_TRUE(warnings[0].starts_with("[CONFIG] config.json ")) << warnings[0];
                EXPECT_TRUE(warnings[0].ends_with(" : restauré depuis sa dernière copie saine config.json.bak"))
                    << warnings[0];
            } else if (held.good) {
                EXPECT_TRUE(std::filesystem::is_directory(file() / "inside")) << "a folder is not ours to replace";
                EXPECT_EQ(warnings,
                          std::vector<std::string> {"[CONFIG] config.json illisible : sa dernière copie "
                                                    "saine config.json.bak est relue à sa place"});
            } else {
                EXPECT_TRUE(warnings.empty());
                if (laid.bytes) {
                    EXPECT_EQ(core::read_file_bytes(file()), laid.bytes) << "nothing better to put there";
                } else if (!laid.folder) {
                    EXPECT_FALSE(std::filesystem::exists(file()));
                }
            }
        }
    }
}

TEST_F(ConfigLastGoodCopy, EachRestorationIsToldWithItsCauseAndAnUnrestorableFileOnceUntilItReadsAgain)
{
    const std::string good = configured_bytes();
    put_bytes(good);
    EXPECT_EQ(store().read()["pharmacy_id"], "PH-42");
    ASSERT_EQ(core::read_file_bytes(copy()), good) << "a configured file becomes the copy";

    const LogCapture log("velmora");
    std::filesystem::remove(file());
    EXPECT_EQ(store().read()["pharmacy_id"], "PH-42");
    put_bytes("{");
    EXPECT_EQ(store().read()["num_pharma"], "750012345");
    put_bytes("{}");
    EXPECT_EQ(store().read()["num_comptoir"], 3);
    std::filesystem::remove(file());
    std::filesystem::create_directories(file());
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(store().read()["pharmacy_id"], "PH-42");
    }
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string> {
                  "[CONFIG] config.json absent : restauré depuis sa dernière copie saine config.json.bak",
                  "[CONFIG] config.json illisible : restauré depuis sa dernière copie saine config.json.bak",
                  "[CONFIG] config.json sans l'identité du poste : restauré depuis sa dernière copie saine "
                  "config.json.bak",
                  "[CONFIG] config.json illisible : sa dernière copie saine config.json.bak est relue à sa place",
              }));
}

TEST_F(ConfigLastGoodCopy, AWriteWithoutTheIdentityNeverReplacesAGoodCopy)
{
    const std::string good = configured_bytes();
    put_bytes(good);
    store().update_num_comptoir(5);
    const std::string with_five = *bytes();
    ASSERT_EQ(core::read_file_bytes(copy()), with_five) << "a change of a configured file refreshes the copy";

    store().write(default_config());
    EXPECT_EQ(core::read_file_bytes(copy()), with_five);
    EXPECT_EQ(store().read()["num_comptoir"], 5) << "and the next read restores the file from it";
    EXPECT_EQ(bytes(), with_five);
}

TEST_F(ConfigLastGoodCopy, AWorkstationNotSetUpYetKeepsItsFileAndMakesNoCopy)
{
    put_bytes(R"({"num_comptoir": 2})");
    EXPECT_EQ(store().read()["num_comptoir"], 2);
    store().update_num_comptoir(4);
    EXPECT_EQ(store().read()["num_comptoir"], 4);
    EXPECT_FALSE(std::filesystem::exists(copy()));
}

} // namespace config_last_good_copy_test
} // namespace velmora::settings
