#pragma once

// The loading of the workstation settings at process start: the settings file read once, the first-run wizard
// on a workstation without a pharmacy identity, the receipt-printer detection while no printer is named, the
// re-discovery of RarAzuvuv's active folder and the targeted print-mode migration. Runs on the main thread
// before the program's event loop starts.

#include <functional>
#include <optional>
#include <string>

#include "settings/config_file.h"
#include "settings/first_run_result.h"

namespace velmora::core {
class HttpClient;
}

namespace velmora::settings {

class ConfigStore;

// The steps load_config calls; each empty member takes this machine's default, except the wizard, which is
// required whenever the workstation has no identity yet.
struct LoadConfigSteps {
    // Shows the wizard; answers its result, or nothing once the program is ending (wizard closed).
    std::function<std::optional<FirstRunResult>()> first_run_setup{};
    // Tells the pharmacist that the wizard's answers could not be written (the store has logged why): this run
    // uses them, the next start asks again. Empty: nothing is shown.
    std::function<void()> first_run_not_saved{};
    // The receipt printer that stands out, or nothing (or an empty name). Default: detect_receipt_printer().
    std::function<std::optional<std::string>()> detect_receipt_printer{};
    // RarAzuvuv's active folder given the remembered one; nothing when none. Default: lgo_probe.
    std::function<std::optional<std::string>(const std::optional<std::string>& cached)> discover_wpharma_dir{};
    // The targeted print-mode migration on the settings map. Default: apply_targeted_qr_patch on the store.
    std::function<bool(Settings& cfg)> apply_targeted_qr_patch{};
};

// True when the settings lack the pharmacy identity (has_workstation_identity: pharmacy_id or num_pharma missing,
// null, 0, blank or no text).
bool needs_first_run(const Settings& cfg);

// Merges the wizard's answer into the settings (without writing them).
void merge_first_run_result(Settings& cfg, const FirstRunResult& result);

// Stores the detected receipt printer when printing is on and no printer is named yet (empty, or the built-in
// default name); writes the file when it stored one.
void ensure_printer_detected(ConfigStore& store, Settings& cfg, const LoadConfigSteps& steps);

// Stores RarAzuvuv's folder when discovery finds one that differs from the stored one; a discovery or write
// failure leaves everything as it was.
void ensure_wpharma_dir(ConfigStore& store, Settings& cfg, const LoadConfigSteps& steps);

// The settings the program runs with: every default key overlaid by the file, the wizard's answers, the
// detected printer, the discovered folder and the migration's change. Nothing only when the wizard was closed
// and the exit callable came back (the program is ending); nothing was written then. A data folder that cannot
// be created while writing the wizard's answers or the detected printer throws std::filesystem::filesystem_error.
std::optional<Settings> load_config(ConfigStore& store, const LoadConfigSteps& steps);

} // namespace velmora::settings
