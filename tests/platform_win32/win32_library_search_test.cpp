#include "platform/library_search.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::platform {
namespace win32_library_search_test {

namespace fs = std::filesystem;

// Puts the process's PATH and current folder back on the way out.
class SearchScope {
public:
    SearchScope()
    {
        const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
        path_.resize(size);
        path_.resize(GetEnvironmentVariableW(L"PATH", path_.data(), size));
        folder_ = fs::current_path();
    }
    ~SearchScope()
    {
        SetEnvironmentVariableW(L"PATH", path_.c_str());
        fs::current_path(folder_);
    }
    SearchScope(const SearchScope&) = delete;
    SearchScope& operator=(const SearchScope&) = delete;

private:
    std::wstring path_;
    fs::path folder_;
};

bool loads(const wchar_t* name)
{
    HMODULE module = LoadLibraryW(name);
    if (module == nullptr) {
        return false;
    }
    FreeLibrary(module);
    return true;
}

// The restriction holds for the rest of the process: the cases before it show that the planted copies would be
// loaded without it, each under a name of its own (a library already loaded is found by its name alone).
TEST(Win32LibrarySearch, OnceRestrictedOnlyTheSystemFolderAndTheProgramsOwnFolderAreSearched)
{
    const fs::path planted = win32_test::test_folder() / "velmora_planted.dll";
    ASSERT_TRUE(fs::is_regular_file(planted));
    const fs::path root = fs::temp_directory_path() / "velmora-library-search";
    fs::remove_all(root);
    const fs::path current = root / "current";
    const fs::path on_path = root / "on-path";
    fs::create_directories(current);
    fs::create_directories(on_path);
    for (const char* when : {"before", "after"}) {
        fs::copy_file(planted, current / (std::string("velmora_current_") + when + ".dll"));
        fs::copy_file(planted, on_path / (std::string("velmora_path_") + when + ".dll"));
    }
    const SearchScope restored;
    fs::current_path(current);
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", on_path.c_str()));
    EXPECT_TRUE(loads(L"velmora_current_before.dll"));
    EXPECT_TRUE(loads(L"velmora_path_before.dll"));

    ASSERT_TRUE(restrict_library_search());
    EXPECT_FALSE(loads(L"velmora_current_after.dll"));
    EXPECT_FALSE(loads(L"velmora_path_after.dll"));
    EXPECT_TRUE(loads(L"velmora_planted.dll")); // beside the program
    EXPECT_TRUE(loads(L"version.dll")); // the system's folder
}

} // namespace win32_library_search_test
} // namespace velmora::platform
