#include "platform/exclusive_file.h"
#include "platform/private_temp.h"
#include "platform/win32/win32_directory_acl.h"
#include "platform/win32/win32_private_temp.h"
#include "platform/win32/win32_security.h"
#include "platform/win_error.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include "fixture_process.h"

namespace velmora::platform::win32 {
namespace win32_security_test {

std::filesystem::path fresh(const wchar_t* name)
{
    const auto path = win32_test::test_folder() / name;
    std::filesystem::remove_all(path);
    return path;
}

std::string read_all(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The list as Windows reads it back from the descriptor built for it.
std::wstring sddl_read_back(const std::string& sddl)
{
    const SecurityDescriptor descriptor(sddl);
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                         &text, nullptr);
    std::wstring result = text == nullptr ? L"" : text;
    LocalFree(text);
    return result;
}

TEST(Win32DirectoryAcl, SetsAProtectedListOfTheGivenAccountsInheritedByFilesAndFolders)
{
    const Win32DirectoryAcl acl;
    acl.bind_security_functions();
    const std::string account = acl.current_account_sid();
    EXPECT_EQ(account.rfind("S-1-5-", 0), 0U) << account;
    const std::wstring wide_account(account.begin(), account.end());

    EXPECT_EQ(sddl_read_back(protected_dacl_sddl({LOCAL_SYSTEM_SID, ADMINISTRATORS_SID, account}, true)),
              L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + wide_account + L")");
    EXPECT_EQ(sddl_read_back(protected_dacl_sddl({account}, false)), L"D:P(A;;FA;;;" + wide_account + L")");
    EXPECT_THROW(SecurityDescriptor(protected_dacl_sddl({"not-a-sid"}, true)), WinError);

    const auto folder = fresh(L"hardened");
    std::filesystem::create_directories(folder);
    EXPECT_NO_THROW(acl.set_protected_dacl(folder, hardened_acl_sids(account)));
    try {
        acl.set_protected_dacl(fresh(L"no_such_folder"), {account});
        ADD_FAILURE() << "a missing folder was given a list";
    } catch (const WinError& error) {
        EXPECT_EQ(error.code(), ERROR_FILE_NOT_FOUND) << error.what();
    }
}

TEST(ExclusiveFile, IsMadeNewForTheAccountAloneAndNeverOverAnExistingEntry)
{
    const auto file = fresh(L"sealed.bin");
    {
        ExclusiveFile made = ExclusiveFile::create(file);
        made.write(std::string("spool\0entry", 11));
        made.close();
        made.close();
    }
    EXPECT_EQ(read_all(file), std::string("spool\0entry", 11));

    try {
        ExclusiveFile::create(file);
        ADD_FAILURE() << "created over an existing file";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ERROR_FILE_EXISTS) << error.what();
    }
    EXPECT_THROW(ExclusiveFile::create(win32_test::test_folder()), std::system_error);
    EXPECT_EQ(read_all(file), std::string("spool\0entry", 11));

    ExclusiveFile again = recreate_exclusive_file(file);
    again.write("new");
    again.close();
    EXPECT_EQ(read_all(file), "new");
}

bool has_random_suffix(const std::filesystem::path& folder, const std::filesystem::path& taken)
{
    const std::wstring name = folder.filename().wstring();
    const std::wstring base = taken.filename().wstring() + L"-";
    return folder.parent_path() == taken.parent_path() && name.size() == base.size() + 16 && name.starts_with(base)
        && name.find_first_not_of(L"0123456789abcdef", base.size()) == std::wstring::npos;
}

TEST(PrivateTempFolder, IsTheUsersOwnFolderFoundAgainAndAFreshOneWhenAFileTakesItsName)
{
    const auto root = fresh(L"shared_temp");
    std::filesystem::create_directories(root);
    const std::string account = current_account_sid();
    const auto folder = private_temp_folder(root, "velmora-styles");
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, root / ("velmora-styles-" + account));
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    EXPECT_EQ(owner_sid(*folder), account);
    EXPECT_EQ(private_temp_folder(root, "velmora-styles"), folder) << "found again";

