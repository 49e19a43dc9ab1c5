#pragma once

// The label services of the POSOLOGIE tab, bound to this workstation: the stored label settings, the installed
// printers and the label printers among them, the geometry each driver reports (kept per printer and set of
// rendering overrides for the tab's counters and previews), the capacity and plan of a line, the printing of a
// line's labels and the test label. Held by shared ownership: the previews run on the GUI thread while
// "label-print" workers print through the same object. The services count no statistic and log nothing of
// their own; the label functions they call log their "[LABEL]" lines.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "trevalix/label_device.h"
#include "trevalix/label_geometry_cache.h"
#include "trevalix/label_records.h"

namespace velmora::trevalix {

struct LabelPrintHost {
    // The stored `label_*` settings keys; nothing or a failure reads as the defaults.
    std::function<nlohmann::json()> load_config{};
    // The host's printer lister; its failures reach the caller. Empty: `spooler_printers`.
    std::function<std::vector<std::string>()> list_printers{};
    // The spooler's enumeration, used without a host lister; a failure gives no printer.
    std::function<std::vector<std::string>()> spooler_printers{};
    // The label device of every geometry reading and print; required.
    std::shared_ptr<LabelIo> label_io{};
    // Today's date of a printed label; the system clock when empty.
    std::shared_ptr<const core::Clock> clock{};
};

// A label date: the local calendar day of `wall_seconds` as dd/mm/yyyy.
std::string label_date(double wall_seconds);

class LabelPrintServices {
public:
    // Throws std::invalid_argument without a label device.
    explicit LabelPrintServices(LabelPrintHost host);

    // The seven settings (printer_name, enabled, width_mm, height_mm, pad_x_mm, margin_mm, font_pt), read
    // afresh at each call; the defaults when the store cannot be read. Never fails.
    nlohmann::ordered_json label_settings() const;
    std::vector<std::string> printers() const;
    std::vector<std::string> label_printers(const std::vector<std::string>& names) const;

    // The rendering overrides of a settings map: inset, margin and text size bounded, each at its default when
    // it is not a number.
    static LayoutOverrides overrides(const nlohmann::json& settings);
    // The geometry of the settings' printer with their overrides, read from its driver once and kept; the
    // default geometry (not kept) without a printer name.
    LabelLayout layout_from(const nlohmann::json& settings);

    // Posology characters one label holds: with a medicine or a patient, those a blank label leaves under
    // them (patient "X" when none); with neither, the generic estimate.
    int capacity(const nlohmann::json& settings, const std::string& medicament = {}, const std::string& patient = {});
    // tier, pages, posologie, fits and capacity of what would be printed (patient "X" when none).
    nlohmann::ordered_json plan(const nlohmann::json& settings, const std::string& medicament,
                                const std::string& patient, const std::string& posologie);

    // Prints one line's labels dated today on the driver's geometry read afresh with the settings' overrides,
    // then forgets every kept geometry. Blocking; any thread, several at once. Throws LabelPrintError (no
    // printer, driver refusals) and whatever rendering throws; a failed print keeps the geometries.
    PrintResult print_label(const nlohmann::json& spec, const nlohmann::json& settings);
    // Prints the test label on the settings' printer with their `pharmacie`, on the driver's own geometry, then
    // forgets that printer's geometries. Blocking. Throws as print_label does.
    void print_test(const nlohmann::json& settings);

private:
    static std::string required_printer_name(const nlohmann::json& settings);

    const LabelPrintHost host_;
    const std::shared_ptr<const core::Clock> clock_;
    LabelGeometryCache layouts_;
};

} // namespace velmora::trevalix
