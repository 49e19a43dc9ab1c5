#pragma once

// What the two receipt-printer dialogs (first-start calibration, printer settings) share as dialogs: the printer,
// print-mode and text-size boxes with their starting values, the reading of the chosen printer and mode, and the
// test ticket's round trip (print on a worker, outcome back on the GUI thread, dropped when the values changed
// meanwhile). Each dialog lays the boxes out itself and decides what a detection, a printed test and a change of
// values mean for its own buttons. GUI thread only.

#include <optional>
#include <string>

#include <QDialog>
#include <QString>

#include "settings/config_util.h"
#include "ui/printer/printer_detection_progress.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace velmora::ui {

class PrinterDialogBase : public QDialog {
    Q_OBJECT

public:
    QComboBox* printer_combo() const { return _printer_combo; }
    QComboBox* backend_combo() const { return _backend_combo; }
    QLabel* scale_label() const { return _scale_label; }
    QDoubleSpinBox* scale_spin() const { return _scale_spin; }
    QPushButton* detect_button() const { return _btn_detect; }
    QPushButton* test_button() const { return _btn_test; }

Q_SIGNALS:
    // Emitted on the GUI thread with the test ticket's outcome (sent, error text or "").
    void _test_done(bool ok, const QString& err);

protected:
    // The values a confirmed test ticket stands for.
    struct TestSignature {
        std::string printer;
        std::string backend;
        double scale = 0.0;
        double offset = 0.0;

        bool operator==(const TestSignature&) const = default;
    };

    PrinterDialogBase(PrinterDialogServices services, QWidget* parent);

    // Fills the boxes the dialog has made: the printers listed, with `printer_name` chosen or typed when given;
    // the print modes, with `running_backend` chosen; the text size, 0.5 to 3 in steps of 0.05, at `scale`
    // brought into that range.
    void _set_initial_values(const std::string& printer_name, const std::string& running_backend, double scale);
    // Connects the boxes and buttons both dialogs have to their slots, and the test ticket's outcome.
    void _connect_printer_signals();

    // The printer box's text without surrounding white space.
    std::string _current_printer() const;
    // The key of the selected print mode, "escpos" when it carries none.
    std::string _current_backend() const;
    TestSignature _test_signature() const;
    // Stores `update` in `config`; whether it was saved. Otherwise (a throw logged as "[PRINTER] <refusal>: <why>";
    // the store logs its own failures) a warning box says "<refusal> — rien n'est changé.": the dialog applies
    // nothing and stays open.
    bool _store_printer_settings(settings::ConfigStore& config, const settings::PrinterSettingsUpdate& update,
                                 const QString& refusal);

    // A printed test no longer stands for the values shown.
    virtual void _invalidate_test() = 0;
    virtual void _on_detect_printer() = 0;
    // The test ticket printed and the values are still those tested.
    virtual void _on_test_printed(const QString& printer) = 0;
    // The image mode was chosen or left: the boxes that only it uses show or hide.
    virtual void _show_image_mode_boxes(bool image_mode);
    // The horizontal offset a test ticket prints with, when the dialog sets one.
    virtual double _tested_offset() const { return 0.0; }

    void _on_printer_changed();
    void _on_backend_changed();
    void _on_print_test();
    void _on_test_done(bool ok, const QString& err);

    PrinterDialogServices _services;

    QComboBox* _printer_combo = nullptr;
    QComboBox* _backend_combo = nullptr;
    QLabel* _scale_label = nullptr;
    QDoubleSpinBox* _scale_spin = nullptr;
    QPushButton* _btn_detect = nullptr;
    QPushButton* _btn_test = nullptr;

    std::optional<TestSignature> _pending_test_signature{};
};

} // namespace velmora::ui
