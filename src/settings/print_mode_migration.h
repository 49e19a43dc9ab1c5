#pragma once

// The targeted print-mode migration: a one-time, silent switch of the receipt print back-end to "escpos_legacy"
// (ESC/POS text with QR codes sent as raster images) on counters 1 and 2 of pharmacy number 23, with a local
// receipt printer configured and printing on. A marker entry in the settings file makes it act once, undo the
// switch when the workstation's identity (pharmacy number, counter number, printer name) changes, and step
// aside for good once a person has changed the printer settings (the settings writers then set its state to
// "manual"). It is the last step of the loading of the settings at start, on the main thread.
//
// The change is committed to the file first, through a replacing write (a temporary file in the data folder renamed
// over the settings file), and only then applied to the in-memory settings; when it cannot be written, neither
// changes.

#include <functional>
#include <optional>
#include <string_view>

#include "settings/config_file.h"
#include "settings/config_util.h"

namespace velmora::settings {

inline constexpr long long QR_PATCH_PHARMACY = 23;
inline constexpr std::string_view QR_PATCH_BACKEND = "escpos_legacy";
// Marker states; "manual" and "retired" are final.
inline constexpr std::string_view QR_PATCH_APPLIED = "applied";
inline constexpr std::string_view QR_PATCH_MANUAL = "manual";
inline constexpr std::string_view QR_PATCH_RETIRED = "retired";
// The temporary file of a commit, in the settings file's folder: this prefix, then "." and 16 random hexadecimal
// digits and ".tmp", as every replacing write names its temporary file (core/atomic_write.h), so that the start
// removes what a killed commit left.
inline constexpr std::string_view QR_PATCH_TMP_PREFIX = ".wp_qr_compat23_";
// The line reported when a commit fails on a file, encoding or value error.
inline constexpr std::string_view QR_PATCH_NOT_SAVED = "[config_util] Correctif QR non enregistre ; configuration conservee.";

// The strict identity value: an integer (not a boolean) as it is; the exact texts "23", "1" and "2" as those
// numbers; nothing for anything else (a real, null, "023", " 23", "02", ...).
std::optional<long long> qr_patch_number(const Settings& value);

// The complete settings the migration would commit for the settings `cfg`, or nothing when it leaves them
// alone. Pure; never fails on odd values.
std::optional<Settings> targeted_qr_patch_candidate(const Settings& cfg);

struct QrPatchCommitOptions {
    // Receives QR_PATCH_NOT_SAVED; empty: the standard error stream.
    ErrorLineSink report{};
    // Called once the temporary file is complete on disk, just before the final comparison with the settings
    // file (tests play a concurrent writer there).
    std::function<void()> on_temp_written{};
    // The file-system steps of the commit's write (tests refuse it there). Empty: the system's.
    std::optional<core::AtomicWriteSteps> write_steps {};
};

// Writes `candidate` over the store's file, under the store's lock, provided the file still holds what `cfg`
// holds (parsed comparison before writing, byte comparison just before the move); then replaces `cfg` by
// `candidate`. False when nothing was changed: a file changed meanwhile (silently), or a file, encoding or value
// error (QR_PATCH_NOT_SAVED reported, and an error line naming the cause on the "velmora" logger). A temporary file
// that was created is always gone afterwards.
bool commit_targeted_qr_patch(
    ConfigStore& store, Settings& cfg, const Settings& candidate, const QrPatchCommitOptions& options = {});

// Decides on the settings `cfg` as the loader built them and commits the change, if any. True when a change
// was written and applied to `cfg`.
bool apply_targeted_qr_patch(ConfigStore& store, Settings& cfg, const QrPatchCommitOptions& options = {});

} // namespace velmora::settings
