#include "ui/printer/printer_detection_progress.h"

#include <exception>
#include <mutex>
#include <utility>

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "counter/process/app_log.h"
#include "counter/process/display_scale.h"
#include "counter/ticket/printer_offset_probe.h"
#include "platform/printer_dc.h"
#include "ticket_printer/detect.h"
#include "ticket_printer/ticket_printer.h"
#include "ui/shell/message_boxes.h"
#include "ui/shell/palette.h"

namespace velmora::ui {

namespace {

// The record shared by the waiting GUI thread and the worker; the worker is its only writer and stores the
// result before it marks itself done.
class DetectionRecord {
public:
    void finish(std::optional<std::string> result)
    {
        const std::lock_guard lock(mutex_);
        result_ = std::move(result);
        done_ = true;
    }
    bool done() const
    {
        const std::lock_guard lock(mutex_);
        return done_;
    }
    std::optional<std::string> result() const
    {
        const std::lock_guard lock(mutex_);
        return result_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> result_{};
    bool done_ = false;
};

} // namespace

DetectionOutcome _detect_printer_with_progress(QWidget* parent, const DetectionProgressOptions& options)
{
    const std::shared_ptr<const core::Clock> clock
        = options.clock ? options.clock : std::make_shared<const core::SystemClock>();
    ReceiptPrinterDetector detect = options.detect;
    if (!detect) {
        detect = [clock](double deadline) {
            return ticket_printer::detect::detect_receipt_printer(
                {.deadline = deadline, .clock = [clock] { return clock->monotonic(); }});
        };
    }

    const auto record = std::make_shared<DetectionRecord>();
    const double deadline = clock->monotonic() + DETECTION_DEADLINE_S;

    core::run_detached("printer-detect", [record, detect = std::move(detect), deadline] {
        std::optional<std::string> found;
        try {
            found = detect(deadline);
        } catch (const std::exception& error) {
            core::logger(counter::APP_LOGGER_NAME)
                ->warn("[PRINTER] Détection échouée: {}", core::capped_for_log(error.what()));
        } catch (...) {
            core::logger(counter::APP_LOGGER_NAME)->warn("[PRINTER] Détection échouée: {}", "erreur inconnue");
        }
        record->finish(std::move(found));
    });

    QProgressDialog busy(QString::fromUtf8(DETECTION_BUSY_TEXT), QString(), 0, 0, parent);
    busy.setWindowTitle(QString::fromUtf8(DETECTION_TITLE));
    busy.setWindowModality(Qt::WindowModal);
    busy.setMinimumDuration(0);
    busy.setCancelButton(nullptr);
    busy.setAutoClose(false);
    busy.setAutoReset(false);

    QEventLoop loop;
    QTimer timer;
    timer.setInterval(options.poll_interval_ms);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (record->done() || clock->monotonic() >= deadline + DETECTION_GRACE_S) {
            timer.stop();
            loop.quit();
        }
    });
    timer.start();
    busy.show();
    loop.exec();
    busy.close();

    const bool timed_out = !record->done();
    return {record->result(), timed_out};
}

QString _detection_warning_text(bool timed_out)
{
    const QString first = timed_out ? QStringLiteral("La détection a dépassé 30 secondes et a été interrompue.")
                                    : QStringLiteral("Aucune imprimante ticket détectée automatiquement.");
    return first + QStringLiteral("\n\nChoisissez-la dans la liste déroulante, ou saisissez le format\n")
        + QStringLiteral("\\\\NOM_PC\\NOM_IMPRIMANTE pour une imprimante partagée entre comptoirs.");
}

PrinterDialogPrompts PrinterDialogPrompts::completed() const
{
    PrinterDialogPrompts prompts = *this;
    if (!prompts.information) {
        prompts.information = &plain_information;
    }
    if (!prompts.warning) {
        prompts.warning = &plain_warning;
    }
    if (!prompts.ask_yes_no) {
        prompts.ask_yes_no = &plain_question;
    }
    return prompts;
}

