#include "platform/single_instance.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/entry_kind.h"
#include "core/utf8_path.h"

#include "fixture_process.h"

#include <windows.h>
#include <winioctl.h>

namespace velmora::platform {
namespace win32_single_instance_test {

constexpr wchar_t LOCK_FILE_VARIABLE[] = L"VELMORA_TEST_LOCK_FILE";
constexpr wchar_t LOCK_EXPECT_VARIABLE[] = L"VELMORA_TEST_LOCK_EXPECT";

std::wstring variable(const wchar_t* name)
{
    std::wstring value(1024, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), 1024));
    return value;
}

// This test program started again to run only the other process's side; its exit code says whether that side
// found the lock as its parent expected.
DWORD run_other_process(const std::filesystem::path& lock_file, const wchar_t* expect)
{
    SetEnvironmentVariableW(LOCK_FILE_VARIABLE, lock_file.c_str());
    SetEnvironmentVariableW(LOCK_EXPECT_VARIABLE, expect);
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    std::wstring command = L"\"" + self + L"\" --gtest_brief=1 --gtest_filter=InstanceFileLockOtherProcess.*";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information);
    SetEnvironmentVariableW(LOCK_FILE_VARIABLE, nullptr);
    SetEnvironmentVariableW(LOCK_EXPECT_VARIABLE, nullptr);
    if (!started) {
        return 1000;
    }
    CloseHandle(information.hThread);
    DWORD code = 1001;
    if (WaitForSingleObject(information.hProcess, 30000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(information.hProcess, &code);
    }
    CloseHandle(information.hProcess);
    return code;
}

TEST(InstanceFileLockOtherProcess, FindsTheLockAsItsParentExpects)
{
    const std::wstring file = variable(LOCK_FILE_VARIABLE);
    if (file.empty()) {
        GTEST_SKIP() << "run by InstanceFileLock's tests in another process";
    }
    const auto lock = InstanceFileLock::try_acquire(file);
    EXPECT_EQ(lock.has_value(), variable(LOCK_EXPECT_VARIABLE) == L"taken");
}

TEST(InstanceFileLock, RefusedToASecondOpenAndToAnotherProcessUntilReleased)
{
    const auto file = win32_test::test_folder() / L"velmora_wp.lock";
    std::filesystem::remove(file);
    {
        auto held = InstanceFileLock::try_acquire(file);
        ASSERT_TRUE(held.has_value());
        held->replace_content("4242");
        held->replace_content("17");
        EXPECT_FALSE(InstanceFileLock::try_acquire(file).has_value()) << "a second open of this process";
        EXPECT_EQ(run_other_process(file, L"refused"), 0U);

        // Moved, the lock stays held.
        const InstanceFileLock moved = std::move(*held);
        held.reset();
        EXPECT_EQ(run_other_process(file, L"refused"), 0U);
    }
    EXPECT_EQ(run_other_process(file, L"taken"), 0U);
    std::ifstream written(file, std::ios::binary);
    std::stringstream content;
    content << written.rdbuf();
    EXPECT_EQ(content.str(), "17") << "the content replaced, not appended to";
    EXPECT_TRUE(InstanceFileLock::try_acquire(file).has_value());
}

