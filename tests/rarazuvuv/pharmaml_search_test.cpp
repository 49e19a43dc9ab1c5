#include "rarazuvuv/pharmaml_telecom_search.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/sim_desk.h"
#include "platform/desk/desk_registry.h"

namespace velmora::rarazuvuv {
namespace pharmaml_search_test {

namespace fs = std::filesystem;
using velmora::testing::SimDesk;

constexpr const char* APP_PATHS = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WPHARMA.EXE";

// Drives C: and D: of a simulated desk, a LOCALAPPDATA folder, and installations the tests lay out.
class PharmaMLSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        c_root = sim.set_drive("C:");
        d_root = sim.set_drive("D:");
        local_app_data = sim.folder() / "LocalAppData";
        fs::create_directories(local_app_data);
        ASSERT_TRUE(sim.write());
    }

    static void touch(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }

    // An installation: WPHARMA.EXE in the folder, and its TELECOM folder when asked.
    static void install(const fs::path& folder, bool with_telecom = true)
    {
        touch(folder / "WPHARMA.EXE");
        if (with_telecom) {
            fs::create_directories(folder / "TELECOM");
        }
    }

    TelecomSearchHooks hooks()
    {
        return {.desk = platform::DeskSource().current(),
                .running_dir = [this] { return running; },
                .drive_roots = {},
                .freshness = [this](const std::string& folder) { return scores.contains(folder) ? scores[folder] : 0.0; },
                .registered_dirs = {},
                .registry = {},
                .environment = [this](const std::string& name) -> std::optional<std::string> {
                    const auto it = environment.find(name);
                    return it == environment.end() ? std::nullopt : std::optional(it->second);
                }};
    }

    std::string telecom_of(const std::string& root)
    {
        return detail::_telecom(root, *platform::DeskSource().current(), hooks().environment);
    }

    SimDesk sim;
    fs::path c_root;
    fs::path d_root;
    fs::path local_app_data;
    std::optional<std::string> running;
    std::map<std::string, double> scores;
    std::map<std::string, std::string> environment;
};

TEST_F(PharmaMLSearchTest, OverrideNamingAFolderIsTakenAsItIs)
{
    install(c_root / "WPHARMA");
    fs::create_directories(d_root / "PML");
    EXPECT_EQ(find_telecom(std::nullopt, "D:\\PML", hooks()), d_root / "PML");
    // A missing override leaves the other rules to decide.
    EXPECT_EQ(find_telecom(std::nullopt, "D:\\Absent", hooks()), c_root / "WPHARMA" / "TELECOM");
    EXPECT_EQ(find_telecom(std::nullopt, "", hooks()), c_root / "WPHARMA" / "TELECOM");
}

TEST_F(PharmaMLSearchTest, RunningInstanceDecidesAlone)
{
    install(c_root / "WPHARMA");
    install(d_root / "Soft" / "WPHARMA", false);
    running = "D:\\Soft\\WPHARMA";
    EXPECT_EQ(find_telecom(std::nullopt, std::nullopt, hooks()), std::nullopt);
    fs::create_directories(d_root / "Soft" / "WPHARMA" / "TELECOM");
    EXPECT_EQ(find_telecom(std::nullopt, std::nullopt, hooks()), d_root / "Soft" / "WPHARMA" / "TELECOM");
}

TEST_F(PharmaMLSearchTest, FreshestCandidateWinsAndTiesFollowTheSearchOrder)
{
    // Registered through App Paths, with a variable in its value.
    install(d_root / "Apps" / "RZ");
    environment["RZ_HOME"] = "D:\\Apps\\RZ";
    sim.set_section("registry", {{"HKCU", {{"32", {{APP_PATHS, {{"", "\"%RZ_HOME%\\WPHARMA.EXE\""}}}}}}}});
    ASSERT_TRUE(sim.write());
    install(c_root / "Program Files (x86)" / "RarAzuvuv");
    install(c_root / "WPHARMA", false); // no TELECOM: never a candidate
    fs::create_directories(d_root / "RarAzuvuv" / "TELECOM"); // no WPHARMA.EXE: never a candidate
    install(d_root / "Configured");

    auto search = hooks();
    search.registry = std::make_shared<const platform::DeskRegistry>(std::make_shared<const platform::DeskSource>());
    EXPECT_EQ(find_telecom("D:\\Configured", std::nullopt, search), d_root / "Apps" / "RZ" / "TELECOM");

    scores["C:\\Program Files (x86)\\RarAzuvuv"] = 50.0;
    scores["D:\\Configured"] = 50.0;
    EXPECT_EQ(find_telecom("D:\\Configured", std::nullopt, search),
              c_root / "Program Files (x86)" / "RarAzuvuv" / "TELECOM");
    scores["D:\\Configured"] = 51.0;
    EXPECT_EQ(find_telecom("D:\\Configured", std::nullopt, search), d_root / "Configured" / "TELECOM");
    scores["C:\\WPHARMA"] = 99.0;
    scores["D:\\RarAzuvuv"] = 99.0;
    EXPECT_EQ(find_telecom("D:\\Configured", std::nullopt, search), d_root / "Configured" / "TELECOM");
}

