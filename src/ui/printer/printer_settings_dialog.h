#pragma once

// The modal dialog in which the counter changes its receipt printer set-up: the printer (listed, typed or
// detected), the print mode, and the text size and horizontal offset of the image mode. It prints test tickets
// and opens the ticket branding dialog. "Enregistrer" writes the settings file, then the station's running
// values (so the next ticket uses them), switches printing on and accepts; closing the window rejects and
// leaves the printer settings as they were. Only the legacy-QR mode needs a confirmed test of the current values
// before saving.
//
// Opened from the ticket window's gear and from the printer reconfiguration bridge. The test ticket prints on a
// short-lived worker that touches no widget; its result comes back queued and is dropped when the dialog is
// gone or the values changed meanwhile. GUI thread only.

#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "settings/config_util.h"
#include "ui/printer/printer_dialog_base.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora::ui {

inline constexpr int PRINTER_SETTINGS_WIDTH = 400;
inline constexpr int PRINTER_SETTINGS_HEIGHT = 320;

// The bottom margin of the settings rows, `rows_height` tall with their own bottom `margin`, in a window
// `viewport_height` tall: the whole margin when they fit, what is left of it when giving up part of it makes them
// fit, and nothing when they must scroll anyway (the image mode's rows at a large scale).
std::optional<int> settings_rows_bottom_margin(int rows_height, int margin, int viewport_height);

class PrinterSettingsDialog final : public PrinterDialogBase {
    Q_OBJECT

public:
    // `config` must outlive the dialog. `printer_name` and `scale` are the station's running values.
    // `open_branding` runs the branding dialog modally over this one; empty: TicketBrandingDialog printing its
    // preview through the services' test print with the running printer values read on the worker.
    PrinterSettingsDialog(settings::ConfigStore& config, const std::string& printer_name, double scale,
        PrinterDialogServices services = {}, QWidget* parent = nullptr,
        std::function<void(QWidget* parent)> open_branding = {});

    QLabel* offset_info() const { return _offset_info; }
    QDoubleSpinBox* offset_spin() const { return _offset_spin; }
    QPushButton* branding_button() const { return _btn_branding; }
    QPushButton* save_button() const { return _btn_save; }

private:
    void _invalidate_test() override;
    void _on_detect_printer() override;
    void _on_test_printed(const QString& printer) override;
    void _show_image_mode_boxes(bool image_mode) override;
    double _tested_offset() const override;
    // Fits the rows shown into the fixed window: no scroll bar unless they cannot fit.
    void _fit_rows();
    void _on_branding();
    void _on_save();

    settings::ConfigStore& _config;
    std::function<void(QWidget*)> _open_branding;

    QLabel* _offset_info = nullptr;
    QDoubleSpinBox* _offset_spin = nullptr;
    QPushButton* _btn_branding = nullptr;
    QPushButton* _btn_save = nullptr;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _rows = nullptr;
    int _rows_margin = 0;

    std::optional<TestSignature> _confirmed_test_signature{};
};

} // namespace velmora::ui
