#pragma once

// What the POSOLOGIE tab's controller is handed to reach the sale, the identity, the label printer and the
// statistics: plain callables, each optional. The controller calls them on the GUI thread, except `print_fn` and
// `print_test_fn`, which run on a "label-print" or "label-test" worker with values copied before it starts.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "trevalix/label_dialog_services.h"
#include "trevalix/label_print_services.h"

namespace velmora::trevalix {

struct PosologieServices {
    // The patient at the counter as (nom, prenom); may throw.
    std::function<std::pair<std::string, std::string>()> identity_provider{};
    // The sale's view (an object) or, in the older form, a plain list of line records; may throw.
    std::function<nlohmann::json()> lines_provider{};
    // The label-printer settings map: printer_name, enabled, width_mm, height_mm, pad_x_mm, margin_mm, font_pt.
    std::function<nlohmann::json()> printer_settings_provider{};
    // Stores a settings map; why it was not stored (none when it was); may throw.
    LabelSettingsSaver printer_settings_saver {};
    std::function<std::vector<std::string>()> list_printers{};
    // The label printers among the names given, in their order.
    std::function<std::vector<std::string>(const std::vector<std::string>& names)> label_printers{};
    // Posology characters that fit on one label beside this medicine and this patient; empty when only the fixed
    // form is offered.
    std::function<int(const nlohmann::json& settings, const std::string& medicament, const std::string& patient)>
        capacity_fn{};
    // Posology characters of one label in general.
    std::function<int(const nlohmann::json& settings)> capacity_fixed_fn{};
    // The label plan (tier, pages, posologie, fits, capacity) of one line.
    std::function<nlohmann::json(const nlohmann::json& settings, const std::string& medicament,
                                 const std::string& patient, const std::string& posologie)>
        plan_fn{};
    // Prints the labels of one line and answers what was printed (truncated, tier, pages); blocks, throws on
    // failure. Called on a worker thread: it must own what it touches.
    std::function<nlohmann::json(const nlohmann::json& spec, const nlohmann::json& settings)> print_fn{};
    // Prints a test label; throws on failure. Called on a worker thread: it must own what it touches.
    std::function<void(const nlohmann::json& settings)> print_test_fn{};
    // Registers what to call, on a worker thread, each time a printer's geometry read away from the GUI thread
    // came in (the counters then show it).
    std::function<void(std::function<void()> listener)> watch_geometry{};
    // The ticket branding: ticket_pharmacy_name, ticket_pharmacy_phone.
    std::function<nlohmann::json()> branding_provider{};
    // The anonymous statistics channel: an event name, nothing else.
    std::function<void(const std::string& name)> on_event{};
    // The edge tab's stored vertical position.
    std::function<void(int y)> save_y{};
    std::function<std::optional<long long>()> load_y{};
};

// What the host hands the prescription-scan controller for its POSOLOGIE tab; the controller adds the sale, the
// identity and the label services of this workstation.
struct PosologieHost {
    // The stored `label_*` settings, the printers and the label device the label services work with. Without a
    // label device the tab has no label service: no printer settings, nothing to print.
    LabelPrintHost labels{};
    // Stores the label printer dialog's values; why they were not stored (none when they were); may throw.
    LabelSettingsSaver save_label_settings {};
    std::function<nlohmann::json()> branding{};
    std::function<void(int y)> save_y{};
    std::function<std::optional<long long>()> load_y{};
};

} // namespace velmora::trevalix