std::string content_of(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Another account's second name (a hard link) or symbolic link of a user's file at the lock file's name, planted by
// `plant` (false when this system cannot): the lock is taken on a file of the program's own put in its place, and
// the user's file keeps its bytes.
void expect_replaced_when_planted(
    const wchar_t* folder_name,
    const std::function<bool(const std::filesystem::path& at, const std::filesystem::path& victim)>& plant)
{
    const auto folder = win32_test::test_folder() / folder_name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto victim = folder / L"victime é.txt";
    const auto file = folder / L"VelmoraUI_Feedback.lock";
    {
        std::ofstream(victim, std::ios::binary) << "do not touch";
    }
    if (!plant(file, victim)) {
        GTEST_SKIP() << "this system makes no symbolic link (Wine 8's CreateSymbolicLinkW makes nothing)";
    }
    auto lock = InstanceFileLock::try_acquire(file);
    ASSERT_TRUE(lock.has_value());
    lock->replace_content("4242");
    EXPECT_EQ(content_of(file), "4242");
    EXPECT_EQ(content_of(victim), "do not touch");
    EXPECT_EQ(run_other_process(file, L"refused"), 0U) << "the file put in place holds the lock";
}

TEST(InstanceFileLock, ASecondNameAtTheNameIsReplacedAndTheFileItSharesLeftAsItWas)
{
    expect_replaced_when_planted(L"verrou second nom", [](const auto& at, const auto& victim) {
        return CreateHardLinkW(at.c_str(), victim.c_str(), nullptr) != 0;
    });
}

TEST(InstanceFileLock, ALinkAtTheNameIsReplacedAndWhatItLeadsToLeftAsItWas)
{
    expect_replaced_when_planted(L"verrou lien", [](const auto& at, const auto& victim) {
        const bool made
            = CreateSymbolicLinkW(at.c_str(), victim.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
        const DWORD attributes = GetFileAttributesW(at.c_str());
        return made && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    });
}

// The mount point reparse data of a junction (REPARSE_DATA_BUFFER's MountPointReparseBuffer, which the user-mode
// headers do not declare).
struct MountPointReparse {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
};

// Makes the folder `at` a junction to `target`, as another account could; nothing when it is made, else why not.
std::optional<std::string> make_junction(const std::filesystem::path& at, const std::filesystem::path& target)
{
    if (!CreateDirectoryW(at.c_str(), nullptr)) {
        return "CreateDirectoryW failed (" + std::to_string(GetLastError()) + ")";
    }
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    const std::size_t names_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(MountPointReparse) + names_bytes);
    MountPointReparse header {};
    header.tag = IO_REPARSE_TAG_MOUNT_POINT;
    header.data_length = static_cast<WORD>(8 + names_bytes);
    header.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    header.print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
    header.print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
    std::memcpy(buffer.data(), &header, sizeof header);
    std::memcpy(buffer.data() + sizeof header, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + sizeof header + header.print_offset, print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    const HANDLE folder = CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return "the folder cannot be opened (" + std::to_string(GetLastError()) + ")";
    }
    DWORD returned = 0;
    const bool set = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                     nullptr, 0, &returned, nullptr)
        != 0;
    const DWORD error = GetLastError();
    CloseHandle(folder);
    if (!set) {
        return "FSCTL_SET_REPARSE_POINT refused (" + std::to_string(error) + ")";
    }
    if (core::entry_kind(at) != core::EntryKind::link) {
        return "FSCTL_SET_REPARSE_POINT answered but the folder shows no reparse point";
    }
    return std::nullopt;
}

// A junction of another account at the lock file's name is the link it is: removed itself, never taken for a folder
// that stops the start, and the lock taken on a file of the program's own; the folder it leads to keeps its files.
TEST(InstanceFileLock, AJunctionAtTheNameIsReplacedAndTheFolderItLeadsToLeftAsItWas)
{
    const auto folder = win32_test::test_folder() / L"verrou jonction";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / L"cible é");
    const auto target = folder / L"cible é";
    {
        std::ofstream(target / L"kept.txt", std::ios::binary) << "do not touch";
    }
    const auto file = folder / L"VelmoraUI_Feedback.lock";
    if (const auto not_made = make_junction(file, target)) {
        GTEST_SKIP() << "this system makes no junction: " << *not_made
                     << " (Wine 8 sets no reparse point); the opening's decision is checked in OwnFileOpening's tests";
    }
    auto lock = InstanceFileLock::try_acquire(file);
    ASSERT_TRUE(lock.has_value());
    lock->replace_content("4242");
    EXPECT_EQ(core::entry_kind(file), core::EntryKind::regular);
    EXPECT_EQ(content_of(file), "4242");
    EXPECT_EQ(content_of(target / L"kept.txt"), "do not touch");
}

TEST(InstanceFileLock, AFolderAtTheNameStopsTheStartSayingWhy)
{
    const auto file = win32_test::test_folder() / L"dossier verrou é.lock";
    std::filesystem::remove_all(file);
    std::filesystem::create_directories(file / L"kept");
    try {
        static_cast<void>(InstanceFileLock::try_acquire(file));
        ADD_FAILURE() << "a folder taken for the lock file";
    } catch (const std::system_error& error) {
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("le programme ne démarre pas : le fichier de verrou " + core::utf8_of_path(file)
                                     + " est un dossier : "))
            << error.what();
    }
    EXPECT_TRUE(std::filesystem::exists(file / L"kept"));
}

TEST(ProcessExists, TrueForThisProcessAndFalseForOneThatEnded)
{
    EXPECT_TRUE(process_exists(current_process_id()));
    EXPECT_EQ(current_process_id(), GetCurrentProcessId());
    DWORD ended_pid = 0;
    {
        win32_test::FixtureProcess fixture;
        ended_pid = fixture.pid();
        EXPECT_TRUE(process_exists(ended_pid));
    }
    EXPECT_FALSE(process_exists(ended_pid));
    EXPECT_FALSE(process_exists(0));
}

} // namespace win32_single_instance_test
} // namespace velmora::platform
