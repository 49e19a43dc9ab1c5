#pragma once

// The printing side of the POSOLOGIE tab's controller: "Imprimer" and "Tout imprimer" start one "label-print"
// worker per request, which prints the lines one after the other through the print service and reports each
// line back to the GUI thread (the row marked, one log line, the line's anonymous statistics); a "Tout imprimer"
// that printed every line folds the tab. The gear button opens the label printer dialog, whose test label and
// capacity line go through the injected services and whose saved values are persisted through the host. The
// test label is printed on a worker, waited for within a bound.
//
// Lives on the GUI thread, beside the controller that owns it and the tab it acts on. A worker holds copies of
// what it uses and reaches this object only through a guarded queued call: results arriving after it is gone
// are dropped.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/threads.h"
#include "trevalix/label_dialog_services.h"
#include "trevalix/label_print_job.h"
#include "trevalix/ui/posologie_style.h"
#include "trevalix/ui/scale.h"

class QWidget;

namespace velmora::trevalix::ui {

class LabelPrinterDialog;

// What printing acts on in the tab; implemented by the controller. GUI thread.
class PosologiePrintTab {
public:
    virtual ~PosologiePrintTab() = default;
    // A fresh copy of the label printer settings; an empty map when they cannot be read.
    virtual nlohmann::json settings() const = 0;
    // The footer's printer status (switched off, no printer, or the printer's name); nothing without a panel.
    virtual void refresh_printer_status() = 0;
    // Marks the row of `key` printed or failed; nothing without a panel.
    virtual void mark_printed(const std::string& key, bool ok) = 0;
    virtual bool panel_visible() const = 0;
    // Hides the panel; its content stays.
    virtual void fold_panel() = 0;
    virtual void set_badge(bool on) = 0;
    // Hands the panel new capacity and plan providers made from the current settings; nothing without a panel.
    virtual void refresh_previews() = 0;
    // The dialog's parent: the panel, or null before it exists.
    virtual QWidget* dialog_parent() = 0;
};

// The longest the label printer dialog waits for its test label: the driver is asked on a "label-test" worker
// while the dialog repaints (taking no input); past it the dialog says the printer does not answer, and the
// worker ends on its own.
inline constexpr double TEST_PRINT_WAIT_S = 15.0;
// The failure the dialog shows for a test label whose driver did not answer in time.
inline constexpr const char* TEST_PRINT_NO_ANSWER = "l'imprimante ne répond pas";

// The services printing uses, as the controller holds them; any may be empty.
struct PosologiePrintServices {
    LabelPrintFn print_fn{};
    PrintTestFn print_test_fn{};
    std::function<nlohmann::json()> branding{};
    EventCounter on_event{};
    LabelSettingsSaver settings_saver {};
    std::function<std::vector<std::string>()> list_printers{};
    std::function<std::vector<std::string>(const std::vector<std::string>& names)> label_printers{};
    // The fixed form of the capacity: posology characters of one label with a settings map or values record.
    std::function<nlohmann::json(const nlohmann::json& settings)> capacity_fn{};
    // Times the test print; the system clock when empty.
    std::shared_ptr<const core::Clock> clock{};
    // The longest the dialog waits for the test label's driver.
    double test_wait_seconds = TEST_PRINT_WAIT_S;
    // Starts a worker thread; empty: core::start_detached.
    core::DetachedStarter start_worker{};
    // Runs the dialog modally; empty: exec().
    std::function<void(LabelPrinterDialog& dialog)> run_dialog{};
};

class PosologiePrinting final : public QObject {
    Q_OBJECT

public:
    // `tab` outlives this object (the controller owns both).
    PosologiePrinting(PosologiePrintServices services, PosologiePrintTab& tab, ScaleFunction scale,
                      PosologiePalette palette, QObject* parent = nullptr);

    // The panel's "Imprimer" (one line) and "Tout imprimer" (every printable line, folding after a success).
    void print_one(const nlohmann::json& spec);
    void print_all(const std::vector<nlohmann::json>& specs);
    // Checks, counts and starts the request's worker; returns at once.
    void print_many(const std::vector<nlohmann::json>& specs, bool fermer = false);

    // The gear button: the label printer dialog, modal; returns when it closes.
    void open_printer_settings();
    // The dialog's test, capacity and save functions; the last stores through the host's saver, refreshes the
    // status and the counters and answers whether the values were stored.
    std::pair<bool, std::string> test(const nlohmann::json& values);
    nlohmann::json capacite(const nlohmann::json& values);
    LabelSaveOutcome on_settings_saved(const nlohmann::json& values);

    std::string pharmacie() const;
    std::string telephone() const;

Q_SIGNALS:
    // Emitted on the GUI thread, in the order the worker reported them.
    void printDone(const QString& key, bool ok, const nlohmann::ordered_json& detail);
    void printAllDone();

private:
    void on_print_done(const QString& key, bool ok, const nlohmann::ordered_json& detail);
    void on_print_all_done();
    void count(const std::string& name) const;

    const PosologiePrintServices services_;
    PosologiePrintTab& tab_;
    const ScaleFunction s_;
    const PosologiePalette pal_;
    const std::shared_ptr<const core::Clock> clock_;
};

} // namespace velmora::trevalix::ui
