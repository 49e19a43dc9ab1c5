#include "settings/load_config.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "rarazuvuv/lgo_probe.h"
#include "settings/config_util.h"
#include "settings/config_values.h"
#include "settings/print_mode_migration.h"
#include "settings/printer_autodetect.h"

namespace velmora::settings {
namespace {

// Printing is on unless the settings say otherwise.
bool printing_enabled(const Settings& cfg)
{
    const auto it = cfg.find("ticket_printing_enabled");
    return it == cfg.end() || settings_truth(*it);
}

} // namespace

bool needs_first_run(const Settings& cfg)
{
    return !has_workstation_identity(cfg);
}

void merge_first_run_result(Settings& cfg, const FirstRunResult& result)
{
    cfg["pharmacy_id"] = result.pharmacy_id;
    cfg["num_pharma"] = result.num_pharma;
    cfg["num_comptoir"] = result.num_comptoir;
    cfg["ticket_printing_enabled"] = result.ticket_printing_enabled;
    if (!result.printer_name.empty()) {
        cfg["printer_name"] = result.printer_name;
    } else if (!printing_enabled(cfg)) {
        cfg["printer_name"] = "";
    }
    cfg["ticket_printer_scale"] = result.ticket_printer_scale;
    if (result.ticket_printer_calibrated) {
        cfg["ticket_printer_calibrated"] = true;
    }
    if (!result.print_backend.empty()) {
        cfg["print_backend"] = result.print_backend;
    }
}

void ensure_printer_detected(ConfigStore& store, Settings& cfg, const LoadConfigSteps& steps)
{
    if (!printing_enabled(cfg)) {
        return;
    }
    const auto stored = cfg.find("printer_name");
    if (stored != cfg.end() && settings_truth(*stored)
        && !(stored->is_string() && stored->get<std::string>() == DEFAULT_PRINTER_NAME)) {
        return;
    }
    const auto detected = steps.detect_receipt_printer ? steps.detect_receipt_printer() : detect_receipt_printer();
    if (detected && !detected->empty()) {
        cfg["printer_name"] = *detected;
        store.write(cfg);
    }
}

void ensure_wpharma_dir(ConfigStore& store, Settings& cfg, const LoadConfigSteps& steps)
{
    try {
        const auto stored_it = cfg.find("wpharma_dir");
        const std::string stored
            = (stored_it != cfg.end() && stored_it->is_string()) ? stored_it->get<std::string>() : std::string();
        const std::optional<std::string> cached = stored.empty() ? std::nullopt : std::optional<std::string>(stored);
        std::optional<std::string> found;
        if (steps.discover_wpharma_dir) {
            found = steps.discover_wpharma_dir(cached);
        } else {
            rarazuvuv::DiscoverOptions options;
            options.cached = cached;
            found = rarazuvuv::discover_wpharma_dir(options);
        }
        if (!found || found->empty()) {
            return;
        }
        const bool differs = stored_it == cfg.end() || !stored_it->is_string() || stored != *found;
        if (differs) {
            cfg["wpharma_dir"] = *found;
            store.write(cfg);
        }
    } catch (const std::exception&) {
        // Discovery is best effort: the stored folder stays.
    }
}

std::optional<Settings> load_config(ConfigStore& store, const LoadConfigSteps& steps)
{
    Settings cfg = store.read();

    if (needs_first_run(cfg)) {
        if (!steps.first_run_setup) {
            throw std::invalid_argument("load_config: no first-run wizard to identify the workstation");
        }
        const auto result = steps.first_run_setup();
        if (!result) {
            return std::nullopt;
        }
        merge_first_run_result(cfg, *result);
        if (!store.write(cfg) && steps.first_run_not_saved) {
            steps.first_run_not_saved();
        }
    }

    ensure_printer_detected(store, cfg, steps);
    ensure_wpharma_dir(store, cfg, steps);

    if (steps.apply_targeted_qr_patch) {
        steps.apply_targeted_qr_patch(cfg);
    } else {
        apply_targeted_qr_patch(store, cfg);
    }
    return cfg;
}

} // namespace velmora::settings
