#pragma once

// The reading of the workstation settings file `config.json` and of its last good copy "config.json.bak", the one
// reading both programs make of it: the counter program (settings/config_file.h writes the file and keeps the
// copy) and the updater, which only reads. Widget-free, on core and platform alone.
//
// Reading gives the built-in defaults overlaid by the file. A file that is missing, cannot be used or lacks the
// workstation's identity is read from its copy when the copy holds the identity; a copy without it is never read.
// The identity (`has_workstation_identity`) is the pharmacy's: `pharmacy_id` a text that shows something,
// `num_pharma` digits or a whole number above zero. A file without it (`{}`, a first-run file, blanks, `0`, `"000"`,
// `true`, letters) never becomes the copy either. Both programs take the three values from here (pharmacy_id_of,
// pharmacy_number_of, counter_number_of), so they report one pharmacy and one counter number; each sends them in
// the form its peer expects (the update question: the pharmacy number in decimal).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::settings {

// The settings map: one JSON object whose key order is the order in which the file is written.
using Settings = nlohmann::ordered_json;

inline constexpr std::string_view CONFIG_FILE_NAME = "config.json";
// The built-in receipt-printer name; as a stored value it counts as "no printer chosen yet".
inline constexpr std::string_view DEFAULT_PRINTER_NAME = "EPSON TM-J7700 Receipt";
// The largest settings file read: it holds a few kilobytes.
inline constexpr std::size_t CONFIG_MAX_BYTES = 1024U * 1024U;

// DEFAULT_CONFIG: the 24 built-in keys in file order. Never changes; callers copy it.
const Settings& default_config();

// The defaults overlaid by the members of a JSON object (shallow: each member replaces the default whole,
// null included; unknown keys follow the defaults in the object's order). Nothing when `parsed` is not an
// object.
Settings overlay_on_defaults(const Settings& parsed);

// The settings of the file's bytes: strict UTF-8 JSON holding one object (a leading byte-order mark makes the
// text unreadable), overlaid on the defaults; the defaults when the bytes cannot be used.
Settings settings_from_bytes(std::string_view bytes);
// The same, nothing when the bytes cannot be used.
std::optional<Settings> usable_settings(std::string_view bytes);

// "<path>.bak": the last good copy of the settings file.
std::filesystem::path last_good_copy_path(const std::filesystem::path& path);

// The bytes of a settings file (or copy) of at most CONFIG_MAX_BYTES; nothing for a larger one, one that is no
// regular file or cannot be read.
std::optional<std::string> config_bytes(const std::filesystem::path& path);

// A settings text as it shows: trimmed of white space, format and zero-width characters at both ends
// (core::visibly_trimmed_utf8). Nothing for a value that is no text or shows blank.
std::optional<std::string> shown_text(const Settings& value);

// The pharmacy identifier: `pharmacy_id`'s shown text; nothing when it is missing or shows blank.
std::optional<std::string> pharmacy_id_of(const Settings& settings);

// The pharmacy number as both programs read it: `num_pharma` a text of the digits 0-9 once trimmed, as written (a
// leading zero is part of the number), or a whole JSON number above zero in decimal. Nothing for anything else:
// missing, null, 0 or a text of zeros only, a blank text, letters, a sign or an inner blank, a boolean, a list or
// an object.
std::optional<std::string> pharmacy_number_of(const Settings& settings);

// The counter number's range (the workstation settings dialog's) and its built-in default.
inline constexpr int COUNTER_NUMBER_MIN = 0;
inline constexpr int COUNTER_NUMBER_MAX = 99;
inline constexpr int COUNTER_NUMBER_DEFAULT = 9;

// The counter number as both programs read it: `num_comptoir` a whole number in COUNTER_NUMBER_MIN..MAX, as a JSON
// integer or as a text of the digits 0-9 once trimmed; COUNTER_NUMBER_DEFAULT for anything else (missing, null,
// a real, a boolean, a sign, letters, a number out of the range).
int counter_number_of(const Settings& settings);

// Whether the settings hold what a configured workstation has: its pharmacy identity, both a pharmacy identifier
// and a pharmacy number. The first-run wizard opens without it.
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

// What lies at the file's path, for the choice between it and its copy.
struct ConfigFileState {
    bool present = false; // something is there (a file, a folder, a device...)
    std::optional<std::string> bytes {}; // its bytes when it reads as config_bytes does
};

// The choice itself, from what the file and its copy hold (nothing: no copy, or none readable): the file when it
// holds the identity; else the copy when it is good; else the usable file as it is (a workstation not set up
// yet, fault none); else the defaults. Never fails.
ConfigRead choose_config(const ConfigFileState& file, const std::optional<std::string>& copy);

// Reads the file, or its last good copy when the file is missing, unusable or lacks the workstation's identity
// while the copy is good (choose_config). Never fails.
ConfigRead read_config(const std::filesystem::path& path);

// Reads the file: a new settings map that never fails (read_config's settings).
Settings read_config_file(const std::filesystem::path& path);

} // namespace velmora::settings
