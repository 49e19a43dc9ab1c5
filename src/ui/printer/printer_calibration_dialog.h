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

#include <QString>

#include "settings/config_util.h"
#include "ui/printer/printer_dialog_base.h"

class QPushButton;

namespace velmora::ui {

inline constexpr int CALIBRATION_WIDTH = 420;
inline constexpr int CALIBRATION_HEIGHT = 380;
inline constexpr const char* CALIBRATION_VALIDATE_TOOLTIP
    = "Imprimez un ticket test et confirmez qu'il est sorti correctement.";

class PrinterCalibrationDialog final : public PrinterDialogBase {
    Q_OBJECT

public:
    // `config` must outlive the dialog. `printer_name` and `scale` are the station's stored values.
    PrinterCalibrationDialog(settings::ConfigStore& config, const std::string& printer_name, double scale,
        PrinterDialogServices services = {}, QWidget* parent = nullptr);

    bool test_confirmed() const { return _test_confirmed; }

    QPushButton* validate_button() const { return _btn_validate; }

private:
    void _invalidate_test() override;
    void _on_detect_printer() override;
    void _on_test_printed(const QString& printer) override;
    void _on_validate();

    settings::ConfigStore& _config;

    QPushButton* _btn_validate = nullptr;

    bool _test_confirmed = false;
};

} // namespace velmora::ui
