#include "platform/win32/win32_registry.h"

#include <memory>

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace velmora::platform::win32 {
namespace {

// The longest key name the registry allows, in characters, with its terminator.
constexpr DWORD KEY_NAME_MAX = 256;

struct KeyClose {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyClose>;

OwnedKey open_key(RegistryHive hive, RegistryView view, std::string_view key_path)
{
    const HKEY root = hive == RegistryHive::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const REGSAM wow = view == RegistryView::view_64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, widen(key_path).c_str(), 0, KEY_READ | wow, &key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return OwnedKey(key);
}

// REG_SZ and REG_EXPAND_SZ data, which may or may not end with its terminator.
std::string text_of(const std::vector<BYTE>& data)
{
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(text.size() * sizeof(wchar_t)),
              reinterpret_cast<BYTE*>(text.data()));
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return narrow(text);
}

} // namespace

bool Win32Registry::key_exists(RegistryHive hive, RegistryView view, std::string_view key_path) const
{
    return open_key(hive, view, key_path) != nullptr;
}

std::optional<std::vector<std::string>> Win32Registry::subkeys(RegistryHive hive, RegistryView view,
                                                               std::string_view key_path) const
{
    const OwnedKey key = open_key(hive, view, key_path);
    if (!key) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[KEY_NAME_MAX] = {};
        DWORD length = KEY_NAME_MAX;
        const LSTATUS status = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            break;
        }
        names.push_back(narrow(std::wstring_view(name, length)));
    }
    return names;
}

std::optional<RegistryValue> Win32Registry::value(RegistryHive hive, RegistryView view, std::string_view key_path,
                                                  std::string_view value_name) const
{
    const OwnedKey key = open_key(hive, view, key_path);
    if (!key) {
        return std::nullopt;
    }
    const std::wstring name = widen(value_name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    data.resize(size);
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return RegistryValue{text_of(data)};
    case REG_DWORD:
        if (data.size() == sizeof(DWORD)) {
            DWORD number = 0;
            std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(&number));
            return RegistryValue{std::uint64_t{number}};
        }
        return std::nullopt;
    case REG_QWORD:
        if (data.size() == sizeof(std::uint64_t)) {
            std::uint64_t number = 0;
            std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(&number));
            return RegistryValue{number};
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<FixedVersionInfo> Win32VersionResources::fixed_info(std::string_view file_path) const
{
    const std::wstring path = widen(file_path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        return std::nullopt;
    }
    void* fixed = nullptr;
    UINT fixed_size = 0;
    if (!VerQueryValueW(block.data(), L"\\", &fixed, &fixed_size) || fixed_size < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    return FixedVersionInfo{info->dwProductVersionMS, info->dwProductVersionLS};
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::shared_ptr<const Registry> make_registry()
{
    return std::make_shared<const win32::Win32Registry>();
}

std::shared_ptr<const VersionResources> make_version_resources()
{
    return std::make_shared<const win32::Win32VersionResources>();
}

} // namespace velmora::platform
