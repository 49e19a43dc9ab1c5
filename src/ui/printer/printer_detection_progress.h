#pragma once

// What the two receipt-printer dialogs (calibration at first start, printer settings) share: the automatic
// detection of the receipt printer under a small busy window, its warning text, and the message boxes the
// dialogs show.
//
// The detection can take long (a dead network printer blocks each width probe for seconds), so it runs on a
// detached worker while a window-modal progress dialog and a nested event loop keep the GUI alive. The wait is
// bounded: the detection gets a deadline of 30 s and the caller stops waiting one second after it, polling
// every 200 ms. A late worker writes into a record it shares with nobody any more and ends on its own.
// GUI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include "core/clock.h"
#include "core/gui_handoff.h"
#include "core/threads.h"
#include "counter/ticket/counter_ticket.h"
#include "counter/process/display_scale.h"

class QWidget;

namespace velmora::ui {

// Time given to the detection, counted from its start (seconds).
inline constexpr double DETECTION_DEADLINE_S = 30.0;
// How long the caller waits beyond the deadline before giving up on the worker (seconds).
inline constexpr double DETECTION_GRACE_S = 1.0;
// Interval of the poll that ends the wait.
inline constexpr int DETECTION_POLL_MS = 200;

inline constexpr const char* DETECTION_BUSY_TEXT
    = "Recherche de l'imprimante ticket en cours…\n(30 secondes maximum)";
inline constexpr const char* DETECTION_TITLE = "Détection";

// The pair handed back: the printer found (nothing when none), and whether the wait ran out before the worker
// finished. A name counts as found whatever the flag says.
struct DetectionOutcome {
    std::optional<std::string> name{};
    bool timed_out = false;

    bool operator==(const DetectionOutcome&) const = default;
};

// The detection itself, given its deadline on the options' monotonic clock. Runs on the worker; may throw.
using ReceiptPrinterDetector = std::function<std::optional<std::string>(double deadline)>;

struct DetectionProgressOptions {
    // Empty: the printing library's detection with its default printer list and probes.
    ReceiptPrinterDetector detect{};
    // Null: the system clock. Shared with the worker, which may outlive the call.
    std::shared_ptr<const core::Clock> clock{};
    int poll_interval_ms = DETECTION_POLL_MS;
};

// Runs the detection on a worker under a busy window owned by `parent` and waits in a nested event loop until
// the worker has finished or the deadline plus the grace has passed. Closing the busy window does not end the
// wait. A failing detection is logged as "[PRINTER] Détection échouée: ..." and reads as nothing found.
// Never throws.
DetectionOutcome _detect_printer_with_progress(QWidget* parent, const DetectionProgressOptions& options = {});

// The warning shown when the pair carries no name: one wording after a time-out, another when nothing was
// found, both followed by how to choose or type the printer by hand.
QString _detection_warning_text(bool timed_out);

// The modal message boxes of the printer dialogs, each with the dialog as parent. Empty members take the
// QMessageBox forms; tests put scripted ones in their place.
struct PrinterDialogPrompts {
    std::function<void(QWidget* parent, const QString& title, const QString& text)> information{};
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warning{};
    // A question with the buttons Yes and No; true only for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> ask_yes_no{};

    // These prompts with each empty member replaced by its QMessageBox form.
    PrinterDialogPrompts completed() const;
};

// Prints the test ticket on a printer with a back-end and a text size, with the station's offset and branding:
// (sent, error text). Called on a worker thread: it must own everything it touches.
using TestTicketPrinter = std::function<std::pair<bool, std::optional<std::string>>(
    const std::string& printer, const std::string& backend, double scale)>;

// The station's running printer values that a dialog sets after writing the settings file; nothing leaves a
// value as it is. The program applies them as one set.
struct RunningPrinterUpdate {
    std::string printer_name{};
    double ticket_printer_scale = 1.0;
    std::optional<double> ticket_left_offset_mm{};
    std::optional<bool> ticket_printer_calibrated{};
    bool ticket_printing_enabled = true;
    std::string print_backend{};

