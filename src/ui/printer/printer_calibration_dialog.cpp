#include "ui/printer/printer_calibration_dialog.h"

#include <utility>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/printer/first_run_printer_page.h"
#include "ui/shell/enter_key.h"
#include "ui/shell/field_arrows.h"
#include "ui/shell/palette.h"

namespace velmora::ui {

PrinterCalibrationDialog::PrinterCalibrationDialog(settings::ConfigStore& config, const std::string& printer_name,
    double scale, PrinterDialogServices services, QWidget* parent)
    : PrinterDialogBase(std::move(services), parent), _config(config)
{
    const double fs = _services.font_scale;
    const auto s = [fs](double px) { return counter::scaled_size(px, fs); };

    setWindowTitle(QStringLiteral("Calibration de l'imprimante"));
    setModal(true);
    setFixedSize(CALIBRATION_WIDTH, CALIBRATION_HEIGHT);
    setStyleSheet(printer_dialog_style(fs)
                  + QStringLiteral(" QPushButton#Secondary { background-color: #e2e8f0; color: %1; }"
                                   " QPushButton#Secondary:hover { background-color: #cbd5e1; }")
                        .arg(QString::fromLatin1(C.text_dark)));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(s(12));
    layout->setContentsMargins(s(20), s(20), s(20), s(20));

    auto* title = new QLabel(QStringLiteral("Calibration de l'imprimante ticket"), this);
    title->setStyleSheet(
        QStringLiteral("font-size: %1px; font-weight: 800; color: %2;").arg(s(16)).arg(QString::fromLatin1(C.green_dark)));
    layout->addWidget(title);

    auto* explanation = new QLabel(QStringLiteral("Selon le type d'imprimante, la taille peut varier. Imprimez un "
                                                  "ticket test, ajustez le grandissement puis validez une fois le "
                                                  "rendu correct."),
        this);
    explanation->setWordWrap(true);
    explanation->setStyleSheet(
        QStringLiteral("font-size: %1px; color: %2;").arg(s(12)).arg(QString::fromLatin1(C.text_med)));
    layout->addWidget(explanation);

    layout->addWidget(new QLabel(QStringLiteral("Imprimante :"), this));
    auto* printer_row = new QHBoxLayout();
    _printer_combo = new QComboBox(this);
    _printer_combo->setEditable(true);
    _printer_combo->setStyleSheet(QStringLiteral("QComboBox{%1}").arg(printer_box_style(fs))
                                  + drop_down_arrow_rules(s(22)));
    _btn_detect = new QPushButton(QStringLiteral("Détecter"), this);
    _btn_detect->setObjectName(QStringLiteral("Secondary"));
    printer_row->addWidget(_printer_combo, 1);
    printer_row->addWidget(_btn_detect);
    layout->addLayout(printer_row);

    layout->addWidget(new QLabel(QStringLiteral("Mode d'impression :"), this));
    _backend_combo = new QComboBox(this);
    _backend_combo->setStyleSheet(QStringLiteral("QComboBox{%1}").arg(printer_box_style(fs))
                                  + drop_down_arrow_rules(s(22)));
    layout->addWidget(_backend_combo);

    _scale_label = new QLabel(QStringLiteral("Taille du texte (mode Image) :"), this);
    layout->addWidget(_scale_label);
    auto* scale_row = new QHBoxLayout();
    _scale_spin = new QDoubleSpinBox(this);
    scale_row->addWidget(_scale_spin);
    scale_row->addStretch();
    layout->addLayout(scale_row);

    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(s(10));
    _btn_test = new QPushButton(QStringLiteral("Imprimer un ticket test"), this);
    _btn_test->setObjectName(QStringLiteral("Secondary"));
    _btn_validate = new QPushButton(QStringLiteral("Valider"), this);
    buttons->addWidget(_btn_test);
    buttons->addWidget(_btn_validate);
    layout->addLayout(buttons);

    // Initial values, before the change signals are connected.
    _set_initial_values(printer_name, _services.running_values().print_backend, scale);
    _scale_spin->setStyleSheet(QStringLiteral("QAbstractSpinBox{%1 min-width: 100px;}").arg(printer_box_style(fs))
                               + spin_arrow_rules(s(18)));

    _btn_validate->setEnabled(false);
    _btn_validate->setToolTip(QString::fromUtf8(CALIBRATION_VALIDATE_TOOLTIP));

    _connect_printer_signals();
    connect(_btn_validate, &QPushButton::clicked, this, [this] { _on_validate(); });
    declare_enter_default(*this);
    _on_backend_changed();
}

void PrinterCalibrationDialog::_invalidate_test()
{
    _test_confirmed = false;
    _btn_validate->setEnabled(false);
}

void PrinterCalibrationDialog::_on_detect_printer()
{
    const DetectionOutcome outcome = _services.detect_printer(this);
    if (outcome.name) {
        const QString name = QString::fromStdString(*outcome.name);
        select_or_type(*_printer_combo, name);
        _services.prompts.information(this, QString::fromUtf8(DETECTION_TITLE),
            QStringLiteral("Imprimante détectée :\n") + name);
    } else {
        _services.prompts.warning(this, QString::fromUtf8(DETECTION_TITLE), _detection_warning_text(outcome.timed_out));
    }
    _invalidate_test();
}

void PrinterCalibrationDialog::_on_test_printed(const QString&)
{
    const std::string backend = _current_backend();
    const QString question = backend == "escpos_legacy"
        ? QStringLiteral("Le texte et le QR sont-ils sortis correctement ?\nVérifiez que le QR se scanne avec un téléphone.")
        : QStringLiteral("Le ticket est-il sorti correctement\n(lisible, accents corrects) ?");
    if (_services.prompts.ask_yes_no(this, QStringLiteral("Ticket test"), question)) {
        _test_confirmed = true;
        _btn_validate->setEnabled(true);
        _btn_validate->setToolTip(QString());
        return;
    }
    if (backend == "escpos") {
        if (_services.prompts.ask_yes_no(this, QStringLiteral("Mode Image"),
                QStringLiteral("Cette imprimante ne comprend peut-être pas le langage ESC/POS.\n\n"
                               "Essayer le mode Image (compatible avec toutes les imprimantes) ?"))) {
            _backend_combo->setCurrentIndex(1);
            _on_print_test();
        }
    } else if (backend == "escpos_legacy") {
        _services.prompts.warning(this, QStringLiteral("QR anciennes Epson"),
            QStringLiteral("Le test n'est pas validé. Conservez les réglages précédents.\n"
                           "Ce mode conserve l'impression directe sur rouleau."));
    }
}

void PrinterCalibrationDialog::_on_validate()
{
    const std::string printer = _current_printer();
    if (printer.empty() || !_test_confirmed) {
        return;
    }
    const std::string backend = _current_backend();
    const double scale = _scale_spin->value();
    if (!_store_printer_settings(_config,
                                 {
                                     .printer_name = printer,
                                     .ticket_printer_scale = scale,
                                     .ticket_printer_calibrated = true,
                                     .ticket_printing_enabled = nlohmann::ordered_json(true),
                                     .print_backend = backend,
                                 },
                                 QStringLiteral("Calibration non enregistrée"))) {
        return;
    }
    _services.apply_running({
        .printer_name = printer,
        .ticket_printer_scale = scale,
        .ticket_printer_calibrated = true,
        .ticket_printing_enabled = true,
        .print_backend = backend,
    });
    accept();
}

} // namespace velmora::ui
