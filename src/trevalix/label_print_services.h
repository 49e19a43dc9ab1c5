#pragma once

// The label services of the POSOLOGIE tab, bound to this workstation: the stored label settings, the installed
// printers and the label printers among them, the geometry each driver reports (kept per printer and set of
// rendering overrides for the tab's counters and previews), the capacity and plan of a line, the printing of a
// line's labels and the test label. Held by shared ownership: the previews run on the GUI thread while
// "label-print" workers print through the same object. The services count no statistic and log nothing of
// their own; the label functions they call log their "[LABEL]" lines.
//
// The GUI thread never waits on a driver for longer than a short bound: a geometry not yet read, or made stale by
// a print, is read on a "label-geometry" worker; the previews meanwhile use the last geometry known for that
// printer and those overrides (the default one when none is), and the listener is told when the reading comes in.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/threads.h"
#include "trevalix/label_device.h"
#include "trevalix/label_geometry_cache.h"
#include "trevalix/label_records.h"

namespace velmora::trevalix {

// The longest the GUI thread waits for a printer driver's geometry: a prompt driver is read before the counters
// show; a slow one leaves them on the last known geometry until its reading comes in.
inline constexpr double GEOMETRY_WAIT_S = 0.2;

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
    // Starts a driver's geometry reading on a worker; empty: core::start_detached.
    core::DetachedStarter geometry_reader{};
    // The longest a preview waits for a driver's geometry before it uses the last known one.
    double geometry_wait_seconds = GEOMETRY_WAIT_S;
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
    // default geometry (not kept) without a printer name. When none is kept fresh, a reading starts on a worker
    // and is waited for at most the host's bound; past it, the last known geometry (or the default one).
    LabelLayout layout_from(const nlohmann::json& settings);
    // Called on the reading's thread each time a geometry read on a worker came in; replaces the previous one.
    void set_geometry_listener(std::function<void()> listener);

    // Posology characters one label holds: with a medicine or a patient, those a blank label leaves under
    // them (patient "X" when none); with neither, the generic estimate.
    int capacity(const nlohmann::json& settings, const std::string& medicament = {}, const std::string& patient = {});
    // tier, pages, posologie, fits and capacity of what would be printed (patient "X" when none).
    nlohmann::ordered_json plan(const nlohmann::json& settings, const std::string& medicament,
                                const std::string& patient, const std::string& posologie);

    // Prints one line's labels dated today on the driver's geometry read afresh with the settings' overrides,
    // then makes every kept geometry stale (the previews read them again, showing the last known meanwhile).
    // Blocking; any thread, several at once. Throws LabelPrintError (no printer, driver refusals) and whatever
    // rendering throws; a failed print keeps the geometries fresh.
    PrintResult print_label(const nlohmann::json& spec, const nlohmann::json& settings);
    // Prints the test label on the settings' printer with their `pharmacie`, on the driver's own geometry, then
    // makes that printer's geometries stale. Blocking. Throws as print_label does.
    void print_test(const nlohmann::json& settings);

private:
    class GeometryListener;

    static std::string required_printer_name(const nlohmann::json& settings);
    // Starts the worker reading of `printer_name`'s geometry with `applied`, unless one is under way; true when
    // this call started it.
    bool read_in_background(const std::string& printer_name, const LayoutOverrides& applied);

    const LabelPrintHost host_;
    const std::shared_ptr<const core::Clock> clock_;
    // Shared with the readings under way, which may outlive these services.
    const std::shared_ptr<LabelGeometryCache> layouts_ = std::make_shared<LabelGeometryCache>();
    const std::shared_ptr<GeometryListener> listener_;
};

} // namespace velmora::trevalix
