/*
 * Checks which run mode and folders the startup diagnostics derive from a set of runtime facts,
 * and what they log and return. The fixture builds a small temporary tree in which some of the
 * listed files are present and one is absent. The logging tests take a fresh copy from inputs(),
 * change the fields they need and pass it to log_startup_diagnostics with a function, a logger or
 * no sink. They then compare the written lines, the returned structure or its JSON form. The last
 * test leaves the fixture aside and examines the facts of the running test program itself.
 */
#include "infra/runtime_diag.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/log.h"
#include "support/log_capture.h"

namespace velmora::infra {
namespace runtime_diag_test {

namespace fs = std::filesystem;

class RuntimeDiagTest : public ::testing::Test {
protected:
    // Two of the three data files are created. opioid_palier2_cips.json is left out, so one entry
    // is reported as absent. The module file and the executable named in the inputs are not
    // created either, as the diagnostics only derive folders and text from them.
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        root_ = fs::path(temp_.path().toStdString());
        fs::create_directories(root_ / "app" / "tesseract");
        fs::create_directories(root_ / "src");
        std::ofstream(root_ / "app" / "produits_reduits.db") << "db";
        std::ofstream(root_ / "app" / "tesseract" / "tesseract.exe") << "exe";
        facts_ = {.frozen = false, .extraction_dir = std::nullopt, .compiled = true,
                  .executable = root_ / "app" / "velmora_wp"};
    }

    // Builds a new value on each call, so a test can change its copy without touching facts_ or a
    // second call in the same test.
    StartupDiagnosticsInputs inputs() const
    {
        return {.app_name = "WP",
                .module_file = root_ / "src" / "velmora_wp.cpp",
                .data_paths = {{"produits_reduits.db", root_ / "app" / "produits_reduits.db"},
                               {"opioid_palier2_cips.json", root_ / "app" / "opioid_palier2_cips.json"},
                               {"tesseract.exe", root_ / "app" / "tesseract" / "tesseract.exe"}},
                .config_path = std::nullopt,
                .facts = facts_};
    }

    std::string path(const fs::path& relative) const { return (root_ / relative).string(); }

    // Owns the folder on disk and removes it with the fixture. GoogleTest makes a new fixture
    // object for each test, so no test sees files left by another.
    QTemporaryDir temp_;
    fs::path root_;
    RuntimeFacts facts_;
};

TEST_F(RuntimeDiagTest, ModeAndFoldersFollowTheFacts)
{
    // The frozen flag is decided first: the last row has compiled=false and is still "frozen".
    // Only there does the bundle folder come from the extraction folder. The frozen row without
    // one falls back to the executable's folder, /opt/v/bin, and the unfrozen rows use the module
    // file's folder.
    const struct {
        const char* name;
        RuntimeFacts facts;
        std::string mode;
        fs::path bundle;
    } cases[] = {
        {"source", {false, std::nullopt, false, "/opt/v/bin/prog"}, "source", "/work/src"},
        {"compiled", {false, std::nullopt, true, "/opt/v/bin/prog"}, "compiled", "/work/src"},
        {"frozen in one folder", {true, std::nullopt, true, "/opt/v/bin/prog"}, "frozen", "/opt/v/bin"},
        {"frozen self-extracting", {true, fs::path("/tmp/_MEI42"), false, "/opt/v/bin/prog"}, "frozen",
         "/tmp/_MEI42"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_runtime(c.facts), c.mode) << c.name;
        // Path comparison is lexical, so "/work/src/." would not equal "/work/src": the "." part
        // has to be removed before the parent folder is returned.
        EXPECT_EQ(bundle_dir("/work/src/./missing.cpp", c.facts), c.bundle) << c.name;
        EXPECT_EQ(exe_dir(c.facts), fs::path("/opt/v/bin")) << c.name;
    }
    // A relative module file is taken from the working folder.
    EXPECT_EQ(bundle_dir("lib/module.cpp", {}), fs::current_path() / "lib");
}

TEST_F(RuntimeDiagTest, WritesTheStartLinesThroughAPlainFunction)
{
    std::vector<std::string> lines;
    auto in = inputs();
    in.config_path = root_ / "app"; // a folder is not a settings file

    const auto diagnostics =
        log_startup_diagnostics(std::function<void(const std::string&)>([&](const std::string& line) {
                                    lines.push_back(line);
                                }),
                                in);

    // The whole vector is compared, so the order counts too: runtime, then config, then the data
    // entries in the order of data_paths. Only an absent data file gets the "<<< INTROUVABLE"
    // mark; an absent configuration just reads existe=False.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[DIAG WP] runtime=compiled bundle_dir=" + path("src") + " exe_dir=" + path("app")
                             + " executable=" + path("app/velmora_wp"),
                         "[DIAG WP] config=" + path("app") + " existe=False",
                         "[DIAG WP] data[produits_reduits.db]=" + path("app/produits_reduits.db") + " existe=True",
                         "[DIAG WP] data[opioid_palier2_cips.json]=" + path("app/opioid_palier2_cips.json")
                             + " existe=False  <<< INTROUVABLE",
                         "[DIAG WP] data[tesseract.exe]=" + path("app/tesseract/tesseract.exe") + " existe=True",
                     }));
    // ordered_json keeps insertion order and the texts of dump() are compared, so a change in the
    // order of the keys fails the test even when the values are equal.
    const auto expected = nlohmann::ordered_json{
        {"mode", "compiled"},
        {"bundle_dir", path("src")},
        {"exe_dir", path("app")},
        {"executable", path("app/velmora_wp")},
        {"config", {{"path", path("app")}, {"exists", false}}},
        {"data",
         {{"produits_reduits.db", {{"path", path("app/produits_reduits.db")}, {"exists", true}}},
          {"opioid_palier2_cips.json", {{"path", path("app/opioid_palier2_cips.json")}, {"exists", false}}},
          {"tesseract.exe", {{"path", path("app/tesseract/tesseract.exe")}, {"exists", true}}}}},
    };
    EXPECT_EQ(to_json(diagnostics).dump(), expected.dump());
}

