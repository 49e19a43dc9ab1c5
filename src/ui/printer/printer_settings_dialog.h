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

#include <QDialog>
#include <QString>

#include "settings/config_util.h"
#include "ui/printer/printer_detection_progress.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace velmora::ui {

inline constexpr int PRINTER_SETTINGS_WIDTH = 400;
inline constexpr int PRINTER_SETTINGS_HEIGHT = 320;

class PrinterSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    // `config` must outlive the dialog. `printer_name` and `scale` are the station's running values.
    // `open_branding` runs the branding dialog modally over this one; empty: TicketBrandingDialog printing its
    // preview through the services' test print with the running printer values read on the worker.
    PrinterSettingsDialog(settings::ConfigStore& config, const std::string& printer_name, double scale,
        PrinterDialogServices services = {}, QWidget* parent = nullptr,
        std::function<void(QWidget* parent)> open_branding = {});

    QComboBox* printer_combo() const { return _printer_combo; }
    QComboBox* backend_combo() const { return _backend_combo; }
    QLabel* scale_label() const { return _scale_label; }
    QDoubleSpinBox* scale_spin() const { return _scale_spin; }
    QLabel* offset_info() const { return _offset_info; }
    QDoubleSpinBox* offset_spin() const { return _offset_spin; }
    QPushButton* detect_button() const { return _btn_detect; }
    QPushButton* test_button() const { return _btn_test; }
    QPushButton* branding_button() const { return _btn_branding; }
    QPushButton* save_button() const { return _btn_save; }

Q_SIGNALS:
    // Emitted on the GUI thread with the test ticket's outcome (sent, error text or "").
    void _test_done(bool ok, const QString& err);

private:
    struct TestSignature {
        std::string printer;
        std::string backend;
        double scale = 0.0;
        double offset = 0.0;

        bool operator==(const TestSignature&) const = default;
    };

    std::string _current_printer() const;
    std::string _current_backend() const;
    TestSignature _test_signature() const;
    void _invalidate_test();
    void _on_printer_changed();
    void _on_backend_changed();
    void _on_detect_printer();
    void _on_print_test();
    void _on_test_done(bool ok, const QString& err);
    void _on_branding();
    void _on_save();

    settings::ConfigStore& _config;
    PrinterDialogServices _services;
    std::function<void(QWidget*)> _open_branding;

    QComboBox* _printer_combo = nullptr;
    QComboBox* _backend_combo = nullptr;
    QLabel* _scale_label = nullptr;
    QDoubleSpinBox* _scale_spin = nullptr;
    QLabel* _offset_info = nullptr;
    QDoubleSpinBox* _offset_spin = nullptr;
    QPushButton* _btn_detect = nullptr;
    QPushButton* _btn_test = nullptr;
    QPushButton* _btn_branding = nullptr;
    QPushButton* _btn_save = nullptr;

    std::optional<TestSignature> _pending_test_signature{};
    std::optional<TestSignature> _confirmed_test_signature{};
};

} // namespace velmora::ui