    const auto taken = root / ("taken-" + account);
    std::ofstream(taken) << "not a folder";
    const auto instead = private_temp_folder(root, "taken");
    ASSERT_TRUE(instead.has_value());
    EXPECT_TRUE(has_random_suffix(*instead, taken)) << instead->string();
    EXPECT_TRUE(std::filesystem::is_directory(*instead));
    EXPECT_EQ(owner_sid(*instead), account);
    EXPECT_EQ(read_all(taken), "not a folder");
    EXPECT_EQ(private_temp_folder(root, "taken"), instead) << "the earlier fresh folder is used again";

    const auto other_root = fresh(L"shared_temp_2");
    std::filesystem::create_directories(other_root);
    std::ofstream(other_root / ("taken-" + account)) << "not a folder";
    const auto elsewhere = private_temp_folder(other_root, "taken");
    ASSERT_TRUE(elsewhere.has_value());
    EXPECT_NE(elsewhere->filename(), instead->filename()) << "a name nobody can guess";
}

TEST(PrivateTempFolder, IsMadeWithTheAccountNamedAsOwner)
{
    const std::string account = current_account_sid();
    const SecurityDescriptor descriptor(private_folder_sddl(account));
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor.get(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::wstring read_back = text;
    LocalFree(text);
    const std::wstring wide_account(account.begin(), account.end());
    EXPECT_EQ(read_back, L"O:" + wide_account + L"D:P(A;OICI;FA;;;" + wide_account + L")");
}

// An ordinary account cannot make a folder owned by another one: another account's folder, or one left to the
// token's default owner (the Administrators group under SYSTEM), is played by the owner reader.
TEST(PrivateTempFolder, AFolderOfAnotherOwnerUnderItsNameIsLeftAlone)
{
    const auto root = fresh(L"shared_temp_owned");
    std::filesystem::create_directories(root);
    const std::string account = current_account_sid();
    const auto planted = root / ("velmora-updater-" + account);
    std::filesystem::create_directories(planted);
    std::ofstream(planted / "planted.txt") << "left";
    const PrivateTempAccount played {.sid = account, .owner_of = [&](void* handle, const std::filesystem::path& path) {
                                         return path == planted ? std::string(ADMINISTRATORS_SID)
                                                                : handle_owner_sid(handle);
                                     }};
    const auto folder = private_temp_folder_for(root, "velmora-updater", played);
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(has_random_suffix(*folder, planted)) << folder->string();
    EXPECT_EQ(read_all(planted / "planted.txt"), "left");
    EXPECT_EQ(private_temp_folder_for(root, "velmora-updater", played), folder);

    const PrivateTempAccount nothing_ours {.sid = account, .owner_of = [](void*, const std::filesystem::path&) {
                                               return std::string("S-1-5-21-1-2-3-1001");
                                           }};
    const auto none_root = fresh(L"shared_temp_none");
    std::filesystem::create_directories(none_root);
    EXPECT_EQ(private_temp_folder_for(none_root, "velmora-updater", nothing_ours), std::nullopt)
        << "a folder that is not the account's own, even one made now, is never used";
    EXPECT_TRUE(std::filesystem::is_empty(none_root)) << "and what was made for nothing is gone";
}

// The folder the account would use again is found without anything made: its own name's, else its earlier one
// with a random end where another owner holds that name.
TEST(PrivateTempFolder, AnExistingOneIsFoundWithoutMakingAny)
{
    const auto root = fresh(L"shared_temp_existing");
    std::filesystem::create_directories(root);
    const std::string account = current_account_sid();
    EXPECT_EQ(existing_private_temp_folder(root, "velmora-updater"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(root)) << "nothing made";
    const auto made = private_temp_folder(root, "velmora-updater");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(existing_private_temp_folder(root, "velmora-updater"), made);

    const auto planted = root / ("taken-" + account);
    std::filesystem::create_directories(planted);
    const PrivateTempAccount played {.sid = account, .owner_of = [&](void* handle, const std::filesystem::path& path) {
                                         return path == planted ? std::string(ADMINISTRATORS_SID)
                                                                : handle_owner_sid(handle);
                                     }};
    EXPECT_EQ(existing_private_temp_folder_for(root, "taken", played), std::nullopt);
    const auto instead = private_temp_folder_for(root, "taken", played);
    ASSERT_TRUE(instead.has_value());
    EXPECT_EQ(existing_private_temp_folder_for(root, "taken", played), instead);
}

// However many folders of other accounts bear names of the fresh form, the account's earlier folder is found
// again: no run leaves a new folder behind.
TEST(PrivateTempFolder, SquattedNamesNeverMakeANewFolderEachRun)
{
    const auto root = fresh(L"shared_temp_squatted");
    std::filesystem::create_directories(root);
    const std::string account = current_account_sid();
    const auto fixed = root / ("velmora-updater-" + account);
    std::ofstream(fixed) << "not a folder";
    const auto folder = private_temp_folder(root, "velmora-updater");
    ASSERT_TRUE(folder.has_value());
    std::vector<std::filesystem::path> squatted;
    for (int i = 0; i < 200; ++i) {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016x", i);
        squatted.push_back(root / ("velmora-updater-" + account + "-" + digits));
        std::filesystem::create_directory(squatted.back());
    }
    const PrivateTempAccount played {.sid = account, .owner_of = [&](void* handle, const std::filesystem::path& path) {
                                         return path == *folder ? handle_owner_sid(handle)
                                                                : std::string("S-1-5-21-1-2-3-1001");
                                     }};
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(private_temp_folder_for(root, "velmora-updater", played), folder) << run;
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root)) {
        ++entries;
    }
    EXPECT_EQ(entries, squatted.size() + 2);
}

