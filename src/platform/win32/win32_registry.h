#pragma once

// The registry, read only (RegOpenKeyExW with KEY_WOW64_64KEY or KEY_WOW64_32KEY, RegEnumKeyExW,
// RegQueryValueExW), and a file's fixed version information (GetFileVersionInfoW, VerQueryValueW on "\").

#include "platform/registry.h"

namespace velmora::platform::win32 {

class Win32Registry final : public Registry {
public:
    bool key_exists(RegistryHive hive, RegistryView view, std::string_view key_path) const override;
    std::optional<std::vector<std::string>> subkeys(RegistryHive hive, RegistryView view,
                                                    std::string_view key_path) const override;
    std::optional<RegistryValue> value(RegistryHive hive, RegistryView view, std::string_view key_path,
                                       std::string_view value_name) const override;
};

class Win32VersionResources final : public VersionResources {
public:
    std::optional<FixedVersionInfo> fixed_info(std::string_view file_path) const override;
};

} // namespace velmora::platform::win32