TEST_F(RuntimeDiagTest, LoggerReceivesEachLineAtInfoLevel)
{
    // Has to exist before the logging call, and carries the same logger name as the one passed to
    // it.
    const velmora::testing::LogCapture logs("diag-test");
    auto in = inputs();
    in.config_path = root_ / "app" / "produits_reduits.db";
    // A folder counts as present for a data entry, unlike for the configuration path, which must
    // be a file.
    in.data_paths = {{"engine", root_ / "app" / "tesseract"}};

    log_startup_diagnostics(core::logger("diag-test"), in);

    const auto info = logs.messages(spdlog::level::info);
    // One runtime line, one config line and one line for the single data entry. The assertion also
    // protects the indexing below.
    ASSERT_EQ(info.size(), 3U);
    EXPECT_EQ(info[1], "[DIAG WP] config=" + path("app/produits_reduits.db") + " existe=True");
    EXPECT_EQ(info[2], "[DIAG WP] data[engine]=" + path("app/tesseract") + " existe=True");
    // The total over all levels is again 3, so nothing was written at a level other than info.
    EXPECT_EQ(logs.lines().size(), 3U);
}

TEST_F(RuntimeDiagTest, WithoutLoggerOrOptionalInputs)
{
    auto in = inputs();
    in.data_paths.clear();
    // An empty path is treated as no configuration: the expected JSON has no "config" key at all,
    // and the emptied data_paths likewise gives no "data" key.
    in.config_path = fs::path();

    const auto json = to_json(log_startup_diagnostics(std::monostate{}, in));

    EXPECT_EQ(json.dump(), (nlohmann::ordered_json{{"mode", "compiled"},
                                                   {"bundle_dir", path("src")},
                                                   {"exe_dir", path("app")},
                                                   {"executable", path("app/velmora_wp")}})
                               .dump());
}

TEST_F(RuntimeDiagTest, FailuresAreSwallowedAndRecorded)
{
    // A logger failing on every line: the start line fails, so does the failure line.
    int attempts = 0;
    const auto failing = log_startup_diagnostics(
        std::function<void(const std::string&)>([&](const std::string&) {
            ++attempts;
            throw std::runtime_error("disque plein");
        }),
        inputs());
    EXPECT_EQ(attempts, 2);
    const auto json = to_json(failing);
    // The mode was stored before the first line was attempted, so it survives even though no line
    // got through.
    EXPECT_EQ(json["mode"], "compiled");
    EXPECT_EQ(json["error"], "std::runtime_error('disque plein')");
    EXPECT_FALSE(json.contains("data"));

    // A failure during the data lines: the failure line is written and no data is kept.
    std::vector<std::string> lines;
    auto in = inputs();
    in.config_path = root_ / "config.json";
    const auto partial = log_startup_diagnostics(
        std::function<void(const std::string&)>([&](const std::string& line) {
            // The throw comes before push_back, so the refused line is not in the vector.
            if (line.find("data[opioid") != std::string::npos) {
                throw std::invalid_argument("ligne refusée");
            }
            lines.push_back(line);
        }),
        in);
    // Runtime, config, the first data entry (produits_reduits.db), then the failure line that
    // replaces the refused second entry.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[3], "[DIAG WP] echec diagnostics: std::invalid_argument('ligne refusée')");
    // The first entry had already been logged, yet the data section is all or nothing. The
    // configuration, finished earlier, is kept.
    EXPECT_FALSE(partial.data.has_value());
    EXPECT_EQ(partial.config, (PathPresence{path("config.json"), false}));
    EXPECT_EQ(partial.error, "std::invalid_argument('ligne refusée')");
}

TEST_F(RuntimeDiagTest, FailureBeforeTheRuntimeIsResolvedLeavesOnlyTheError)
{
    std::vector<std::string> lines;
    auto in = inputs();
    in.module_file = fs::path(); // cannot be made absolute

    const auto diagnostics = log_startup_diagnostics(
        std::function<void(const std::string&)>([&](const std::string& line) { lines.push_back(line); }), in);

    ASSERT_EQ(lines.size(), 1U);
    // The refusal in the program's French, never the C runtime's words of a filesystem_error.
    EXPECT_EQ(lines[0],
              "[DIAG WP] echec diagnostics: velmora::core::SystemFailure('impossible de situer un chemin "
              "vide : Demande invalide')");
    const auto json = to_json(diagnostics);
    // The error is the sole key: not even the mode is reported when the module path cannot be
    // resolved.
    ASSERT_EQ(json.size(), 1U);
    EXPECT_TRUE(json.contains("error"));
}

TEST(RuntimeFactsOfThisProcess, AreCompiledWithTheRunningExecutable)
{
    // Qt gives the file path only once an application object exists, so the test program must
    // create its QCoreApplication before running this test.
    const auto facts = current_runtime_facts();
    EXPECT_EQ(detect_runtime(facts), "compiled");
    EXPECT_EQ(facts.executable, fs::path(QCoreApplication::applicationFilePath().toStdString()));
    EXPECT_TRUE(fs::exists(facts.executable));
}

} // namespace
} // namespace velmora::infra
