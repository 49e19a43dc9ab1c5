#include "trevalix/ui/posologie_printing.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "core/gui_handoff.h"
#include "core/text_cap.h"
#include "trevalix/posologie_events.h"
#include "trevalix/posologie_printer_status.h"
#include "trevalix/trevalix_log.h"
#include "trevalix/ui/label_printer_dialog.h"

namespace velmora::trevalix::ui {

PosologiePrinting::PosologiePrinting(PosologiePrintServices services, PosologiePrintTab& tab, ScaleFunction scale,
                                     PosologiePalette palette, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , tab_(tab)
    , s_(scale_or_rounding(std::move(scale)))
    , pal_(palette_over(palette))
    , clock_(services_.clock ? services_.clock : std::make_shared<const core::SystemClock>())
{
    connect(this, &PosologiePrinting::printDone, this, &PosologiePrinting::on_print_done);
    connect(this, &PosologiePrinting::printAllDone, this, &PosologiePrinting::on_print_all_done);
}

void PosologiePrinting::print_one(const nlohmann::json& spec)
{
    print_many({spec}, false);
}

void PosologiePrinting::print_all(const std::vector<nlohmann::json>& specs)
{
    print_many(specs, true);
}

void PosologiePrinting::print_many(const std::vector<nlohmann::json>& specs, bool fermer)
{
    nlohmann::json settings = tab_.settings();
    if (!label_printing_possible(static_cast<bool>(services_.print_fn), settings)) {
        tab_.refresh_printer_status();
        return;
    }
    if (specs.size() > 1) {
        count("poso_tout_imprimer");
    }
    LabelPrintJob job{specs, fermer, std::move(settings), pharmacie(), telephone()};

    // The worker owns its request and the print service; it reaches this object only through the guard, on
    // the GUI thread. Each line's call takes a copy of the guard, the last call the worker's own.
    auto worker = [print_fn = services_.print_fn, job = std::move(job),
                   guard = QPointer<PosologiePrinting>(this)]() mutable {
        const bool fold = run_label_print_job(job, print_fn, [&guard](const PrintedLine& line) {
            core::post_to_gui(QCoreApplication::instance(),
                              [guard, key = QString::fromStdString(line.key), ok = line.ok, detail = line.detail] {
                                  if (guard) {
                                      Q_EMIT guard->printDone(key, ok, detail);
                                  }
                              });
        });
        core::post_to_gui(QCoreApplication::instance(), [guard = std::move(guard), fold] {
            if (guard && fold) {
                Q_EMIT guard->printAllDone();
            }
        });
    };
    if (!services_.start_worker) {
        core::run_detached("label-print", std::move(worker), {.logger = trevalix_log()});
        return;
    }
    try {
        services_.start_worker("label-print", std::move(worker));
    } catch (const std::exception& error) {
        trevalix_log()->warn("[POSOLOGIE] impression non lancée : {}", core::capped_for_log(error.what()));
    }
}

void PosologiePrinting::on_print_done(const QString& key, bool ok, const nlohmann::ordered_json& detail)
{
    const nlohmann::json read = detail.is_object() ? nlohmann::json(detail) : nlohmann::json::object();
    tab_.mark_printed(key.toStdString(), ok);
    log_printed_line(ok, read);
    for (const std::string& name : evenements_impression(ok, read)) {
        count(name);
    }
}

void PosologiePrinting::on_print_all_done()
{
    if (!tab_.panel_visible()) {
        return;
    }
    tab_.fold_panel();
    tab_.set_badge(false);
    count("poso_ferme_apres_tout_imprimer");
}

std::string PosologiePrinting::pharmacie() const
{
    return branding_text(services_.branding, "ticket_pharmacy_name");
}

std::string PosologiePrinting::telephone() const
{
    return branding_text(services_.branding, "ticket_pharmacy_phone");
}

void PosologiePrinting::open_printer_settings()
{
    std::vector<std::string> printers;
    std::vector<std::string> label_printers;
    try {
        printers = services_.list_printers ? services_.list_printers() : std::vector<std::string>{};
    } catch (...) {
        printers.clear();
    }
    try {
        label_printers = services_.label_printers ? services_.label_printers(printers) : std::vector<std::string>{};
    } catch (...) {
        label_printers.clear();
    }
    const nlohmann::json settings = dialog_settings(tab_.settings(), label_printers);
    LabelPrinterDialog dialog(
        printers, label_printers, settings, [this](const nlohmann::json& values) { return test(values); }, s_,
        pal_, tab_.dialog_parent(), [this](const nlohmann::json& values) { return capacite(values); },
        [this](const nlohmann::json& values) { return on_settings_saved(values); });
    if (services_.run_dialog) {
        services_.run_dialog(dialog);
    } else {
        dialog.exec();
    }
}

std::pair<bool, std::string> PosologiePrinting::test(const nlohmann::json& values)
{
    if (!services_.print_test_fn) {
        return run_test_print({}, values, pharmacie(), *clock_, {});
    }
    // The answer, shared with the worker, which may outlive this wait.
    struct Answer {
        std::mutex mutex;
        std::optional<TestOutcome> outcome;
    };
    const auto answer = std::make_shared<Answer>();
    QEventLoop waiting;
    auto worker = [print_test = services_.print_test_fn, values, pharmacie = pharmacie(), clock = clock_,
                   on_event = services_.on_event, answer, guard = QPointer<QEventLoop>(&waiting)]() mutable {
        TestOutcome outcome = run_test_print(print_test, values, pharmacie, *clock, on_event);
        {
            const std::lock_guard lock(answer->mutex);
            answer->outcome = std::move(outcome);
        }
        core::post_to_gui(QCoreApplication::instance(), [guard = std::move(guard)] {
            if (guard) {
                guard->quit();
            }
        });
    };
    try {
        if (services_.start_worker) {
            services_.start_worker("label-test", std::move(worker));
        } else {
            core::start_detached("label-test", std::move(worker), {.logger = trevalix_log()});
        }
    } catch (const std::exception& error) {
        trevalix_log()->warn("[POSOLOGIE] étiquette de test non lancée : {}", core::capped_for_log(error.what()));
        return {false, "test indisponible"};
    }
    const auto answered = [&answer]() -> std::optional<TestOutcome> {
        const std::lock_guard lock(answer->mutex);
        return answer->outcome;
    };
    if (!answered()) {
        QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(
                               std::clamp(services_.test_wait_seconds, 0.0, 3600.0) * 1000.0)),
                           &waiting, &QEventLoop::quit);
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (const auto outcome = answered()) {
        return *outcome;
    }
    trevalix_log()->warn("[POSOLOGIE] étiquette de test sans réponse de l'imprimante après {:.0f} s",
                         services_.test_wait_seconds);
    return {false, TEST_PRINT_NO_ANSWER};
}

nlohmann::json PosologiePrinting::capacite(const nlohmann::json& values)
{
    return services_.capacity_fn ? services_.capacity_fn(values) : nlohmann::json(0);
}

LabelSaveOutcome PosologiePrinting::on_settings_saved(const nlohmann::json& values)
{
    LabelSaveOutcome saved = save_label_values(services_.settings_saver, values);
    // Refused, the status and the counters show the settings still stored.
    tab_.refresh_printer_status();
    tab_.refresh_previews();
    return saved;
}

void PosologiePrinting::count(const std::string& name) const
{
    if (services_.on_event) {
        services_.on_event(name);
    }
}

} // namespace velmora::trevalix::ui
