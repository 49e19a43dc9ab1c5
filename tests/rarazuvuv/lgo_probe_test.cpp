#include "rarazuvuv/lgo_probe.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/sim_desk.h"
#include "platform/desk/desk_registry.h"

namespace velmora::rarazuvuv {
namespace lgo_probe_test {

namespace fs = std::filesystem;
using velmora::testing::SimDesk;

// Creates the file and sets its modification time to `seconds` since 1970.
void touch(const fs::path& file, double seconds)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    const auto system_time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
    fs::last_write_time(file, std::chrono::file_clock::from_sys(system_time));
}

// Drives C:, D: and E: of the simulated desk, with files whose modification times the tests set.
class LgoProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        c_root = sim.set_drive("C:");
        d_root = sim.set_drive("D:");
        e_root = sim.set_drive("E:");
        ASSERT_TRUE(sim.write());
    }

    std::shared_ptr<const platform::Desk> desk() const { return platform::DeskSource().current(); }

    // No process probe: the drives and `cached` decide.
    DiscoverOptions options_without_process() const
    {
        return {.running = std::string(), .desk = desk()};
    }

    SimDesk sim;
    fs::path c_root;
    fs::path d_root;
    fs::path e_root;
};

TEST_F(LgoProbeTest, FreshnessPrefersVolatileFilesThenAnyRootFile)
{
    touch(c_root / "WPHARMA" / "WPHARMA.EXE", 5000.0);
    touch(c_root / "WPHARMA" / "integration.log", 1000.0);
    touch(c_root / "WPHARMA" / "wpharma.ini", 2000.0); // case does not matter on Windows
    touch(c_root / "WPHARMA" / "sub" / "deep.log", 9000.0);
    touch(d_root / "WPHARMA" / "WPHARMA.EXE", 3000.0);
    touch(d_root / "WPHARMA" / "notes.txt", 3500.0);
    touch(d_root / "ONLYINI" / "WPHARMA.INI", 700.0);
    touch(d_root / "ONLYINI" / "newer.txt", 9000.0);
    touch(d_root / "SUBS" / "inner" / "zevevidaz.log", 9000.0);
    fs::create_directories(d_root / "EMPTY");
    const auto current = desk();

    EXPECT_DOUBLE_EQ(folder_freshness("C:\\WPHARMA", *current), 2000.0) << "volatile files outrank the exe";
    EXPECT_DOUBLE_EQ(folder_freshness("D:\\WPHARMA", *current), 3500.0) << "no volatile file: any root file";
    EXPECT_DOUBLE_EQ(folder_freshness("D:\\ONLYINI", *current), 700.0) << "other files not looked at";
    EXPECT_DOUBLE_EQ(folder_freshness("D:\\SUBS", *current), 0.0) << "subfolders are not entered";
    EXPECT_DOUBLE_EQ(folder_freshness("D:\\EMPTY", *current), 0.0);
    EXPECT_DOUBLE_EQ(folder_freshness("D:\\MISSING", *current), 0.0);
    EXPECT_DOUBLE_EQ(folder_freshness("Q:\\WPHARMA", *current), 0.0) << "unmapped drive";
    EXPECT_DOUBLE_EQ(folder_freshness("", *current), 0.0);
}

TEST_F(LgoProbeTest, DriveRootsAreTheExistingOnesInLetterOrder)
{
    sim.set_drive("A:");
    sim.set_drive("Z:");
    sim.set_drive("F:", sim.folder() / "gone");
    fs::remove(sim.folder() / "gone");
    ASSERT_TRUE(sim.write());
    EXPECT_EQ(detail::_fixed_drive_roots(*desk()), (std::vector<std::string>{"A:\\", "C:\\", "D:\\", "E:\\", "Z:\\"}));
}

