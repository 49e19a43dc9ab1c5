#include "platform/win32/win32_registry.h"

#include <fstream>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::platform::win32 {
namespace win32_registry_test {

constexpr wchar_t UNINSTALL[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraRegistryTest";

// Writes one key with a text and a number in the given view of HKLM, and removes it at the end of the test.
class WrittenKey {
public:
    WrittenKey(REGSAM view, const wchar_t* path, const wchar_t* text, DWORD number) : view_(view), path_(path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
        RegSetValueExW(key, L"EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
        RegCloseKey(key);
    }
    ~WrittenKey() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path_, view_, 0); }
    WrittenKey(const WrittenKey&) = delete;
    WrittenKey& operator=(const WrittenKey&) = delete;

private:
    REGSAM view_;
    const wchar_t* path_;
};

TEST(Win32Registry, ReadsEachViewOfHklmAsWritten)
{
    const WrittenKey native(KEY_WOW64_64KEY, UNINSTALL, L"2.1.0", 64);
    const WrittenKey wow(KEY_WOW64_32KEY, UNINSTALL, L"1.9.3", 32);
    const Win32Registry registry;
    const std::string path = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraRegistryTest";
    const auto hklm = RegistryHive::local_machine;

    EXPECT_EQ(registry.value(hklm, RegistryView::view_64, path, "DisplayVersion"), RegistryValue{"2.1.0"});
    EXPECT_EQ(registry.value(hklm, RegistryView::view_32, path, "DisplayVersion"), RegistryValue{"1.9.3"});
    EXPECT_EQ(registry.value(hklm, RegistryView::view_64, path, "EstimatedSize"), RegistryValue{std::uint64_t{64}});
    EXPECT_EQ(registry.value(hklm, RegistryView::view_32, path, "EstimatedSize"), RegistryValue{std::uint64_t{32}});
    // The 64-bit view sees the 32-bit programs under WOW6432Node.
    EXPECT_EQ(registry.value(hklm, RegistryView::view_64,
                             "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraRegistryTest",
                             "DisplayVersion"),
              RegistryValue{"1.9.3"});

    const auto uninstall = registry.subkeys(hklm, RegistryView::view_64,
                                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    ASSERT_TRUE(uninstall.has_value());
    EXPECT_NE(std::find(uninstall->begin(), uninstall->end(), "VelmoraRegistryTest"), uninstall->end());
    EXPECT_TRUE(registry.key_exists(hklm, RegistryView::view_32, path));
}

TEST(Win32Registry, AbsentKeysAndValuesAreNothing)
{
    const Win32Registry registry;
    const auto hkcu = RegistryHive::current_user;
    EXPECT_FALSE(registry.key_exists(hkcu, RegistryView::view_64, "Software\\VelmoraNoSuchKey"));
    EXPECT_EQ(registry.subkeys(hkcu, RegistryView::view_64, "Software\\VelmoraNoSuchKey"), std::nullopt);
    EXPECT_EQ(registry.value(hkcu, RegistryView::view_64, "Software", "VelmoraNoSuchValue"), std::nullopt);
}

TEST(Win32VersionResources, ReadsTheProductVersionOfAnExecutable)
{
    const Win32VersionResources resources;
    EXPECT_EQ(resources.fixed_info(win32_test::fixture_path().string()),
              (FixedVersionInfo{(8u << 16) | 2u, (0u << 16) | 3u}));

    const auto plain = win32_test::test_folder() / "version_resources_plain.txt";
    std::ofstream(plain) << "no resource here";
    EXPECT_EQ(resources.fixed_info(plain.string()), std::nullopt);
    EXPECT_EQ(resources.fixed_info((win32_test::test_folder() / "missing.exe").string()), std::nullopt);
}

} // namespace win32_registry_test
} // namespace velmora::platform::win32
