#include "rarazuvuv/lgo_probe.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "support/sim_desk.h"

namespace velmora::rarazuvuv {
namespace lgo_probe_test {

namespace fs = std::filesystem;
using velmora::testing::SimDesk;

// Two drives of the simulated desk, with files whose modification times the tests set.
class LgoProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        c_root = sim.set_drive("C:");
        d_root = sim.set_drive("D:");
        ASSERT_TRUE(sim.write());
    }

    std::shared_ptr<const platform::Desk> desk() const { return platform::DeskSource().current(); }

    // Creates the file and sets its modification time to `seconds` since 1970.
    static void touch(const fs::path& file, double seconds)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        const auto system_time = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
        fs::last_write_time(file, std::chrono::file_clock::from_sys(system_time));
    }

    DiscoverOptions options_without_process() const
    {
        DiscoverOptions options;
        options.running = [] { return std::optional<std::string>(); };
        options.desk = desk();
        return options;
    }

    SimDesk sim;
    fs::path c_root;
    fs::path d_root;
};

TEST_F(LgoProbeTest, FreshnessPrefersVolatileFilesThenAnyRootFile)
{
    touch(c_root / "WPHARMA" / "WPHARMA.EXE", 5000.0);
    touch(c_root / "WPHARMA" / "integration.log", 1000.0);
    touch(c_root / "WPHARMA" / "wpharma.ini", 2000.0); // case does not matter on Windows
    touch(c_root / "WPHARMA" / "sub" / "deep.log", 9000.0); // not at the root
    touch(d_root / "WPHARMA" / "WPHARMA.EXE", 3000.0);
    touch(d_root / "WPHARMA" / "notes.txt", 3500.0);
    fs::create_directories(d_root / "EMPTY");
    const auto current = desk();

    EXPECT_DOUBLE_EQ(folder_freshness("C:\\WPHARMA", *current), 2000.0) << "volatile files outrank the exe";
    EXPECT_DOUBLE_EQ(folder_freshness("D:\\WPHARMA", *current), 3500.0) << "no volatile file: any root file";
    EXPECT_DOUBLE_EQ(folder_freshness("D:\\EMPTY", *current), 0.0);
    EXPECT_DOUBLE_EQ(folder_freshness("D:\\MISSING", *current), 0.0);
    EXPECT_DOUBLE_EQ(folder_freshness("Q:\\WPHARMA", *current), 0.0) << "unmapped drive";
}

TEST_F(LgoProbeTest, RunningExecutableWinsOverEveryCandidate)
{
    touch(c_root / "WPHARMA" / "WPHARMA.EXE", 5000.0);
    sim.add_process(300, "explorer.exe", "C:\\Windows\\explorer.exe");
    sim.add_process(410, "wpharma.exe", "E:\\Autre\\WPHARMA\\WPHARMA.EXE");
    ASSERT_TRUE(sim.write());

    DiscoverOptions options;
    options.cached = "C:\\WPHARMA";
    options.processes = std::make_shared<const platform::DeskProcessList>(std::make_shared<const platform::DeskSource>());
    options.desk = desk();
    EXPECT_EQ(discover_wpharma_dir(options), "E:\\Autre\\WPHARMA");

}

TEST_F(LgoProbeTest, UnqueryableProcessFallsBackToDrives)
{
    touch(c_root / "WPHARMA" / "WPHARMA.EXE", 5000.0);
    sim.add_process(410, "WPHARMA.EXE", std::nullopt);
    ASSERT_TRUE(sim.write());
    DiscoverOptions options;
    options.desk = desk();
    options.processes = std::make_shared<const platform::DeskProcessList>(std::make_shared<const platform::DeskSource>());
    EXPECT_EQ(discover_wpharma_dir(options), "C:\\WPHARMA");
}

TEST_F(LgoProbeTest, DriveFoldersRankedByFreshnessAndKeptOnlyWithTheExecutable)
{
    touch(c_root / "WPHARMA" / "WPHARMA.EXE", 100.0);
    touch(c_root / "WPHARMA" / "zevevidaz.log", 1000.0); // stale copy
    touch(d_root / "WPHARMA" / "WPHARMA.EXE", 100.0);
    touch(d_root / "WPHARMA" / "zevevidaz.log.txt", 8000.0); // live folder
    EXPECT_EQ(discover_wpharma_dir(options_without_process()), "D:\\WPHARMA");

    fs::remove(d_root / "WPHARMA" / "WPHARMA.EXE");
    EXPECT_EQ(discover_wpharma_dir(options_without_process()), "C:\\WPHARMA") << "a folder without the exe is no candidate";

    fs::remove(c_root / "WPHARMA" / "WPHARMA.EXE");
    EXPECT_EQ(discover_wpharma_dir(options_without_process()), std::nullopt);
}

TEST_F(LgoProbeTest, CachedFolderJoinsTheCandidatesOnlyWhenItHoldsTheExecutable)
{
    touch(c_root / "WPHARMA" / "WPHARMA.EXE", 100.0);
    touch(c_root / "WPHARMA" / "integration.log", 1000.0);
    touch(d_root / "Pharma" / "WPH" / "WPHARMA.EXE", 100.0);
    touch(d_root / "Pharma" / "WPH" / "integration.log", 9000.0);
    touch(d_root / "Old" / "integration.log", 99999.0);

    auto options = options_without_process();
    options.cached = "D:\\Pharma\\WPH";
    EXPECT_EQ(discover_wpharma_dir(options), "D:\\Pharma\\WPH");

    options.cached = "D:\\Old"; // fresher but no executable
    EXPECT_EQ(discover_wpharma_dir(options), "C:\\WPHARMA");

    options.cached = std::string();
    EXPECT_EQ(discover_wpharma_dir(options), "C:\\WPHARMA");
}

TEST_F(LgoProbeTest, GivenCandidatesAndFreshnessAreUsedAsTheyAre)
{
    const std::map<std::string, double> fresh = {{"A", 5.0}, {"B", 7.0}, {"C", 7.0}};
    auto options = options_without_process();
    options.candidates = std::vector<std::string>{"A", "B", "C"};
    options.freshness = [&](const std::string& folder) { return fresh.at(folder); };
    EXPECT_EQ(discover_wpharma_dir(options), "B") << "highest first, ties keep their order";

    options.candidates = std::vector<std::string>{};
    EXPECT_EQ(discover_wpharma_dir(options), std::nullopt);
}

TEST(LgoProbePathTest, ParentFolderOfWindowsAndLocalPaths)
{
    EXPECT_EQ(parent_folder_text("C:\\WPHARMA\\WPHARMA.EXE"), "C:\\WPHARMA");
    EXPECT_EQ(parent_folder_text("/opt/wph/WPHARMA.EXE"), "/opt/wph");
    EXPECT_EQ(parent_folder_text("WPHARMA.EXE"), "");
}

} // namespace
} // namespace velmora::rarazuvuv
