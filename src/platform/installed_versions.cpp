#include "platform/installed_versions.h"

#include "core/ascii.h"

#include <utility>

#include "core/unicode_text.h"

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
            auto version = value_text(
                registry.value(hive, view, subkey, DISPLAY_VERSION_VALUE));
            entries.push_back({std::get<std::string>(*display_name), std::move(version).value_or(std::string())});
        }
    }
    return entries;
}

VersionNumber::VersionNumber(std::uint64_t value) : digits_(std::to_string(value)) {}

VersionNumber VersionNumber::from_digits(std::string_view digits)
{
    const auto first = digits.find_first_not_of('0');
    VersionNumber number;
    number.digits_ = first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
    return number;
}

std::strong_ordering VersionNumber::operator<=>(const VersionNumber& other) const
{
    // Without leading zeros, the longer run of digits is the larger number.
    if (const auto by_length = digits_.size() <=> other.digits_.size(); by_length != 0) {
        return by_length;
    }
    return digits_.compare(other.digits_) <=> 0;
}

VersionKey version_key(std::optional<std::string_view> value)
{
    const std::string_view text = value.value_or(std::string_view());
    VersionKey key;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto piece = core::python_trimmed_utf8(text.substr(start, dot == std::string_view::npos
                                                                            ? std::string_view::npos
                                                                            : dot - start));
        key.push_back(core::is_ascii_digits(piece) ? VersionNumber::from_digits(piece)
                                                                     : VersionNumber());
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return key;
}

std::optional<std::string> highest_installed_version(const std::vector<UninstallEntry>& entries,
                                                     std::string_view display_name)
{
    const UninstallEntry* best = nullptr;
    VersionKey best_key;
    for (const auto& entry : entries) {
        if (entry.display_name != display_name || entry.display_version.empty()) {
            continue;
        }
        auto key = version_key(entry.display_version);
        if (best == nullptr || key > best_key) {
            best = &entry;
            best_key = std::move(key);
        }
    }
    return best == nullptr ? std::nullopt : std::optional<std::string>(best->display_version);
}

} // namespace velmora::platform
