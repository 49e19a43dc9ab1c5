#pragma once

// Read-only registry access (RegOpenKeyExW with KEY_WOW64_32KEY / KEY_WOW64_64KEY, RegEnumKeyExW,
// RegQueryValueExW) and a file's fixed version information (GetFileVersionInfoW, VerQueryValueW on "\"), with
// their stand-ins backed by the simulated desk. Both programs read installed products through this one layer.
//
// Desk file sections (every key optional; key paths and value names compare without regard to case, as on
// Windows; the subkeys of a key are the names one level below it among the stored keys, in alphabetical order
// without regard to case as Windows enumerates them; every key above a stored key exists too):
//   "registry": {
//     "HKLM": {"64": {"SOFTWARE\\Microsoft\\...\\Uninstall\\Velmora": {"DisplayName": "Velmora",
//                                                                      "DisplayVersion": "1.4.2"}},
//              "32": {...}},
//     "HKCU": {"64": {...}, "32": {...}}
//   }
//   A key's values are a JSON object: "" names the key's default value; a text is REG_SZ, an integer REG_DWORD
//   (a negative number or any other JSON value cannot be read); a key listed with null or {} exists without values. "HKLM"/"HKCU" may also be spelt out in full.
//   As on Windows, HKLM's SOFTWARE\WOW6432Node, opened in either view, is the "32" view's SOFTWARE: 32-bit
//   programs are listed under "32" as "SOFTWARE\Microsoft\...", and the 64-bit view finds them under
//   "SOFTWARE\WOW6432Node\Microsoft\...".
//   "version_resources": {"C:\\WPHARMA\\WPHARMA.EXE": {"ProductVersionMS": 327682, "ProductVersionLS": 3},
//                         "C:\\Other\\tool.exe": null}      null: the file has no version resource
//   File paths compare without regard to case, "/" reading as "\"; the listing alone decides (the file itself
//   is not looked at).
// Nothing here throws; a key, value or resource that cannot be read is nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::platform {

enum class RegistryHive { current_user, local_machine };

// The registry view a key is opened in: the 64-bit (native) view or the 32-bit (WOW6432Node) view.
enum class RegistryView { view_64, view_32 };

// A value as stored: REG_SZ / REG_EXPAND_SZ as text (not expanded), REG_DWORD / REG_QWORD as an integer.
using RegistryValue = std::variant<std::string, std::uint64_t>;

class Registry {
public:
    virtual ~Registry() = default;

    // True when the key exists and can be opened for reading.
    virtual bool key_exists(RegistryHive hive, RegistryView view, std::string_view key_path) const = 0;

    // The names of the key's direct subkeys in enumeration order; nothing when the key cannot be opened.
    virtual std::optional<std::vector<std::string>> subkeys(RegistryHive hive, RegistryView view,
                                                            std::string_view key_path) const = 0;

    // One value of a key; `value_name` "" is the key's default value. Nothing when the key or value is absent.
    virtual std::optional<RegistryValue> value(RegistryHive hive, RegistryView view, std::string_view key_path,
                                               std::string_view value_name) const = 0;
};

// The fixed version information of an executable: the two 32-bit halves of its product version.
struct FixedVersionInfo {
    std::uint32_t product_version_ms = 0;
    std::uint32_t product_version_ls = 0;

    bool operator==(const FixedVersionInfo&) const = default;
};

class VersionResources {
public:
    virtual ~VersionResources() = default;

    // `file_path`: a Windows path text as the caller holds it. Nothing when the file has no version resource,
    // the resource lacks a field or cannot be read.
    virtual std::optional<FixedVersionInfo> fixed_info(std::string_view file_path) const = 0;
};

// The registry and the version resources of this machine: Windows' own on Windows, the simulated desk's here.
std::shared_ptr<const Registry> make_registry();
std::shared_ptr<const VersionResources> make_version_resources();

} // namespace velmora::platform
