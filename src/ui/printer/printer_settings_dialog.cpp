#include "ui/printer/printer_settings_dialog.h"

#include <exception>
#include <utility>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "ui/printer/first_run_printer_page.h"
#include "ui/printer/ticket_branding_dialog.h"
#include "ui/shell/enter_key.h"
#include "ui/shell/field_arrows.h"
#include "ui/shell/palette.h"

namespace velmora::ui {

PrinterSettingsDialog::PrinterSettingsDialog(settings::ConfigStore& config, const std::string& printer_name,
    double scale, PrinterDialogServices services, QWidget* parent, std::function<void(QWidget*)> open_branding)
    : PrinterDialogBase(std::move(services), parent), _config(config), _open_branding(std::move(open_branding))
{
    if (!_open_branding) {
        _open_branding = [this](QWidget* owner) {
            TicketBrandingDialog branding(_config,
                {.print_test_ticket = [print = _services.print_test_ticket, running = _services.running_values] {
                     const counter::PrinterValues values = running();
                     return print(values.printer_name, values.print_backend, values.ticket_printer_scale);
                 },
                    .font_scale = _services.font_scale},
                owner);
            branding.exec();
        };
    }
    const double fs = _services.font_scale;
    const auto s = [fs](double px) { return counter::scaled_size(px, fs); };

    setWindowTitle(QStringLiteral("Paramètres d'impression"));
    setModal(true);
    setFixedSize(PRINTER_SETTINGS_WIDTH, PRINTER_SETTINGS_HEIGHT);
    setStyleSheet(printer_dialog_style(fs)
                  + QStringLiteral(" QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"));

    // The window's size is fixed; with the image-mode boxes shown the rows scroll rather than squeeze.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(s(12));
    layout->setContentsMargins(s(20), s(20), s(20), s(20));
    _scroll = scroll;
    _rows = layout;
    _rows_margin = s(20);

    auto* title = new QLabel(QStringLiteral("Paramètres d'impression"), content);
    title->setStyleSheet(
        QStringLiteral("font-size: %1px; font-weight: 800; color: %2;").arg(s(16)).arg(QString::fromLatin1(C.green_dark)));
    layout->addWidget(title);

    layout->addWidget(new QLabel(QStringLiteral("Nom de l'imprimante :"), content));
    auto* printer_row = new QHBoxLayout();
    _printer_combo = new QComboBox(content);
    _printer_combo->setEditable(true);
    _printer_combo->setStyleSheet(QStringLiteral("QComboBox{%1}").arg(printer_box_style(fs))
                                  + drop_down_arrow_rules(s(22)));
    _btn_detect = new QPushButton(QStringLiteral("Détecter"), content);
    _btn_detect->setObjectName(QStringLiteral("Secondary"));
    _btn_detect->setStyleSheet(SECONDARY_SS());
    printer_row->addWidget(_printer_combo, 1);
    printer_row->addWidget(_btn_detect);
    layout->addLayout(printer_row);

    auto* hint = new QLabel(QStringLiteral("Imprimante partagée (autre PC) : \\\\NOM_PC\\NOM_IMPRIMANTE"), content);
    hint->setStyleSheet(QStringLiteral("font-size: %1px; color: %2;").arg(s(10)).arg(QString::fromLatin1(C.text_med)));
    layout->addWidget(hint);

    layout->addWidget(new QLabel(QStringLiteral("Mode d'impression :"), content));
    _backend_combo = new QComboBox(content);
    _backend_combo->setStyleSheet(QStringLiteral("QComboBox{%1}").arg(printer_box_style(fs))
                                  + drop_down_arrow_rules(s(22)));
    layout->addWidget(_backend_combo);

    const QString spin_style
        = QStringLiteral("QAbstractSpinBox{%1 min-width: 100px;}").arg(printer_box_style(fs)) + spin_arrow_rules(s(18));
    _scale_label = new QLabel(QStringLiteral("Taille du texte (mode Image) :"), content);
    layout->addWidget(_scale_label);
    _scale_spin = new QDoubleSpinBox(content);
    _scale_spin->setStyleSheet(spin_style);
    layout->addWidget(_scale_spin);

    _offset_info = new QLabel(QStringLiteral("Décalage horizontal (mm, mode Image) — négatif = vers la gauche :"), content);
    _offset_info->setWordWrap(true);
    _offset_info->setStyleSheet(
        QStringLiteral("font-size: %1px; color: %2;").arg(s(11)).arg(QString::fromLatin1(C.text_med)));
    layout->addWidget(_offset_info);
    _offset_spin = new QDoubleSpinBox(content);
    _offset_spin->setStyleSheet(spin_style);
    layout->addWidget(_offset_spin);

    _btn_test = new QPushButton(QStringLiteral("Imprimer un ticket test"), content);
    _btn_test->setObjectName(QStringLiteral("Secondary"));
    _btn_test->setStyleSheet(SECONDARY_SS());
    layout->addWidget(_btn_test);
    _btn_branding = new QPushButton(QStringLiteral("Personnaliser le ticket…"), content);
    _btn_branding->setObjectName(QStringLiteral("Secondary"));
    _btn_branding->setStyleSheet(SECONDARY_SS());
    layout->addWidget(_btn_branding);
    _btn_save = new QPushButton(QStringLiteral("Enregistrer"), content);
    layout->addWidget(_btn_save);

    // Initial values, before the change signals are connected, so that they count as no change.
    const counter::PrinterValues running = _services.running_values();
    _set_initial_values(printer_name, running.print_backend, scale);
    _offset_spin->setRange(-30.0, 30.0);
    _offset_spin->setSingleStep(0.5);
    _offset_spin->setDecimals(1);
    _offset_spin->setSuffix(QStringLiteral(" mm"));
    _offset_spin->setValue(running.ticket_left_offset_mm);

    _connect_printer_signals();
    connect(_offset_spin, &QDoubleSpinBox::valueChanged, this, [this] { _invalidate_test(); });
    connect(_btn_branding, &QPushButton::clicked, this, [this] { _on_branding(); });
    connect(_btn_save, &QPushButton::clicked, this, [this] { _on_save(); });
    declare_enter_default(*this);
    _on_backend_changed();
}

double PrinterSettingsDialog::_tested_offset() const
{
    return _offset_spin->value();
}

void PrinterSettingsDialog::_invalidate_test()
{
    _confirmed_test_signature.reset();
    _btn_save->setEnabled(_current_backend() != "escpos_legacy");
}

void PrinterSettingsDialog::_show_image_mode_boxes(bool image_mode)
{
    PrinterDialogBase::_show_image_mode_boxes(image_mode);
    _offset_info->setVisible(image_mode);
    _offset_spin->setVisible(image_mode);
    _fit_rows();
}

void PrinterSettingsDialog::_fit_rows()
{
    if (_rows == nullptr) {
        return;
    }
    QMargins margins = _rows->contentsMargins();
    margins.setBottom(_rows_margin);
    _rows->setContentsMargins(margins);
    _scroll->widget()->ensurePolished();
    _rows->invalidate();
    const int width = PRINTER_SETTINGS_WIDTH;
    const int rows_height
        = _rows->hasHeightForWidth() ? _rows->totalHeightForWidth(width) : _rows->totalMinimumSize().height();
    const std::optional<int> bottom = settings_rows_bottom_margin(rows_height, _rows_margin, PRINTER_SETTINGS_HEIGHT);
    if (bottom) {
        margins.setBottom(*bottom);
        _rows->setContentsMargins(margins);
    }
    _scroll->setVerticalScrollBarPolicy(bottom ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

std::optional<int> settings_rows_bottom_margin(int rows_height, int margin, int viewport_height)
{
    const int overflow = rows_height - viewport_height;
    if (overflow <= 0) {
        return margin;
    }
    if (overflow <= margin) {
        return margin - overflow;
    }
    return std::nullopt;
}

void PrinterSettingsDialog::_on_detect_printer()
{
    const DetectionOutcome outcome = _services.detect_printer(this);
    if (outcome.name && !outcome.name->empty()) {
        const std::string& name = *outcome.name;
        select_or_type(*_printer_combo, QString::fromStdString(name));
        if (const std::optional<double> offset = _services.detect_offset(name)) {
            _offset_spin->setValue(*offset);
            core::logger(counter::APP_LOGGER_NAME)
                ->info("[PRINTER] Detected: {} | auto-offset={:.1f} mm", core::capped_for_log(name), *offset);
        }
        _services.prompts.information(this, QString::fromUtf8(DETECTION_TITLE),
            QStringLiteral("Imprimante détectée :\n") + QString::fromStdString(name));
        return;
    }
    core::logger(counter::APP_LOGGER_NAME)
        ->warn("[PRINTER] Auto-detection found no receipt printer (timed_out={})", core::py_bool(outcome.timed_out));
    _services.prompts.warning(this, QString::fromUtf8(DETECTION_TITLE), _detection_warning_text(outcome.timed_out));
}

void PrinterSettingsDialog::_on_test_printed(const QString& printer)
{
    if (_current_backend() == "escpos_legacy") {
        if (_services.prompts.ask_yes_no(this, QStringLiteral("QR anciennes Epson"),
                QStringLiteral("Le texte et le QR sont-ils sortis correctement ?\n"
                               "Vérifiez que le QR se scanne avec un téléphone."))) {
            _confirmed_test_signature = _test_signature();
            _btn_save->setEnabled(true);
        }
        return;
    }
    _services.prompts.information(this, QStringLiteral("Ticket test"),
        QStringLiteral("Ticket envoyé à :\n") + printer + QStringLiteral("\n\nVérifiez qu'il est bien sorti et lisible."));
}

void PrinterSettingsDialog::_on_branding()
{
    try {
        _open_branding(this);
    } catch (const std::exception& error) {
        core::logger(counter::APP_LOGGER_NAME)->error("[PRINTER] Personnalisation du ticket impossible: {}", error.what());
    }
}

void PrinterSettingsDialog::_on_save()
{
    const double scale = _scale_spin->value();
    std::string printer = _current_printer();
    if (printer.empty()) {
        printer = _services.running_values().printer_name;
    }
    const double offset = _offset_spin->value();
    const std::string backend = _current_backend();

    if (backend == "escpos_legacy" && _confirmed_test_signature != _test_signature()) {
        _services.prompts.warning(this, QStringLiteral("QR anciennes Epson"),
            QStringLiteral("Imprimez et validez le ticket test avec son QR avant d'enregistrer."));
        return;
    }
    if (printer.empty()) {
        _services.prompts.warning(this, QStringLiteral("Erreur"), QStringLiteral("Indiquez le nom de l'imprimante."));
        return;
    }
    if (!_store_printer_settings(_config,
                                 {
                                     .printer_name = printer,
                                     .ticket_printer_scale = scale,
                                     .ticket_left_offset_mm = nlohmann::ordered_json(offset),
                                     .ticket_printing_enabled = nlohmann::ordered_json(true),
                                     .print_backend = backend,
                                 },
                                 QStringLiteral("Paramètres d'impression non enregistrés"))) {
        return;
    }
    _services.apply_running({
        .printer_name = printer,
        .ticket_printer_scale = scale,
        .ticket_left_offset_mm = offset,
        .ticket_printing_enabled = true,
        .print_backend = backend,
    });
    _services.prompts.information(this, QStringLiteral("Paramètres"), QStringLiteral("Paramètres enregistrés."));
    accept();
}

} // namespace velmora::ui
