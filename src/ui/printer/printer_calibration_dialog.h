#pragma once

// The first-start calibration of the counter's receipt printer. While ticket printing is on and the printer has
// never been calibrated, the program opens this dialog before any counter window: the pharmacist chooses the
// printer (from the list, typed, or detected), the print mode and, in image mode, the text size, prints a test
// ticket and confirms on screen that it came out right. Only a confirmed test of the current values unlocks
// "Valider"; any change made afterwards withdraws the confirmation. "Valider" writes the settings file, then
// the station's running values, and accepts; any other way out rejects and writes nothing.
//
// The test ticket prints on a short-lived worker that touches no widget; its result comes back queued to the
// GUI thread and is dropped when the dialog is gone or when the values changed while it printed.
// GUI thread only.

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

inline constexpr int CALIBRATION_WIDTH = 420;
inline constexpr int CALIBRATION_HEIGHT = 380;
inline constexpr const char* CALIBRATION_VALIDATE_TOOLTIP
    = "Imprimez un ticket test et confirmez qu'il est sorti correctement.";

class PrinterCalibrationDialog final : public QDialog {
    Q_OBJECT

public:
    // `config` must outlive the dialog. `printer_name` and `scale` are the station's stored values.
    PrinterCalibrationDialog(settings::ConfigStore& config, const std::string& printer_name, double scale,
        PrinterDialogServices services = {}, QWidget* parent = nullptr);

    bool test_confirmed() const { return _test_confirmed; }

    QComboBox* printer_combo() const { return _printer_combo; }
    QComboBox* backend_combo() const { return _backend_combo; }
    QDoubleSpinBox* scale_spin() const { return _scale_spin; }
    QLabel* scale_label() const { return _scale_label; }
    QPushButton* detect_button() const { return _btn_detect; }
    QPushButton* test_button() const { return _btn_test; }
    QPushButton* validate_button() const { return _btn_validate; }

Q_SIGNALS:
    // Emitted on the GUI thread with the test ticket's outcome (sent, error text or "").
    void _test_done(bool ok, const QString& err);

private:
    struct TestSignature {
        std::string printer;
        std::string backend;
        double scale = 0.0;

        bool operator==(const TestSignature&) const = default;
    };

    // The printer box's text without surrounding white space.
    std::string _current_printer() const;
    // The key of the selected print mode, "escpos" when it carries none.
    std::string _current_backend() const;
    TestSignature _test_signature() const;
    void _invalidate_test();
    void _on_printer_changed();
    void _on_backend_changed();
    void _on_detect_printer();
    void _on_print_test();
    void _on_test_done(bool ok, const QString& err);
    void _on_validate();

    settings::ConfigStore& _config;
    PrinterDialogServices _services;

    QComboBox* _printer_combo = nullptr;
    QComboBox* _backend_combo = nullptr;
    QLabel* _scale_label = nullptr;
    QDoubleSpinBox* _scale_spin = nullptr;
    QPushButton* _btn_detect = nullptr;
    QPushButton* _btn_test = nullptr;
    QPushButton* _btn_validate = nullptr;

    bool _test_confirmed = false;
    std::optional<TestSignature> _pending_test_signature{};
};

} // namespace velmora::ui
