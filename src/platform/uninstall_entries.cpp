// The Uninstall entries Windows lists, read through the registry interface: free of Qt, compiled by both builds.

#include "platform/installed_versions.h"

#include <utility>

namespace velmora::platform {
namespace {

std::optional<std::string> value_text(const std::optional<RegistryValue>& value)
{
    if (!value) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&*value)) {
        return *text;
    }
    return std::to_string(std::get<std::uint64_t>(*value));
}

} // namespace

std::vector<UninstallEntry> uninstall_entries(const Registry& registry)
{
    constexpr auto hive = RegistryHive::local_machine;
    constexpr auto view = RegistryView::view_64;
    std::vector<UninstallEntry> entries;
    for (const auto key_path : UNINSTALL_KEY_PATHS) {
        const auto names = registry.subkeys(hive, view, key_path);
        if (!names) {
            continue;
        }
        for (const auto& name : *names) {
            const std::string subkey = std::string(key_path) + "\\" + name;
            const auto display_name = registry.value(hive, view, subkey, DISPLAY_NAME_VALUE);
            if (!display_name || !std::holds_alternative<std::string>(*display_name)) {
                continue;
            }
            auto version = value_text(registry.value(hive, view, subkey, DISPLAY_VERSION_VALUE));
            entries.push_back({std::get<std::string>(*display_name), std::move(version).value_or(std::string())});
        }
    }
    return entries;
}

} // namespace velmora::platform