TEST_F(LgoProbeTest, RunningInstanceIsTheFirstWpharmaProcessWhoseFolderHoldsTheExe)
{
    touch(c_root / "WPHARMA.EXE", 1.0);
    touch(e_root / "Soft" / "WPHARMA" / "WPHARMA.EXE", 1.0);
    touch(d_root / "Moved" / "readme.txt", 1.0);
    const auto current = desk();
    const struct {
        const char* label;
        std::vector<ProcessEntry> entries;
        std::optional<std::string> expected;
    } cases[] = {
        {"name in any case", {{"wpharma.exe", "E:\\Soft\\WPHARMA\\wpharma.exe"}}, "E:\\Soft\\WPHARMA"},
        {"unreadable path, then a readable one",
         {{"WPHARMA.EXE", ""}, {"WPHARMA.EXE", "E:\\Soft\\WPHARMA\\WPHARMA.EXE"}}, "E:\\Soft\\WPHARMA"},
        {"folder lacking the exe is passed over",
         {{"WPHARMA.EXE", "D:\\Moved\\WPHARMA.EXE"}, {"WPHARMA.EXE", "E:\\Soft\\WPHARMA\\WPHARMA.EXE"}},
         "E:\\Soft\\WPHARMA"},
        {"exe at a drive root", {{"WPHARMA.EXE", "C:\\WPHARMA.EXE"}}, "C:\\"},
        {"whole name only", {{"OLDWPHARMA.EXE", "E:\\Soft\\WPHARMA\\WPHARMA.EXE"}}, std::nullopt},
        {"unqueryable only", {{"WPHARMA.EXE", ""}}, std::nullopt},
        {"none", {{"explorer.exe", "C:\\Windows\\explorer.exe"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::_running_wpharma_dir(c.entries, *current), c.expected) << c.label;
    }
}

TEST_F(LgoProbeTest, RunningExecutableWinsOverEveryCandidate)
{
    touch(c_root / "WPHARMA" / "WPHARMA.EXE", 100.0);
    touch(c_root / "WPHARMA" / "integration.log", 9000.0);
    touch(e_root / "Autre" / "WPHARMA" / "WPHARMA.EXE", 100.0);
    sim.add_process(300, "explorer.exe", "C:\\Windows\\explorer.exe");
    sim.add_process(405, "WPHARMA.EXE", std::nullopt);
    sim.add_process(410, "wpharma.exe", "E:\\Autre\\WPHARMA\\WPHARMA.EXE");
    ASSERT_TRUE(sim.write());

    EXPECT_EQ(discover_wpharma_dir({.cached = "C:\\WPHARMA", .desk = desk()}), "E:\\Autre\\WPHARMA");
    EXPECT_EQ(detail::_running_wpharma_dir(), "E:\\Autre\\WPHARMA") << "the desk's own process list";

    auto options = options_without_process();
    EXPECT_EQ(discover_wpharma_dir(options), "C:\\WPHARMA") << "running \"\": no probe, the drives decide";
    options.running = "X:\\Nowhere";
    EXPECT_EQ(discover_wpharma_dir(options), "X:\\Nowhere") << "a given running folder is taken as it is";
}

TEST_F(LgoProbeTest, DriveFoldersRankedByFreshnessAndKeptOnlyWithTheExecutable)
{
    touch(c_root / "WPHARMA" / "WPHARMA.EXE", 100.0);
    touch(c_root / "WPHARMA" / "zevevidaz.log", 1000.0); // stale copy
    touch(d_root / "WPHARMA" / "wpharma.exe", 100.0);
    touch(d_root / "WPHARMA" / "zevevidaz.log.txt", 8000.0); // live folder
    EXPECT_EQ(discover_wpharma_dir(options_without_process()), "D:\\WPHARMA");

    touch(c_root / "WPHARMA" / "zevevidaz.log", 8000.0);
    EXPECT_EQ(discover_wpharma_dir(options_without_process()), "C:\\WPHARMA") << "ties go to the lower letter";

    fs::remove(c_root / "WPHARMA" / "WPHARMA.EXE");
    fs::create_directories(c_root / "WPHARMA" / "WPHARMA.EXE" / "not-a-file");
    EXPECT_EQ(discover_wpharma_dir(options_without_process()), "D:\\WPHARMA") << "a folder named like the exe";

    fs::remove(d_root / "WPHARMA" / "wpharma.exe");
    EXPECT_EQ(discover_wpharma_dir(options_without_process()), std::nullopt);
}

TEST_F(LgoProbeTest, CachedFolderJoinsTheCandidatesOnlyWhenItHoldsTheExecutable)
{
    touch(c_root / "WPHARMA" / "WPHARMA.EXE", 100.0);
    touch(c_root / "WPHARMA" / "integration.log", 1000.0);
    touch(d_root / "Apps" / "WPHARMA" / "WPHARMA.EXE", 100.0);
    touch(d_root / "Apps" / "WPHARMA" / "integration.log", 9000.0);
    touch(d_root / "Old" / "integration.log", 99999.0);

    std::vector<std::string> ranked;
    auto options = options_without_process();
    const auto recording = [&](const std::string& folder) {
        ranked.push_back(folder);
        return folder_freshness(folder, *options.desk);
    };
    options.freshness = recording;
    options.cached = "D:\\Apps\\WPHARMA";
    EXPECT_EQ(discover_wpharma_dir(options), "D:\\Apps\\WPHARMA");
    EXPECT_EQ(ranked, (std::vector<std::string>{"C:\\WPHARMA", "D:\\Apps\\WPHARMA"})) << "appended last";

    ranked.clear();
    options.cached = "C:\\WPHARMA";
    EXPECT_EQ(discover_wpharma_dir(options), "C:\\WPHARMA");
    EXPECT_EQ(ranked, (std::vector<std::string>{"C:\\WPHARMA"})) << "not added twice";

    options.freshness = {};
    options.cached = "D:\\Old"; // fresher, but no executable
    EXPECT_EQ(discover_wpharma_dir(options), "C:\\WPHARMA");
    options.cached = std::string();
    EXPECT_EQ(discover_wpharma_dir(options), "C:\\WPHARMA");
}

TEST_F(LgoProbeTest, GivenCandidatesAreRankedAsTheyAreAndFreshnessErrorsReachTheCaller)
{
    const std::map<std::string, double> fresh = {{"A", 5.0}, {"B", 7.0}, {"C", 7.0}};
    auto options = options_without_process();
    options.candidates = std::vector<std::string>{"A", "B", "C"};
    options.freshness = [&](const std::string& folder) { return fresh.at(folder); };
    EXPECT_EQ(discover_wpharma_dir(options), "B") << "highest first, ties keep their order";

    options.candidates = std::vector<std::string>{};
    EXPECT_EQ(discover_wpharma_dir(options), std::nullopt);

    options.candidates = std::vector<std::string>{"A", "missing"};
    EXPECT_THROW(discover_wpharma_dir(options), std::out_of_range);
}

TEST(LgoProbeVersionTest, FormatsTheFourHalvesOfTheProductVersion)
{
    EXPECT_EQ(detail::_format_version(0x70014u, 0x30001u), "7.20.3.1");
    EXPECT_EQ(detail::_format_version(0xA0000u, 0xCu), "10.0.0.12");
    EXPECT_EQ(detail::_format_version(0xFFFFFFFFu, 0u), "65535.65535.0.0");
}

TEST(LgoProbeVersionTest, WpharmaVersionReadsTheExeOrSaysUnknown)
{
    std::vector<std::string> asked;
    const VersionGetter getter = [&](const std::string& path) -> std::optional<platform::FixedVersionInfo> {
        asked.push_back(path);
        if (path == "C:\\WPHARMA\\WPHARMA.EXE") {
            return platform::FixedVersionInfo{0x70014u, 0x30001u};
        }
        if (path == "D:\\Broken\\WPHARMA.EXE") {
            throw std::runtime_error("no version resource");
        }
        return std::nullopt;
    };
    EXPECT_EQ(wpharma_version("C:\\WPHARMA", getter), "7.20.3.1");
    EXPECT_EQ(wpharma_version("C:\\WPHARMA\\", getter), "7.20.3.1");
    EXPECT_EQ(wpharma_version("D:\\Broken", getter), "unknown");
    EXPECT_EQ(wpharma_version("D:\\Empty", getter), "unknown");
    asked.clear();
    EXPECT_EQ(wpharma_version("", getter), "unknown");
    EXPECT_TRUE(asked.empty()) << "an empty folder text touches nothing";

    SimDesk sim;
    sim.set_section("version_resources", {{"c:/wpharma/wpharma.exe", {{"ProductVersionMS", 0x70014}, {"ProductVersionLS", 0x30001}}}});
    ASSERT_TRUE(sim.write());
    EXPECT_EQ(wpharma_version("C:\\WPHARMA"), "7.20.3.1") << "default getter: the desk's version resources";
    EXPECT_EQ(wpharma_version("D:\\WPHARMA"), "unknown");
}

TEST(LgoProbeVersionTest, InstalledVersionIsTheHighestExactlyNamedEntryAsStored)
{
    using Entries = std::vector<platform::UninstallEntry>;
    const struct {
        Entries entries;
        std::string expected;
    } cases[] = {
        {{{"Velmora", "1.0.9"}, {"Velmora", "1.0.10"}}, "1.0.10"},
        {{{"Velmora", "1.2"}, {"Velmora", "1.2.0"}}, "1.2.0"},
        {{{"Velmora", "1.02"}, {"Velmora", "1.2"}}, "1.02"},
        {{{"Velmora", "1.2.9"}, {"velmora", "9.0"}, {"Velmora 2", "9.0"}, {"Velmora ", "9.0"}, {"Velmora", ""}},
         "1.2.9"},
        {{{"velmora", "9.0"}, {"Velmora", ""}}, "unknown"},
        {{}, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(installed_velmora_version({.entries = c.entries}), c.expected);
    }
    EXPECT_EQ(installed_velmora_version({.entries = Entries{{"Other", "3.1"}}, .display_name = "Other"}), "3.1");
}

TEST(LgoProbeVersionTest, InstalledVersionWalksBothUninstallKeysOfTheDeskRegistry)
{
    SimDesk sim;
    EXPECT_EQ(installed_velmora_version(), "unknown") << "no registry at all";
    sim.set_section("registry",
                    {{"HKLM",
                      {{"64", {{"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{A1}",
                                {{"DisplayName", "Velmora"}, {"DisplayVersion", "1.4.2"}}}}},
                       {"32", {{"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{B2}",
                                {{"DisplayName", "Velmora"}, {"DisplayVersion", "1.4.10"}}}}}}}});
    ASSERT_TRUE(sim.write());
    EXPECT_EQ(installed_velmora_version(), "1.4.10") << "the 32-bit entry under WOW6432Node counts too";
}

} // namespace lgo_probe_test
} // namespace velmora::rarazuvuv
