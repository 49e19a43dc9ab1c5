#include "platform/exclusive_file.h"
#include "platform/private_temp.h"
#include "platform/win32/win32_directory_acl.h"
#include "platform/win32/win32_security.h"
#include "platform/win_error.h"

#include <fstream>
#include <sstream>
#include <system_error>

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

TEST(PrivateTempFolder, IsTheUsersOwnFolderFoundAgainAndNothingWhenAFileTakesItsName)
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

    std::ofstream(root / ("taken-" + account)) << "not a folder";
    EXPECT_EQ(private_temp_folder(root, "taken"), std::nullopt);
}

} // namespace win32_security_test
} // namespace velmora::platform::win32