unsigned long __stdcall played_temp_path2(unsigned long size, wchar_t* buffer)
{
    const std::wstring folder = L"C:\\Windows\\SystemTemp\\";
    if (size <= folder.size()) {
        return static_cast<unsigned long>(folder.size() + 1);
    }
    std::copy(folder.begin(), folder.end(), buffer);
    buffer[folder.size()] = L'\0';
    return static_cast<unsigned long>(folder.size());
}

TEST(PrivateTempFolder, ItsRootIsGetTempPath2WsWhereOfferedElseGetTempPathWs)
{
    EXPECT_EQ(temp_root_from(&played_temp_path2), std::filesystem::path(L"C:\\Windows\\SystemTemp\\"));
    wchar_t classic[MAX_PATH + 1] {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, classic), 0U);
    EXPECT_EQ(temp_root_from(nullptr), std::filesystem::path(classic));
    const auto root = account_temp_root();
    ASSERT_TRUE(root.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(*root)) << root->string();
    // Under an ordinary account both give its own temporary folder.
    EXPECT_EQ(root, temp_root_from(nullptr));
}

// Wine makes no link or junction (below): one is played by the attribute reader, on a real folder of the account.
TEST(PrivateTempFolder, ALinkOrAJunctionUnderItsNameIsLeftAlone)
{
    const auto root = fresh(L"shared_temp_reparse");
    std::filesystem::create_directories(root);
    const std::string account = current_account_sid();
    const auto planted = root / ("velmora-updater-" + account);
    std::filesystem::create_directories(planted);
    std::ofstream(planted / "planted.txt") << "left";
    const PrivateTempAccount played {
        .sid = account,
        .owner_of = [](void* handle, const std::filesystem::path&) { return handle_owner_sid(handle); },
        .attributes_of = [&](void* handle, const std::filesystem::path& path) -> std::optional<std::uint32_t> {
            const auto real = held_entry_attributes(handle, path);
            if (real && path == planted) {
                return *real | FILE_ATTRIBUTE_REPARSE_POINT;
            }
            return real;
        }};
    const auto folder = private_temp_folder_for(root, "velmora-updater", played);
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(has_random_suffix(*folder, planted)) << folder->string();
    EXPECT_EQ(read_all(planted / "planted.txt"), "left");
    EXPECT_EQ(private_temp_folder_for(root, "velmora-updater", played), folder);
}

TEST(PrivateTempFolder, ALinkUnderItsNameIsNeverFollowed)
{
    const auto root = fresh(L"shared_temp_linked");
    const auto target = fresh(L"link_target");
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(target);
    const std::string account = current_account_sid();
    const auto link = root / ("velmora-updater-" + account);
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "this Wine makes no symbolic link to a folder (error " << GetLastError() << ")";
    }
    const DWORD kind = GetFileAttributesW(link.c_str());
    if (kind == INVALID_FILE_ATTRIBUTES || (kind & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "this Wine makes no link to a folder: CreateSymbolicLinkW succeeds and leaves nothing there";
    }
    const auto folder = private_temp_folder(root, "velmora-updater");
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(has_random_suffix(*folder, link)) << folder->string();
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

} // namespace win32_security_test
} // namespace velmora::platform::win32
