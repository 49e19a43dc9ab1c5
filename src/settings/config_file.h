#pragma once

// The workstation settings file `config.json`: its exact text form and its writing, over the reading that both
// programs share (settings/file/config_read.h: the defaults, the file or its last good copy). Writing replaces
// the whole file, only when its bytes change, through a temporary file renamed over it (core/atomic_write.h), so
// that a power cut never leaves it truncated.
//
// A file damaged or removed from outside (cut short by a disk, quarantined by an antivirus, emptied by a hand)
// must not cost the workstation its identity: every real change of a configured workstation's file also leaves
// the same bytes in "config.json.bak", the last good copy, from which a file that is missing, cannot be used or
// lacks the workstation's identity is read. A file without the identity (`{}`, a first-run file, a blank
// pharmacy) never replaces the copy. These functions take no lock: `ConfigStore` (config_util.h) holds one across
// each read-change-write cycle, restores the file from the copy and tells of it once.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/atomic_write.h"
#include "settings/file/config_read.h"

namespace velmora::settings {

// Receives one line (without line end) that a failed write reports.
using ErrorLineSink = std::function<void(const std::string& line)>;

// Marker of the targeted print-mode migration.
inline constexpr std::string_view QR_COMPAT_PATCH_KEY = "_wp_qr_compat_23_v1";
// Prefix of the line a failed write puts on the standard error stream.
inline constexpr std::string_view WRITE_ERROR_PREFIX = "[config_util] Error writing config: ";

// <data folder>/config.json (platform::data_dir()).
std::filesystem::path default_config_path();

// The JSON text of the settings with single line feeds: members indented by 2 spaces per level, ": " between
// key and value, non-ASCII characters as themselves, reals always with a fraction, no final line end.
std::string settings_json_text(const Settings& settings);

// The exact bytes of the file as ordinary writers write it: settings_json_text with CR LF line ends.
std::string config_file_text(const Settings& settings);

// Makes the last good copy hold `bytes` when they make a good copy (good_copy_settings), writing it only when its
// bytes differ or it is a link (replace_link_with_bytes); other bytes leave the copy as it is, as does a copy that
// cannot be written.
void keep_last_good_copy(const std::filesystem::path& path, std::string_view bytes, const core::FileReplacer& writer);

// Replaces a link found at `path` (the settings file or its copy: a write's temporary file swapped for a link just
// before its rename turns the file into that link) with a file of its own holding `bytes`, what was read through
// the link; the link's target is left as it is. True when a link was replaced. Anything else at `path` is left
// alone.
bool replace_link_with_bytes(const std::filesystem::path& path, std::string_view bytes,
                             const core::FileReplacer& writer);

// Writes the whole map to the file through `writer`, unless the file already holds exactly these bytes (then it
// is left untouched, its modification time included); a saved write also refreshes the last good copy
// (keep_last_good_copy). Creates the parent folder (and its parents) first: a failure there throws
// std::filesystem::filesystem_error and nothing is written. Where the rename over the file is refused, `writer`
// rewrites it in place. A write that saves nothing is reported as one line
// "[config_util] Error writing config: <error>" to `report` and swallowed: its error is returned (none when the
// file holds the settings).
std::error_code write_config_file(const std::filesystem::path& path, const Settings& settings,
                                  const ErrorLineSink& report, const core::FileReplacer& writer);

// The default reporter: the line and a line feed on the standard error stream.
void report_to_stderr(const std::string& line);

} // namespace velmora::settings
