/*
 * Gathers what identifies a workstation from its settings files and the registry, leaving the
 * parsing to the settings and platform modules. Both numbers depend on the same identity test, so
 * a workstation that is not set up reports neither. resolve_num_pharma first lists its candidate
 * files in order of preference, then reads them one at a time until one holds the identity.
 */
#include "updater/station_identity.h"

#include "settings/file/config_read.h"

namespace velmora::updater {

platform::VersionKey version_tuple(std::optional<std::string_view> value)
{
    return platform::version_key(value);
}

namespace {

std::optional<std::string> pharmacy_number(const settings::Settings& settings)
{
    return settings::has_workstation_identity(settings) ? settings::pharmacy_number_of(settings) : std::nullopt;
}

} // namespace

std::optional<std::string> read_num_pharma(const std::filesystem::path& config_path)
{
    return pharmacy_number(settings::read_config(config_path).settings);
}

std::optional<unsigned long long> read_num_comptoir(const std::filesystem::path& config_path)
{
    const settings::Settings settings = settings::read_config(config_path).settings;
    // Without this test a workstation not yet set up would report the built-in counter number as
    // if it were its own.
    if (!settings::has_workstation_identity(settings)) {
        return std::nullopt;
    }
    return static_cast<unsigned long long>(settings::counter_number_of(settings));
}

PharmacyNumber resolve_num_pharma(std::string_view app, const std::optional<std::filesystem::path>& explicit_config,
                                  const UpdaterPaths& paths)
{
    std::vector<std::filesystem::path> candidates;
    // Keeps the first place of a path. With an explicit file A, the app's file B and applications
    // using B and C, the order is A, B, C. Paths are compared as spelled, so two spellings of one
    // file only cost a second read.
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
    // An app that is not in the table adds no path of its own; the files of the known applications
    // are still tried.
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
        // The identity ends the search, not the number, so later files are not read even if this
        // one's number turns out empty.
        if (settings::has_workstation_identity(read.settings)) {
            return PharmacyNumber {.num_pharma = pharmacy_number(read.settings),
                                   .config_used = read.source == settings::ConfigSource::last_good_copy
                                       ? settings::last_good_copy_path(candidate)
                                       : candidate};
        }
    }
    // The list can be empty, and front() on an empty vector is undefined, hence the path from
    // `paths` in that case.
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
