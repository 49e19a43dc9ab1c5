#include "platform/folders.h"

#include <map>

#include <gtest/gtest.h>

#include "support/sim_desk.h"

namespace velmora::platform {
namespace folders_test {

using Variables = std::map<std::string, std::string>;

EnvironmentLookup environment_of(Variables variables)
{
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional(it->second);
    };
}

std::shared_ptr<const Desk> desk_of(const nlohmann::json& document)
{
    return std::make_shared<const Desk>(parse_desk(document, "/desk/desk.json"));
}

TEST(DataDirTest, ResolutionOrder)
{
    const auto desk = desk_of({{"drives", {{"C:", "/drive-c"}}}, {"known_folders", {{"ProgramData", "/desk-pd"}}}});
    const auto bare_desk = desk_of(nlohmann::json::object());
    struct Case {
        const char* what;
        Variables variables;
        std::shared_ptr<const Desk> desk;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases = {
        {"ProgramData wins", {{"ProgramData", "/env-pd"}, {"PROGRAMDATA", "/env-upper"}}, desk, "/env-pd/Velmora"},
        {"upper-case spelling", {{"PROGRAMDATA", "/env-upper"}}, desk, "/env-upper/Velmora"},
        {"empty variable is unset", {{"ProgramData", ""}}, desk, "/desk-pd/Velmora"},
        {"Windows path through the desk's drive", {{"ProgramData", "C:\\ProgramData"}}, desk,
         "/drive-c/ProgramData/Velmora"},
        {"Windows path on an unmapped drive", {{"ProgramData", "E:\\PD"}}, desk, "/desk-pd/Velmora"},
        {"desk's known folder", {}, desk, "/desk-pd/Velmora"},
        {"desk without the folder", {}, bare_desk, "/fallback/Velmora"},
        {"no desk, no variable", {}, nullptr, "/fallback/Velmora"},
    };
    for (const auto& c : cases) {
        const FolderInputs inputs{
            .environment = environment_of(c.variables), .folder_map = c.desk, .default_program_data = "/fallback"};
        EXPECT_EQ(data_dir(inputs), c.expected) << c.what;
    }
}

TEST(DataDirTest, RealInputsFollowTheSimulatedDesk)
{
    velmora::testing::SimDesk sim;
    sim.set_known_folder("ProgramData", sim.folder() / "pd");
    ASSERT_TRUE(sim.write());
    auto inputs = current_folder_inputs();
    ASSERT_NE(inputs.folder_map, nullptr);
    inputs.environment = {};
    EXPECT_EQ(data_dir(inputs), sim.folder() / "pd" / "Velmora");
}

TEST(KnownFolderTest, DeskFirstThenEnvironment)
{
    const auto desk = desk_of({{"known_folders", {{"public", "/desk-public"}, {"ProgramFiles(x86)", "/desk-pf86"}}}});
    const FolderInputs inputs{.environment = environment_of({{"PUBLIC", "/env-public"},
                                                             {"LOCALAPPDATA", "/env-local"},
                                                             {"PROGRAMFILES", "/env-pf"}}),
                              .folder_map = desk,
                              .default_program_data = "/fallback"};
    EXPECT_EQ(known_folder(KnownFolder::Public, inputs), "/desk-public");
    EXPECT_EQ(known_folder(KnownFolder::ProgramFilesX86, inputs), "/desk-pf86");
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData, inputs), "/env-local");
    EXPECT_EQ(known_folder(KnownFolder::ProgramFiles, inputs), "/env-pf");
    EXPECT_EQ(known_folder(KnownFolder::ProgramData, inputs), std::nullopt);
}

TEST(MapWindowsPathTest, Table)
{
    const auto desk = desk_of({{"drives", {{"C:", "/drive-c"}, {"d", "/drive-d"}}}});
    struct Case {
        std::string windows;
        std::optional<std::filesystem::path> expected;
    };
    const std::vector<Case> cases = {
        {"C:\\ProgramData\\Velmora\\x.json", "/drive-c/ProgramData/Velmora/x.json"},
        {"c:\\ProgramData\\Velmora\\x.json", "/drive-c/ProgramData/Velmora/x.json"},
        {"D:/RarAzuvuv/data", "/drive-d/RarAzuvuv/data"},
        {"C:\\a\\\\b\\.\\c\\", "/drive-c/a/b/c"},
        {"C:\\a\\..\\..\\..\\etc", "/drive-c/etc"},
        {"C:\\", "/drive-c"},
        {"C:", "/drive-c"},
        {"E:\\Velmora", std::nullopt},
        {"relative\\file.txt", "relative\\file.txt"},
        {"/already/local", "/already/local"},
        {"C:drive-relative", "C:drive-relative"},
        {"\\\\server\\share\\f", "\\\\server\\share\\f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_windows_path(c.windows, *desk), c.expected) << c.windows;
    }
}

} // namespace
} // namespace velmora::platform
