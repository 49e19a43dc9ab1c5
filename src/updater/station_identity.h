#pragma once

// The three facts the update question carries about the workstation: the pharmacy and counter numbers from
// the counter program's settings file (read here, never written, without the counter program's code) and the
// highest installed version of the counter program from the Windows Uninstall entries.

#include <cstddef>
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

// The largest settings file read (1 MiB), the counter program's own cap on its settings file.
inline constexpr std::size_t STATION_CONFIG_MAX_BYTES = std::size_t {1} << 20U;

// The value of `key` in the settings file: a non-negative JSON integer, or a text of the digits 0-9 once
// trimmed. Nothing for any other value, a missing or unreadable file, a file over STATION_CONFIG_MAX_BYTES,
// text that is not UTF-8 JSON (a leading
// UTF-8 byte-order mark is skipped) or a top level that is not an object. Numbers too large for 64 bits are
// nothing too.
std::optional<unsigned long long> read_config_int(const std::filesystem::path& config_path, std::string_view key);
std::optional<unsigned long long> read_num_pharma(const std::filesystem::path& config_path);
std::optional<unsigned long long> read_num_comptoir(const std::filesystem::path& config_path);

struct PharmacyNumber {
    std::optional<unsigned long long> num_pharma;
    // The file that gave the number or, when none did, the first file tried.
    std::filesystem::path config_used;
};

// The suffix of a settings file's last good copy beside it ("config.json.bak"), which the counter keeps.
inline constexpr const char* LAST_GOOD_COPY_SUFFIX = ".bak";

// Tries, each path once: `explicit_config` (when given and not empty), the settings file of `app`, those of
// every application, then the last good copy of each in the same order; the first that gives a pharmacy number
// ends the search.
PharmacyNumber resolve_num_pharma(std::string_view app, const std::optional<std::filesystem::path>& explicit_config,
                                  const UpdaterPaths& paths);

// The Uninstall entries of the machine: the 64-bit view, then the 32-bit programs.
std::vector<platform::UninstallEntry> iter_uninstall_entries(const platform::Registry& registry);

// The highest version among the entries named exactly `display_name`, as stored; nothing when none.
std::optional<std::string> installed_version(std::string_view display_name,
                                             const std::vector<platform::UninstallEntry>& entries);

} // namespace velmora::updater