    bool operator==(const RunningPrinterUpdate&) const = default;
};

// What the printer dialogs use of the rest of the program; empty members take this machine's defaults where
// one exists.
struct PrinterDialogServices {
    // Default: the spooler's printer list (empty on failure).
    std::function<std::vector<std::string>()> list_printers{};
    // Default: _detect_printer_with_progress with the dialog as parent.
    std::function<DetectionOutcome(QWidget* parent)> detect_printer{};
    // Horizontal offset (mm) that centres the print, or nothing. Default: the driver's capabilities, 4 s at most.
    std::function<std::optional<double>(const std::string& printer)> detect_offset{};
    // No default: empty answers (false, "Impression de test indisponible").
    TestTicketPrinter print_test_ticket{};
    // The station's running values. Also called on the worker of a branding preview: must be thread-safe.
    // Default: the built-in values.
    std::function<counter::PrinterValues()> running_values{};
    // Sets the running values as one set, on the GUI thread; must not throw. Default: nothing.
    std::function<void(const RunningPrinterUpdate&)> apply_running{};
    PrinterDialogPrompts prompts{};
    // The font scale every size inside the dialog goes through.
    double font_scale = counter::FONT_SCALE_DEFAULT;

    PrinterDialogServices completed() const;
};

// Runs `print` and turns whatever it throws into a failure: (sent, error text or "").
std::pair<bool, QString> run_test_print(
    const TestTicketPrinter& print, const std::string& printer, const std::string& backend, double scale);

// Prints the test ticket on a detached worker and emits the dialog's `_test_done` on the GUI thread with the
// outcome, unless the dialog is gone by then.
template <class Dialog>
void start_test_ticket(Dialog* dialog, TestTicketPrinter print, std::string printer, std::string backend, double scale)
{
    QPointer<Dialog> guard(dialog);
    core::run_detached("printer-test-ticket",
                       [print = std::move(print), printer = std::move(printer), backend = std::move(backend), scale,
                        guard = std::move(guard)]() mutable {
                           auto [ok, err] = run_test_print(print, printer, backend, scale);
                           core::post_to_gui(QCoreApplication::instance(),
                                             [guard = std::move(guard), ok = ok, err = std::move(err)] {
                                                 if (guard) {
                                                     Q_EMIT guard->_test_done(ok, err);
                                                 }
                                             });
                       });
}

// The three print modes in their list order: label shown and back-end key.
struct PrintModeEntry {
    const char* label;
    const char* key;
};
inline constexpr PrintModeEntry PRINT_MODES[] = {
    {"ESC/POS — thermique standard (recommandé)", "escpos"},
    {"Image — compatibilité universelle", "gdi"},
    {"ESC/POS — QR anciennes Epson", "escpos_legacy"},
};

// Index of `backend` in PRINT_MODES, 0 when it is none of them.
int print_mode_index(const std::string& backend);

// The style of the secondary buttons (object name "Secondary") of the printer settings and branding dialogs,
// made once at the display scale the program starts with (FONT_SCALE_DEFAULT): a scale served later resizes the
// rest of a dialog opened after it but leaves these buttons as they are.
const QString& SECONDARY_SS();

// Selects `name` in the printer list when it is there (exact, case-sensitive), else types it in.
void select_or_type(QComboBox& combo, const QString& name);
// The printer name typed or chosen in the list, trimmed.
std::string combo_printer_name(const QComboBox& combo);
// The print mode chosen in the mode list; the first of PRINT_MODES when none is.
std::string combo_print_mode(const QComboBox& combo);

// The printer and branding dialogs' common look: background, label colour and the green push buttons.
QString printer_dialog_style(double font_scale);
// A padded box with a thin border: the dialogs' lists and number fields.
QString printer_box_style(double font_scale);

} // namespace velmora::ui
