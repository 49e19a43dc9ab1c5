#include "rarazuvuv/windows_paths.h"

#include <map>

#include <gtest/gtest.h>

namespace velmora::rarazuvuv {
namespace windows_paths_test {

TEST(WindowsPathsTest, ParentFolderKeepsDriveRootsWhole)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\WPHARMA\\WPHARMA.EXE", "C:\\WPHARMA"},
        {"C:\\WPHARMA.EXE", "C:\\"},
        {"E:\\Soft\\\\WPHARMA.EXE", "E:\\Soft"},
        {"C:/Soft/WPHARMA.EXE", "C:/Soft"},
        {"\\\\srv\\share\\WPHARMA.EXE", "\\\\srv\\share\\"},
        {"/opt/wph/WPHARMA.EXE", "/opt/wph"},
        {"C:WPHARMA.EXE", "C:"},
        {"WPHARMA.EXE", ""},
    };
    for (const auto& [path, folder] : cases) {
        EXPECT_EQ(parent_folder_text(path), folder) << path;
    }
}

TEST(WindowsPathsTest, JoinAddsOneSeparatorWhereNeeded)
{
    EXPECT_EQ(join_windows_path("C:\\WPHARMA", "WPHARMA.EXE"), "C:\\WPHARMA\\WPHARMA.EXE");
    EXPECT_EQ(join_windows_path("C:\\", "WPHARMA"), "C:\\WPHARMA");
    EXPECT_EQ(join_windows_path("D:/Apps/", "x"), "D:/Apps/x");
    EXPECT_EQ(join_windows_path("C:", "x"), "C:x");
    EXPECT_EQ(join_windows_path("", "x"), "x");
}

TEST(WindowsPathsTest, ExpandsTheThreeReferenceFormsAndLeavesUnsetOnesAsWritten)
{
    const std::map<std::string, std::string> variables = {
        {"LOCALAPPDATA", "C:\\Users\\pc\\AppData\\Local"}, {"PF", "C:\\Program Files"}, {"EMPTY", ""}};
    const platform::EnvironmentLookup environment = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional(it->second);
    };
    const std::pair<const char*, const char*> cases[] = {
        {"%LOCALAPPDATA%\\VirtualStore", "C:\\Users\\pc\\AppData\\Local\\VirtualStore"},
        {"%localappdata%\\x", "C:\\Users\\pc\\AppData\\Local\\x"},
        {"${PF}\\RarAzuvuv", "C:\\Program Files\\RarAzuvuv"},
        {"$PF\\RarAzuvuv", "C:\\Program Files\\RarAzuvuv"},
        {"$PFX\\a", "$PFX\\a"},
        {"%NOPE%\\a", "%NOPE%\\a"},
        {"${NOPE}", "${NOPE}"},
        {"[%EMPTY%]", "[]"},
        {"100%% $$5 $", "100% $5 $"},
        {"'%PF%' %PF%", "'%PF%' C:\\Program Files"},
        {"50% off", "50% off"},
        {"${PF", "${PF"},
        {"C:\\WPHARMA\\TELECOM", "C:\\WPHARMA\\TELECOM"},
    };
    for (const auto& [text, expanded] : cases) {
        EXPECT_EQ(expand_environment_variables(text, environment), expanded) << text;
    }
    EXPECT_EQ(expand_environment_variables("%PF%", {}), "%PF%") << "no environment";
}

} // namespace windows_paths_test
} // namespace velmora::rarazuvuv
