// Text where it enters the program on Windows: a command line with an accented folder read from the wide command
// line (argv is in the ANSI code page), bytes and names that are no well-formed text converted without throwing,
// alike by core's paths and the Windows calls' wide text, and an environment variable set through the wide API.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "core/utf8_path.h"
#include "fixture_process.h"
#include "platform/folders.h"
#include "platform/program_arguments.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_program_arguments.h"

namespace velmora::platform {
namespace win32_text_edge_test {

constexpr const wchar_t* ARGUMENTS_FILE_VARIABLE = L"VELMORA_ARGUMENTS_FILE";
const std::string ACCENTED_CONFIG = "C:\\Pharmacie \xC3\x89t\xC3\xA9\\config.json";

std::wstring variable(const wchar_t* name)
{
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

// Run in a copy of this program started by the test below: writes the arguments it reads, one a line.
TEST(ProgramArgumentsOfAChild, WrittenAsTheChildReadsThem)
{
    const std::wstring file = variable(ARGUMENTS_FILE_VARIABLE);
    if (file.empty()) {
        GTEST_SKIP() << "run by ProgramArguments' test in another process";
    }
    std::ofstream out {std::filesystem::path(file), std::ios::binary};
    for (const std::string& argument : program_arguments(__argc, __argv)) {
        out << argument << '\n';
    }
}

TEST(ProgramArguments, AnAccentedFolderOnTheCommandLineArrivesAsUtf8)
{
    const std::filesystem::path file = win32_test::test_folder() / L"arguments.txt";
    std::filesystem::remove(file);
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    std::wstring command = L"\"" + self + L"\" --gtest_brief=1 --gtest_filter=ProgramArgumentsOfAChild.* --config \""
        + win32::widen(ACCENTED_CONFIG) + L"\"";
    SetEnvironmentVariableW(ARGUMENTS_FILE_VARIABLE, file.c_str());
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information {};
    const BOOL started
        = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information);
    SetEnvironmentVariableW(ARGUMENTS_FILE_VARIABLE, nullptr);
    ASSERT_TRUE(started);
    CloseHandle(information.hThread);
    EXPECT_EQ(WaitForSingleObject(information.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(information.hProcess);

    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[3], "--config");
    EXPECT_EQ(lines[4], ACCENTED_CONFIG);
    EXPECT_EQ(core::path_from_utf8(lines[4]).wstring(), L"C:\\Pharmacie \u00C9t\u00E9\\config.json");
    EXPECT_EQ(core::path_from_utf8(lines[0]), std::filesystem::path(self));
}

TEST(ProgramArguments, TheWideCommandLineIsSplitAsTheRuntimeSplitsIt)
{
    EXPECT_EQ(win32::arguments_of_command_line(L"\"C:\\Pharmacie \u00C9t\u00E9\\velmora_updater_wp.exe\" --config "
                                               L"\"C:\\Pharmacie \u00C9t\u00E9\\config.json\" --self-test"),
              (std::vector<std::string> {"C:\\Pharmacie \xC3\x89t\xC3\xA9\\velmora_updater_wp.exe", "--config",
                                         ACCENTED_CONFIG, "--self-test"}));
}

TEST(TextAtTheEdge, BytesAndUnitsThatAreNoTextBecomeTheReplacementCharacterAlikeOnBothSides)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring wide;
    };
    const Case cases[] = {
        {"well-formed", "C:\\Pharmacie \xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80", L"C:\\Pharmacie \u00C9t\u00E9 \U0001F600"},
        // The command line's ANSI bytes (code page 1252) of "Été".
        {"code page 1252", "C:\\Pharmacie \xC9t\xE9\\config.json", L"C:\\Pharmacie \uFFFDt\uFFFD\\config.json"},
        {"a cut sequence", "a\xE2\x82", L"a\uFFFD\uFFFD"},
        {"a stray continuation", "\x80z", L"\uFFFDz"},
        {"an overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::path_from_utf8(c.bytes).wstring(), c.wide);
        EXPECT_EQ(win32::widen(c.bytes), c.wide);
    }

    // A surrogate without its pair, legal in an NTFS name, read back as U+FFFD; a pair read as its character.
    const std::pair<std::wstring, std::string> units[] = {
        {std::wstring(L"a") + wchar_t(0xD800) + L"b",
         "a\xEF\xBF\xBD"
         "b"},
        {std::wstring(L"a") + wchar_t(0xDC00), "a\xEF\xBF\xBD"},
        {std::wstring(L"\U0001F600"), "\xF0\x9F\x98\x80"},
    };
    for (const auto& [wide, utf8] : units) {
        EXPECT_EQ(core::utf8_of_path(std::filesystem::path(wide)), utf8);
        EXPECT_EQ(win32::narrow(wide), utf8);
    }
}

TEST(TextAtTheEdge, AFileNamedWithALoneSurrogateIsListedAndNamedWithoutThrowing)
{
    const std::filesystem::path folder = win32_test::test_folder() / L"surrogate";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::wstring name = std::wstring(L"ordonnance ") + wchar_t(0xD83D) + L".pdf";
    const HANDLE made
        = CreateFileW((folder / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "this file system refuses a name with a lone surrogate (" << GetLastError() << ")";
    }
    CloseHandle(made);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(core::utf8_of_path(entry.path().filename()));
    }
    EXPECT_EQ(names, std::vector<std::string> {"ordonnance \xEF\xBF\xBD.pdf"});
}

TEST(ProcessEnvironment, AVariableSetAsUtf8ReachesAChildAsItsWideText)
{
    const std::string value = "C:\\Program Files\\Pharmacie \xC3\x89t\xC3\xA9\\tesseract\\tessdata";
    set_process_environment("VELMORA_TESSDATA_TEST", value);
    EXPECT_EQ(variable(L"VELMORA_TESSDATA_TEST"), win32::widen(value));
    EXPECT_EQ(std::wstring(_wgetenv(L"VELMORA_TESSDATA_TEST")), win32::widen(value));
    EXPECT_EQ(process_environment()("VELMORA_TESSDATA_TEST"), value);

    // What a program started now finds in its environment block.
    wchar_t* block = GetEnvironmentStringsW();
    ASSERT_NE(block, nullptr);
    bool found = false;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        found = found || std::wstring(entry) == L"VELMORA_TESSDATA_TEST=" + win32::widen(value);
    }
    FreeEnvironmentStringsW(block);
    EXPECT_TRUE(found);
    SetEnvironmentVariableW(L"VELMORA_TESSDATA_TEST", nullptr);
}

} // namespace win32_text_edge_test
} // namespace velmora::platform
