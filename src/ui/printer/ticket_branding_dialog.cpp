#include "ui/printer/ticket_branding_dialog.h"

#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/threads.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "ui/printer/printer_detection_progress.h"
#include "ui/shell/enter_key.h"
#include "ui/shell/message_boxes.h"
#include "ui/shell/palette.h"

namespace velmora::ui {

TicketBrandingDialog::TicketBrandingDialog(
    settings::ConfigStore& config, TicketBrandingServices services, QWidget* parent)
    : QDialog(parent), _config(config), _services(std::move(services))
{
    if (!_services.information) {
        _services.information = &plain_information;
    }
    if (!_services.warning) {
        _services.warning = &plain_warning;
    }
    const double fs = _services.font_scale;
    const auto s = [fs](double px) { return counter::scaled_size(px, fs); };

    setWindowTitle(QStringLiteral("Personnaliser le ticket"));
    setModal(true);
    setFixedSize(BRANDING_WIDTH, BRANDING_HEIGHT);
    setStyleSheet(printer_dialog_style(fs)
                  + QStringLiteral(" QLineEdit { padding: %1px; border: 1px solid %2; border-radius: %1px; font-size: 13px; }")
                        .arg(counter::scaled_size(8, fs))
                        .arg(QString::fromLatin1(C.border)));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(s(10));
    layout->setContentsMargins(s(20), s(20), s(20), s(20));

    auto* title = new QLabel(QStringLiteral("Personnaliser le ticket"), this);
    title->setStyleSheet(
        QStringLiteral("font-size: %1px; font-weight: 800; color: %2;").arg(s(16)).arg(QString::fromLatin1(C.green_dark)));
    layout->addWidget(title);

    auto* explanation = new QLabel(QStringLiteral("Ces informations apparaîtront en haut et en bas du ticket "
                                                  "imprimé. Laissez vide pour garder l'en-tête par défaut."),
        this);
    explanation->setWordWrap(true);
    explanation->setStyleSheet(
        QStringLiteral("font-size: %1px; color: %2;").arg(s(11)).arg(QString::fromLatin1(C.text_med)));
    layout->addWidget(explanation);

    const settings::Settings branding = _config.load_ticket_branding();
    const auto add_field = [&](const QString& label, const char* key, const QString& placeholder) {
        layout->addWidget(new QLabel(label, this));
        auto* edit = new QLineEdit(QString::fromStdString(core::py_text_unless_none(branding, key)), this);
        edit->setPlaceholderText(placeholder);
        layout->addWidget(edit);
        return edit;
    };
    _name_edit = add_field(QStringLiteral("Nom de la pharmacie :"), "ticket_pharmacy_name",
        QStringLiteral("ex: Pharmacie du Centre"));
    _addr_edit = add_field(QStringLiteral("Adresse :"), "ticket_pharmacy_address",
        QStringLiteral("ex: 12 place de la Mairie, 35000 Rennes"));
    _phone_edit = add_field(QStringLiteral("Téléphone :"), "ticket_pharmacy_phone", QStringLiteral("ex: 02 99 12 34 56"));
    _footer_edit = add_field(QStringLiteral("Message de pied de ticket :"), "ticket_footer_message",
        QStringLiteral("Merci de votre visite !"));

    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(s(10));
    _btn_preview = new QPushButton(QStringLiteral("Aperçu"), this);
    _btn_preview->setObjectName(QStringLiteral("Secondary"));
    _btn_preview->setStyleSheet(SECONDARY_SS());
    _btn_save = new QPushButton(QStringLiteral("Enregistrer"), this);
    buttons->addWidget(_btn_preview);
    buttons->addWidget(_btn_save);
    layout->addLayout(buttons);

    connect(_btn_preview, &QPushButton::clicked, this, [this] { _on_preview(); });
    connect(_btn_save, &QPushButton::clicked, this, [this] { _on_save(); });
    declare_enter_default(*this);
}

bool TicketBrandingDialog::_persist()
{
    bool saved = false;
    try {
        saved = _config.update_ticket_branding({
            .name = _name_edit->text().toStdString(),
            .address = _addr_edit->text().toStdString(),
            .phone = _phone_edit->text().toStdString(),
            .footer = _footer_edit->text().toStdString(),
        });
    } catch (const std::exception& error) {
        core::logger(counter::APP_LOGGER_NAME)->error("[PRINTER] Personnalisation du ticket non enregistrée: {}",
                                                      error.what());
    }
    if (!saved) {
        // The store has logged why; a test ticket would print the texts stored before.
        _services.warning(this, QStringLiteral("Personnalisation"),
                          QStringLiteral("Personnalisation du ticket non enregistrée — rien n'est changé."));
    }
    return saved;
}

void TicketBrandingDialog::_on_preview()
{
    if (!_persist() || !_services.print_test_ticket) {
        return;
    }
    // The outcome is not shown: the print service reports its own failures.
    core::run_detached("branding-test-ticket", [print = _services.print_test_ticket] { print(); });
}

void TicketBrandingDialog::_on_save()
{
    if (!_persist()) {
        return;
    }
    _services.information(this, QStringLiteral("Personnalisation"), QStringLiteral("Personnalisation du ticket enregistrée."));
    accept();
}

} // namespace velmora::ui
