#include "updater/station_identity.h"

#include <limits>

#include "core/ascii.h"
#include "core/unicode_text.h"
#include "settings/file/config_read.h"

namespace velmora::updater {

platform::VersionKey version_tuple(std::optional<std::string_view> value)
{
    return platform::version_key(value);
}

namespace {

std::optional<unsigned long long> digits_value(std::string_view digits)
{
    if (digits.empty() || !core::is_ascii_digits(digits)) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (const char digit : digits) {
        const auto figure = static_cast<unsigned long long>(digit - '0');
        if (value > (std::numeric_limits<unsigned long long>::max() - figure) / 10) {
            return std::nullopt;
        }
        value = value * 10 + figure;
    }
    return value;
}

// A non-negative JSON integer, or a text of digits once trimmed.
std::optional<unsigned long long> whole_number(const settings::Settings& settings, std::string_view key)
{
    const auto found = settings.find(std::string(key));
    if (found == settings.end()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        return found->get<unsigned long long>();
    }
    if (found->is_number_integer()) {
        const auto number = found->get<long long>();
        return number >= 0 ? std::optional<unsigned long long>(static_cast<unsigned long long>(number)) : std::nullopt;
    }
    if (found->is_string()) {
        return digits_value(core::python_trimmed_utf8(found->get_ref<const std::string&>()));
    }
    return std::nullopt;
}

std::optional<std::string> pharmacy_number(const settings::Settings& settings)
{
    return settings::has_workstation_identity(settings) ? settings::pharmacy_number_of(settings) : std::nullopt;
}

} // namespace

std::optional<unsigned long long> read_config_int(const std::filesystem::path& config_path, std::string_view key)
{
    const settings::ConfigRead read = settings::read_config(config_path);
    if (read.source == settings::ConfigSource::defaults) {
        return std::nullopt;
    }
    return whole_number(read.settings, key);
}

std::optional<std::string> read_num_pharma(const std::filesystem::path& config_path)
{
    return pharmacy_number(settings::read_config(config_path).settings);
}

std::optional<unsigned long long> read_num_comptoir(const std::filesystem::path& config_path)
{
    return read_config_int(config_path, "num_comptoir");
}

PharmacyNumber resolve_num_pharma(std::string_view app, const std::optional<std::filesystem::path>& explicit_config,
                                  const UpdaterPaths& paths)
{
    std::vector<std::filesystem::path> candidates;
    const auto add = [&candidates](const std::filesystem::path& path) {
        for (const auto& known : candidates) {
            if (known.native() == path.native()) {
                return;
            }
        }
        candidates.push_back(path);
    };
    if (explicit_config && !explicit_config->empty()) {
        add(*explicit_config);
    }
    if (application(app)) {
        add(app_config_file(app, paths));
    }
    for (const auto& row : APPLICATIONS) {
        add(app_config_file(row.key, paths));
    }
    for (const auto& candidate : candidates) {
        // As the counter reads it: a file gone, damaged or without the identity is read from its last good copy,
        // which the counter restores at its next start (the updater may run first).
        const settings::ConfigRead read = settings::read_config(candidate);
        if (settings::has_workstation_identity(read.settings)) {
            return PharmacyNumber {.num_pharma = pharmacy_number(read.settings),
                                   .config_used = read.source == settings::ConfigSource::last_good_copy
                                       ? settings::last_good_copy_path(candidate)
                                       : candidate};
        }
    }
    return PharmacyNumber{.num_pharma = std::nullopt,
                          .config_used = candidates.empty() ? paths.config_path : candidates.front()};
}

std::vector<platform::UninstallEntry> iter_uninstall_entries(const platform::Registry& registry)
{
    return platform::uninstall_entries(registry);
}

std::optional<std::string> installed_version(std::string_view display_name,
                                             const std::vector<platform::UninstallEntry>& entries)
{
    return platform::highest_installed_version(entries, display_name);
}

} // namespace velmora::updater
