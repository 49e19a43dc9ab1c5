#include "ui/printer/printer_dialog_base.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "core/log.h"
#include "counter/process/app_log.h"
#include "ui/printer/first_run_printer_page.h"

namespace velmora::ui {

PrinterDialogBase::PrinterDialogBase(PrinterDialogServices services, QWidget* parent)
    : QDialog(parent), _services(services.completed())
{
}

void PrinterDialogBase::_set_initial_values(
    const std::string& printer_name, const std::string& running_backend, double scale)
{
    for (const std::string& name : _services.list_printers()) {
        _printer_combo->addItem(QString::fromStdString(name));
    }
    if (!printer_name.empty()) {
        select_or_type(*_printer_combo, QString::fromStdString(printer_name));
    }
    for (const PrintModeEntry& mode : PRINT_MODES) {
        _backend_combo->addItem(QString::fromUtf8(mode.label), QString::fromLatin1(mode.key));
    }
    _backend_combo->setCurrentIndex(print_mode_index(running_backend));

    _scale_spin->setRange(0.5, 3.0);
    _scale_spin->setSingleStep(0.05);
    _scale_spin->setDecimals(2);
    _scale_spin->setSuffix(QStringLiteral(" ×"));
    _scale_spin->setValue(std::min(std::max(0.5, scale), 3.0));
}

void PrinterDialogBase::_connect_printer_signals()
{
    connect(_backend_combo, &QComboBox::currentIndexChanged, this, [this] { _on_backend_changed(); });
    connect(this, &PrinterDialogBase::_test_done, this, &PrinterDialogBase::_on_test_done);
    connect(_printer_combo, &QComboBox::editTextChanged, this, [this] { _on_printer_changed(); });
    connect(_scale_spin, &QDoubleSpinBox::valueChanged, this, [this] { _invalidate_test(); });
    connect(_btn_detect, &QPushButton::clicked, this, [this] { _on_detect_printer(); });
    connect(_btn_test, &QPushButton::clicked, this, [this] { _on_print_test(); });
}

std::string PrinterDialogBase::_current_printer() const
{
    return combo_printer_name(*_printer_combo);
}

std::string PrinterDialogBase::_current_backend() const
{
    return combo_print_mode(*_backend_combo);
}

PrinterDialogBase::TestSignature PrinterDialogBase::_test_signature() const
{
    return {_current_printer(), _current_backend(), _scale_spin->value(), _tested_offset()};
}

bool PrinterDialogBase::_store_printer_settings(settings::ConfigStore& config,
                                                const settings::PrinterSettingsUpdate& update, const QString& refusal)
{
    bool saved = false;
    try {
        saved = config.update_printer_settings(update);
    } catch (const std::exception& error) {
        core::logger(counter::APP_LOGGER_NAME)->error("[PRINTER] {}: {}", refusal.toStdString(), error.what());
    }
    if (!saved) {
        _services.prompts.warning(this, QStringLiteral("Erreur"), refusal + QStringLiteral(" — rien n'est changé."));
    }
    return saved;
}

void PrinterDialogBase::_show_image_mode_boxes(bool image_mode)
{
    _scale_label->setVisible(image_mode);
    _scale_spin->setVisible(image_mode);
}

void PrinterDialogBase::_on_printer_changed()
{
    if (_current_backend() == "escpos_legacy") {
        _backend_combo->setCurrentIndex(0);
    }
    _invalidate_test();
}

void PrinterDialogBase::_on_backend_changed()
{
    _show_image_mode_boxes(_current_backend() == "gdi");
    _invalidate_test();
}

void PrinterDialogBase::_on_print_test()
{
    const std::string printer = _current_printer();
    if (printer.empty()) {
        _services.prompts.warning(this, QStringLiteral("Erreur"), QStringLiteral("Indiquez le nom de l'imprimante."));
        return;
    }
    const std::string backend = _current_backend();
    const double scale = _scale_spin->value();
    _pending_test_signature = _test_signature();
    _invalidate_test();
    _btn_test->setEnabled(false);
    start_test_ticket(this, _services.print_test_ticket, printer, backend, scale);
}

void PrinterDialogBase::_on_test_done(bool ok, const QString& err)
{
    _btn_test->setEnabled(true);
    if (_pending_test_signature != _test_signature()) {
        _invalidate_test();
        return;
    }
    const QString printer = QString::fromStdString(_current_printer());
    if (!ok) {
        _services.prompts.warning(this, QStringLiteral("Erreur d'impression"), test_failure_text(printer, err));
        return;
    }
    _on_test_printed(printer);
}

} // namespace velmora::ui
