#pragma once

// The registry and version resources of the simulated desk, read afresh at each call.

#include <memory>

#include "platform/desk/desk.h"
#include "platform/registry.h"

namespace velmora::platform {

// The registry of the simulated desk, read afresh at each call.
class DeskRegistry final : public Registry {
public:
    explicit DeskRegistry(std::shared_ptr<const DeskSource> source);

    bool key_exists(RegistryHive hive, RegistryView view, std::string_view key_path) const override;
    std::optional<std::vector<std::string>> subkeys(RegistryHive hive, RegistryView view,
                                                    std::string_view key_path) const override;
    std::optional<RegistryValue> value(RegistryHive hive, RegistryView view, std::string_view key_path,
                                       std::string_view value_name) const override;

private:
    std::shared_ptr<const DeskSource> source_;
};

// Version resources listed in the simulated desk, read afresh at each call.
class DeskVersionResources final : public VersionResources {
public:
    explicit DeskVersionResources(std::shared_ptr<const DeskSource> source);

    std::optional<FixedVersionInfo> fixed_info(std::string_view file_path) const override;

private:
    std::shared_ptr<const DeskSource> source_;
};

} // namespace velmora::platform