TEST_F(PharmaMLSearchTest, TelecomFolderOfAnInstallation)
{
    EXPECT_EQ(telecom_of("C:\\WPHARMA"), "C:\\WPHARMA\\TELECOM"); // need not exist
    // A program folder without TELECOM uses the one beside it, existing or not.
    fs::create_directories(c_root / "RarAzuvuv" / "PROGRAMME");
    EXPECT_EQ(telecom_of("C:\\RarAzuvuv\\PROGRAMME"), "C:\\RarAzuvuv\\TELECOM");
    EXPECT_EQ(telecom_of("C:\\RarAzuvuv\\Bin\\"), "C:\\RarAzuvuv\\TELECOM");
    fs::create_directories(c_root / "RarAzuvuv" / "Program" / "TELECOM");
    EXPECT_EQ(telecom_of("C:\\RarAzuvuv\\Program"), "C:\\RarAzuvuv\\Program\\TELECOM");
    EXPECT_EQ(telecom_of("C:\\RarAzuvuv\\Programs"), "C:\\RarAzuvuv\\Programs\\TELECOM");
}

TEST_F(PharmaMLSearchTest, VirtualStoreCopyHoldingTheLogIsPreferred)
{
    install(d_root / "RarAzuvuv");
    const fs::path copy = local_app_data / "VirtualStore" / "RarAzuvuv" / "TELECOM";
    fs::create_directories(copy);
    environment["LOCALAPPDATA"] = local_app_data.string();
    // Without pml.log the copy is not used.
    EXPECT_EQ(telecom_of("D:\\RarAzuvuv"), "D:\\RarAzuvuv\\TELECOM");
    touch(copy / "PML.LOG");
    EXPECT_EQ(telecom_of("D:\\RarAzuvuv"), copy.string()); // the drive letter is not kept
    EXPECT_EQ(find_telecom(std::nullopt, std::nullopt, hooks()), copy);
    EXPECT_EQ(telecom_of("\\\\serveur\\RarAzuvuv"), "\\\\serveur\\RarAzuvuv\\TELECOM"); // a share has no copy
    environment.erase("LOCALAPPDATA");
    EXPECT_EQ(telecom_of("D:\\RarAzuvuv"), "D:\\RarAzuvuv\\TELECOM");
}

TEST_F(PharmaMLSearchTest, RegisteredFoldersInHiveAndViewOrder)
{
    sim.set_section("registry",
                    {{"HKLM", {{"64", {{APP_PATHS, {{"", "E:\\Lm64\\WPHARMA.EXE"}}}}},
                               {"32", {{APP_PATHS, {{"", 7}}}}}}},
                     {"HKCU", {{"64", {{APP_PATHS, {{"", "\"$UNSET_VAR\\WPHARMA.EXE\""}}}}},
                               {"32", {{APP_PATHS, {{"", "C:\\Cu32\\WPHARMA.EXE"}}}}}}}});
    ASSERT_TRUE(sim.write());
    const platform::DeskRegistry registry(std::make_shared<const platform::DeskSource>());
    EXPECT_EQ(detail::_registered_dirs(registry, hooks().environment),
              (std::vector<std::string>{"C:\\Cu32", "$UNSET_VAR", "E:\\Lm64"}));
}

} // namespace pharmaml_search_test
} // namespace velmora::rarazuvuv
