#pragma once

// The three facts the update question carries about the workstation: the pharmacy and counter numbers from
// the counter program's settings file, read as the counter reads it (settings/file/config_read.h: the file, or its
// last good copy when the file is missing, damaged or without the pharmacy's identity) and never written, and
// the highest installed version of the counter program from the Windows Uninstall entries.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/installed_versions.h"
#include "platform/registry.h"
#include "updater/updater_frame.h"

namespace velmora::updater {

// The comparison key of a version text (see platform::version_key): "1.2.x" and "1.2.0" are equal.
platform::VersionKey version_tuple(std::optional<std::string_view> value);

// The pharmacy number of the settings that the counter reads from the file (or from its last good copy) as the
// counter reads it (settings::pharmacy_number_of: its digits as written, a leading zero kept), and nothing without
// the pharmacy's identity (settings::has_workstation_identity), when the counter would open its first-run wizard.
std::optional<std::string> read_num_pharma(const std::filesystem::path& config_path);
// The counter number of those settings as the counter reads it (settings::counter_number_of: a whole number 0-99,
// else the built-in 9), and nothing without the pharmacy's identity: a workstation not set up sends no number.
std::optional<unsigned long long> read_num_comptoir(const std::filesystem::path& config_path);

struct PharmacyNumber {
    std::optional<std::string> num_pharma;
    // The file that gave the number or, when none did, the first file tried.
    std::filesystem::path config_used;
};

// Tries, each path once: `explicit_config` (when given and not empty), the settings file of `app`, those of
// every application; each as the counter reads it, the file or its last good copy. The first whose settings hold
// the pharmacy's identity ends the search: its number, and the file read (the copy "<file>.bak" when it was).
PharmacyNumber resolve_num_pharma(std::string_view app, const std::optional<std::filesystem::path>& explicit_config,
                                  const UpdaterPaths& paths);

// The Uninstall entries of the machine: the 64-bit view, then the 32-bit programs.
std::vector<platform::UninstallEntry> iter_uninstall_entries(const platform::Registry& registry);

// The highest version among the entries named exactly `display_name`, as stored; nothing when none.
std::optional<std::string> installed_version(std::string_view display_name,
                                             const std::vector<platform::UninstallEntry>& entries);

} // namespace velmora::updater
