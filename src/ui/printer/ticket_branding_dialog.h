#pragma once

// The small modal dialog in which the pharmacy types the lines that personalise its receipt tickets: name,
// address and phone at the top, a message at the foot. Opened from the printer settings dialog. It reads the
// stored values once, when it is built, and writes the four texts (trimmed) to the settings file on "Aperçu"
// and on "Enregistrer"; "Aperçu" also prints a test ticket on a worker, whose outcome is not shown. Texts that
// cannot be saved are told in a warning box: the dialog stays open and no test ticket is printed.
// The other branding settings (QR code, eligibility texts) are neither shown nor changed. GUI thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QDialog>
#include <QString>

#include "counter/process/display_scale.h"
#include "settings/config_util.h"

class QLineEdit;
class QPushButton;

namespace velmora::ui {

inline constexpr int BRANDING_WIDTH = 440;
inline constexpr int BRANDING_HEIGHT = 420;

struct TicketBrandingServices {
    // Prints a test ticket on the station's receipt printer as it stands when called: (sent, error text). Runs
    // on a worker thread, so it must own everything it touches. Empty: no test ticket.
    std::function<std::pair<bool, std::optional<std::string>>()> print_test_ticket{};
    // The confirmation box of "Enregistrer". Empty: a plain-text information box (ui/shell/message_boxes.h).
    std::function<void(QWidget* parent, const QString& title, const QString& text)> information{};
    // The box that says the texts could not be saved. Empty: a plain-text warning box.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warning {};
    double font_scale = counter::FONT_SCALE_DEFAULT;
};

class TicketBrandingDialog final : public QDialog {
    Q_OBJECT

public:
    // `config` must outlive the dialog.
    explicit TicketBrandingDialog(
        settings::ConfigStore& config, TicketBrandingServices services = {}, QWidget* parent = nullptr);

    QLineEdit* name_edit() const { return _name_edit; }
    QLineEdit* addr_edit() const { return _addr_edit; }
    QLineEdit* phone_edit() const { return _phone_edit; }
    QLineEdit* footer_edit() const { return _footer_edit; }
    QPushButton* preview_button() const { return _btn_preview; }
    QPushButton* save_button() const { return _btn_save; }

private:
    // Stores the four texts; whether they were saved (a failure is told in a warning box).
    bool _persist();
    void _on_preview();
    void _on_save();

    settings::ConfigStore& _config;
    TicketBrandingServices _services;

    QLineEdit* _name_edit = nullptr;
    QLineEdit* _addr_edit = nullptr;
    QLineEdit* _phone_edit = nullptr;
    QLineEdit* _footer_edit = nullptr;
    QPushButton* _btn_preview = nullptr;
    QPushButton* _btn_save = nullptr;
};

} // namespace velmora::ui