PrinterDialogServices PrinterDialogServices::completed() const
{
    PrinterDialogServices services = *this;
    services.prompts = prompts.completed();
    if (!services.list_printers) {
        services.list_printers = [] { return ticket_printer::list_printers(); };
    }
    if (!services.detect_printer) {
        services.detect_printer = [](QWidget* parent) { return _detect_printer_with_progress(parent); };
    }
    if (!services.detect_offset) {
        services.detect_offset = [](const std::string& printer) {
            return counter::detect_printer_offset(platform::make_printer_devices(), printer);
        };
    }
    if (!services.print_test_ticket) {
        services.print_test_ticket = [](const std::string&, const std::string&, double) {
            return std::pair<bool, std::optional<std::string>>{false, std::string("Impression de test indisponible")};
        };
    }
    if (!services.running_values) {
        services.running_values = [] { return counter::PrinterValues{}; };
    }
    if (!services.apply_running) {
        services.apply_running = [](const RunningPrinterUpdate&) {};
    }
    return services;
}

std::pair<bool, QString> run_test_print(
    const TestTicketPrinter& print, const std::string& printer, const std::string& backend, double scale)
{
    try {
        const auto [ok, err] = print(printer, backend, scale);
        return {ok, QString::fromStdString(err.value_or(std::string()))};
    } catch (const std::exception& error) {
        return {false, QString::fromUtf8(error.what())};
    } catch (...) {
        return {false, QStringLiteral("erreur inconnue")};
    }
}

int print_mode_index(const std::string& backend)
{
    for (int i = 0; i < static_cast<int>(std::size(PRINT_MODES)); ++i) {
        if (backend == PRINT_MODES[i].key) {
            return i;
        }
    }
    return 0;
}

const QString& SECONDARY_SS()
{
    static const QString style = [] {
        const auto s = [](double px) { return counter::scaled_size(px, counter::FONT_SCALE_DEFAULT); };
        return QStringLiteral("QPushButton#Secondary{background-color:#e2e8f0;color:%1;border-radius:%2px;"
                              "padding:%3px %4px;font-weight:600;}"
                              "QPushButton#Secondary:hover{background-color:#cbd5e1;}")
            .arg(QString::fromLatin1(C.text_dark))
            .arg(s(8))
            .arg(s(8))
            .arg(s(12));
    }();
    return style;
}

QString printer_dialog_style(double font_scale)
{
    const auto s = [font_scale](double px) { return counter::scaled_size(px, font_scale); };
    return QStringLiteral("QDialog { background: %1; }"
                          " QLabel { color: %2; }"
                          " QPushButton { background-color: %3; color: white; border-radius: %4px;"
                          " padding: %5px %6px; font-weight: 700; }"
                          " QPushButton:hover { background-color: %7; }")
        .arg(QString::fromLatin1(C.bg), QString::fromLatin1(C.text_dark), QString::fromLatin1(C.green_med))
        .arg(s(10))
        .arg(s(10))
        .arg(s(16))
        .arg(QString::fromLatin1(C.green_accent));
}

QString printer_box_style(double font_scale)
{
    const auto s = [font_scale](double px) { return counter::scaled_size(px, font_scale); };
    return QStringLiteral("padding: %1px; border: 1px solid %2; border-radius: %3px;")
        .arg(s(8))
        .arg(QString::fromLatin1(C.border))
        .arg(s(8));
}

void select_or_type(QComboBox& combo, const QString& name)
{
    const int found = combo.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        combo.setCurrentIndex(found);
    } else {
        combo.setEditText(name);
    }
}

std::string combo_printer_name(const QComboBox& combo)
{
    return combo.currentText().trimmed().toStdString();
}

std::string combo_print_mode(const QComboBox& combo)
{
    const QString key = combo.currentData().toString();
    return key.isEmpty() ? std::string(PRINT_MODES[0].key) : key.toStdString();
}

} // namespace velmora::ui
