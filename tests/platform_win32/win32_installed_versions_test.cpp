#include "platform/installed_versions.h"

#include <algorithm>
#include <cwchar>

#include <gtest/gtest.h>

#include "platform/win32/win32_registry.h"

#include <windows.h>

namespace velmora::platform::win32 {
namespace win32_installed_versions_test {

using Value = std::variant<std::wstring, DWORD>;

// One key written in a view of a hive with its values, removed at the end of the test.
class WrittenKey {
public:
    WrittenKey(HKEY hive, REGSAM view, std::wstring path, const std::vector<std::pair<std::wstring, Value>>& values)
        : hive_(hive), view_(view), path_(std::move(path))
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(hive_, path_.c_str(), 0, nullptr, 0, KEY_WRITE | view_, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const auto& [name, value] : values) {
            if (const auto* text = std::get_if<std::wstring>(&value)) {
                RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                               static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
            } else {
                const DWORD number = std::get<DWORD>(value);
                RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
            }
        }
        RegCloseKey(key);
    }
    ~WrittenKey() { RegDeleteKeyExW(hive_, path_.c_str(), view_, 0); }
    WrittenKey(const WrittenKey&) = delete;
    WrittenKey& operator=(const WrittenKey&) = delete;

private:
    HKEY hive_;
    REGSAM view_;
    std::wstring path_;
};

const std::wstring UNINSTALL = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

TEST(Win32InstalledVersions, ReadsTheUninstallEntriesOfBothViewsAsWindowsListsThem)
{
    const WrittenKey native(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, UNINSTALL + L"{VelmoraTest-64}",
                            {{L"DisplayName", L"Velmora Test \u00E9"}, {L"DisplayVersion", L"2.10.0"}});
    const WrittenKey older(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, UNINSTALL + L"{VelmoraTest-64-old}",
                           {{L"DisplayName", L"Velmora Test \u00E9"}, {L"DisplayVersion", L"2.9.7"}});
    const WrittenKey wow(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UNINSTALL + L"{VelmoraTest-32}",
                         {{L"DisplayName", L"Velmora Test 32"}, {L"DisplayVersion", DWORD {7}}});
    const WrittenKey nameless(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, UNINSTALL + L"{VelmoraTest-nameless}",
                              {{L"DisplayVersion", L"9.9"}});
    const WrittenKey numbered(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, UNINSTALL + L"{VelmoraTest-numbered}",
                              {{L"DisplayName", DWORD {5}}, {L"DisplayVersion", L"9.9"}});

    const auto entries = uninstall_entries(Win32Registry());
    const auto position = [&entries](const UninstallEntry& wanted) {
        return std::find(entries.begin(), entries.end(), wanted) - entries.begin();
    };
    const auto end = static_cast<std::ptrdiff_t>(entries.size());
    const auto native_at = position({"Velmora Test \xC3\xA9", "2.10.0"});
    const auto wow_at = position({"Velmora Test 32", "7"});
    EXPECT_NE(native_at, end);
    EXPECT_NE(position({"Velmora Test \xC3\xA9", "2.9.7"}), end);
    EXPECT_NE(wow_at, end);
    // The native entries first, then those of 32-bit programs; a subkey without a text name is passed over.
    EXPECT_LT(native_at, wow_at);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const UninstallEntry& entry) { return entry.display_version == "9.9"; }),
              0);
}

TEST(Win32InstalledVersions, ReadsTheProgramAppPathsRegistersInEachHiveAndView)
{
    const std::wstring app_paths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VELMORATEST.EXE";
    const WrittenKey user(HKEY_CURRENT_USER, KEY_WOW64_64KEY, app_paths,
                          {{L"", L"\"C:\\WPHARMA\\VELMORATEST.EXE\""}, {L"Path", L"C:\\WPHARMA"}});
    const WrittenKey machine(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, app_paths,
                             {{L"", L"%SystemDrive%\\Program Files\\Pharma\u00E9\\VELMORATEST.EXE"}});
    const Win32Registry registry;
    const std::string path = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VELMORATEST.EXE";
    EXPECT_EQ(registry.value(RegistryHive::current_user, RegistryView::view_64, path, ""),
              RegistryValue {"\"C:\\WPHARMA\\VELMORATEST.EXE\""});
    // As stored, variables not expanded.
    EXPECT_EQ(registry.value(RegistryHive::local_machine, RegistryView::view_32, path, ""),
              RegistryValue {"%SystemDrive%\\Program Files\\Pharma\xC3\xA9\\VELMORATEST.EXE"});
}

} // namespace win32_installed_versions_test
} // namespace velmora::platform::win32
