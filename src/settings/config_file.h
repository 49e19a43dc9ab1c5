#pragma once

// The workstation settings file `config.json`: its built-in defaults, its exact text form, and the two file
// operations every settings writer goes through. Reading gives the defaults overlaid by the file (a missing file
// gives the defaults, silently); writing replaces the whole file, only when its bytes change, through a temporary
// file renamed over it (core/atomic_write.h), so that a power cut never leaves it truncated.
//
// A file damaged or removed from outside (cut short by a disk, quarantined by an antivirus, emptied by a hand)
// must not cost the workstation its identity: every real change of a configured workstation's file also leaves
// the same bytes in "config.json.bak", the last good copy, and a file that is missing, cannot be used or lacks
// the workstation's identity is read from that copy instead. A good copy holds the identity
// (`has_workstation_identity`): a file without it (`{}`, a first-run file) never replaces one. These functions
// take no lock: `ConfigStore` (config_util.h) holds one across each read-change-write cycle, restores the file
// from the copy and tells of it once.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/atomic_write.h"

namespace velmora::settings {

// The settings map: one JSON object whose key order is the order in which the file is written.
using Settings = nlohmann::ordered_json;

// Receives one line (without line end) that a failed write reports.
using ErrorLineSink = std::function<void(const std::string& line)>;

inline constexpr std::string_view CONFIG_FILE_NAME = "config.json";
// The built-in receipt-printer name; as a stored value it counts as "no printer chosen yet".
inline constexpr std::string_view DEFAULT_PRINTER_NAME = "EPSON TM-J7700 Receipt";
// Marker of the targeted print-mode migration.
inline constexpr std::string_view QR_COMPAT_PATCH_KEY = "_wp_qr_compat_23_v1";
// The largest settings file read: it holds a few kilobytes.
inline constexpr std::size_t CONFIG_MAX_BYTES = 1024U * 1024U;
// Prefix of the line a failed write puts on the standard error stream.
inline constexpr std::string_view WRITE_ERROR_PREFIX = "[config_util] Error writing config: ";

// DEFAULT_CONFIG: the 24 built-in keys in file order. Never changes; callers copy it.
const Settings& default_config();

// <data folder>/config.json (platform::data_dir()).
std::filesystem::path default_config_path();

// The defaults overlaid by the members of a JSON object (shallow: each member replaces the default whole,
// null included; unknown keys follow the defaults in the object's order). Nothing when `parsed` is not an
// object.
Settings overlay_on_defaults(const Settings& parsed);

// The settings of the file's bytes: strict UTF-8 JSON holding one object (a leading byte-order mark makes the
// text unreadable), overlaid on the defaults; the defaults when the bytes cannot be used.
Settings settings_from_bytes(std::string_view bytes);
// The same, nothing when the bytes cannot be used.
std::optional<Settings> usable_settings(std::string_view bytes);

// The JSON text of the settings with single line feeds: members indented by 2 spaces per level, ": " between
// key and value, non-ASCII characters as themselves, reals always with a fraction, no final line end.
std::string settings_json_text(const Settings& settings);

// The exact bytes of the file as ordinary writers write it: settings_json_text with CR LF line ends.
std::string config_file_text(const Settings& settings);

// "<path>.bak": the last good copy of the settings file.
std::filesystem::path last_good_copy_path(const std::filesystem::path& path);

// Whether the settings hold what a configured workstation has: its pharmacy identity, `pharmacy_id` and
// `num_pharma` each set (not missing, null, 0 or empty). The first-run wizard opens without it.
bool has_workstation_identity(const Settings& settings);

// The settings of bytes that make a good copy: usable (usable_settings) and holding the workstation's identity.
std::optional<Settings> good_copy_settings(std::string_view bytes);

// Where a read found its settings.
enum class ConfigSource {
    file, // the file itself
    last_good_copy, // the file is missing, unusable or without the identity; its copy is good
    defaults, // no file and no good copy, or neither the file nor its copy usable
};

// What was wrong with the file when the copy was read in its place.
enum class ConfigFault {
    none,
    missing, // no file
    unusable, // not a regular file, unreadable, over CONFIG_MAX_BYTES or not a JSON object
    no_identity, // usable, but without the workstation's identity
};

struct ConfigRead {
    Settings settings;
    ConfigSource source = ConfigSource::defaults;
    ConfigFault fault = ConfigFault::none;
    // The file's bytes when it was used; the copy's bytes when the copy was.
    std::string bytes {};
};

// Reads the file, or its last good copy when the file is missing, unusable or lacks the workstation's identity
// while the copy is good. A usable file without the identity and without a good copy is the file (a workstation
// not set up yet). Never fails.
ConfigRead read_config(const std::filesystem::path& path);

// Reads the file: a new settings map that never fails (read_config's settings).
Settings read_config_file(const std::filesystem::path& path);

// Makes the last good copy hold `bytes` when they make a good copy (good_copy_settings), writing it only when its
// bytes differ; other bytes leave the copy as it is, as does a copy that cannot be written.
void keep_last_good_copy(const std::filesystem::path& path, std::string_view bytes, const core::FileReplacer& writer);

// Writes the whole map to the file through `writer`, unless the file already holds exactly these bytes (then it
// is left untouched, its modification time included); a saved write also refreshes the last good copy
// (keep_last_good_copy). Creates the parent folder (and its parents) first: a failure there throws
// std::filesystem::filesystem_error and nothing is written. Where the rename over the file is refused, `writer`
// rewrites it in place. A write that saves nothing is reported as one line
// "[config_util] Error writing config: <error>" to `report` and swallowed.
void write_config_file(const std::filesystem::path& path, const Settings& settings, const ErrorLineSink& report,
                       const core::FileReplacer& writer);

// The default reporter: the line and a line feed on the standard error stream.
void report_to_stderr(const std::string& line);

} // namespace velmora::settings
