#include "trevalix/ui/posologie_controller.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "core/values.h"
#include "trevalix/posologie_events.h"
#include "trevalix/posologie_print_job.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::ui {

namespace {

// Hands one finished line, or the end of a complete "Tout imprimer", to the controller on the GUI thread, unless
// it is gone by then. Any thread.
void deliver(const QPointer<PosologieController>& target, std::function<void(PosologieController&)> call)
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    core::post_to_gui(application, [target, call = std::move(call)] {
        if (target == nullptr) {
            return;
        }
        core::run_guarded("PosologieController.print_result", [&] { call(*target); }, trevalix_log());
    });
}

} // namespace

PosologieController::PosologieController(PosologieControllerOptions options, QObject* parent)
    : QObject(parent)
    , s_(scale_or_rounding(std::move(options.scale)))
    , pal_(palette_over(options.palette))
    , services_(std::move(options.services))
    , neighbor_(std::move(options.neighbor_handle_getter))
    , printer_dialog_(std::move(options.open_printer_settings))
    , start_worker_(std::move(options.start_worker))
    , handle_(std::make_unique<PosologieEdgeHandle>(s_, pal_, services_.save_y, services_.load_y))
{
    connect(handle_.get(), &PosologieEdgeHandle::clicked, this, &PosologieController::toggle_panel);
    lecture_timer_.setSingleShot(true);
    lecture_timer_.setInterval(LECTURE_REFRESH_MS);
    connect(&lecture_timer_, &QTimer::timeout, this, [this] { refresh(); });
}

PosologieController::~PosologieController() = default;

void PosologieController::start()
{
    enabled_ = true;
    handle_->show_on_edge(default_y());
}

void PosologieController::hide()
{
    enabled_ = false;
    if (panel_) {
        panel_->hide();
    }
    handle_->hide();
}

std::optional<long long> PosologieController::default_y() const
{
    if (!neighbor_) {
        return std::nullopt;
    }
    try {
        const QWidget* const neighbor = neighbor_();
        if (neighbor == nullptr || !neighbor->isVisible()) {
            return std::nullopt;
        }
        return static_cast<long long>(neighbor->y()) - handle_->height() - s_(14);
    } catch (...) {
        return std::nullopt;
    }
}

void PosologieController::toggle_panel()
{
    if (panel_ && panel_->isVisible()) {
        panel_->hide();
        return;
    }
    if (!panel_) {
        panel_ = std::make_unique<PosologiePanel>(s_, pal_);
        connect(panel_.get(), &PosologiePanel::printRequested, this, &PosologieController::print_one);
        connect(panel_.get(), &PosologiePanel::printAllRequested, this, &PosologieController::print_all);
        connect(panel_.get(), &PosologiePanel::printerSettingsRequested, this,
                &PosologieController::open_printer_settings);
        connect(panel_.get(), &PosologiePanel::closed, this, [this] { handle_->set_badge(false); });
        connect(panel_.get(), &PosologiePanel::evenement, this,
                [this](const QString& name) { event(name.toStdString()); });
    }
    handle_->set_badge(false);
    refresh();
    panel_->show_next_to(*handle_);
    panel_->raise();
    panel_->activateWindow();
    event(evenement_ouverture(panel_->sources()).toStdString());
}

void PosologieController::refresh(bool force_identity, bool notify)
{
    if (!panel_) {
        if (notify && enabled_) {
            handle_->set_badge(true);
        }
        return;
    }
    std::pair<std::string, std::string> ident;
    try {
        if (services_.identity_provider) {
            ident = services_.identity_provider();
        }
    } catch (...) {
        ident = {};
    }
    const bool someone = !ident.first.empty() || !ident.second.empty();
    const bool changed = someone && ident != last_identity_;
    if (someone) {
        last_identity_ = ident;
    }
    panel_->set_identity(QString::fromStdString(ident.first), QString::fromStdString(ident.second),
                         force_identity || changed);
    panel_->set_capacity(capacity_provider());
    panel_->set_plan_provider(plan_provider());
    try {
        const nlohmann::json lines = services_.lines_provider ? services_.lines_provider() : nlohmann::json::array();
        if (lines.is_object()) {
            panel_->set_vue(lines);
            if (core::truthy(core::member_or_null(lines, "lecture_en_cours"))) {
                lecture_timer_.start();
            }
        } else {
            panel_->set_lines(lines);
        }
    } catch (const std::exception& error) {
        trevalix_log()->debug("[POSOLOGIE] lignes indisponibles : {}", error.what());
    }
    refresh_printer_status();
    if (notify && !panel_->isVisible()) {
        handle_->set_badge(true);
    }
}

void PosologieController::reset()
{
    last_identity_ = {};
    if (panel_) {
        panel_->clear();
        panel_->hide();
    }
    handle_->set_badge(false);
}

nlohmann::json PosologieController::settings() const
{
    try {
        const nlohmann::json given =
            services_.printer_settings_provider ? services_.printer_settings_provider() : nlohmann::json();
        return given.is_object() ? given : nlohmann::json::object();
    } catch (...) {
        return nlohmann::json::object();
    }
}

int PosologieController::capacity() const
{
    try {
        return services_.capacity_fixed_fn ? services_.capacity_fixed_fn(settings()) : 0;
    } catch (...) {
        return 0;
    }
}

CapacityFunction PosologieController::capacity_provider() const
{
    return [per_line = services_.capacity_fn, fixed = services_.capacity_fixed_fn,
            snapshot = settings()](const QString& medicament, const QString& patient) -> int {
        if (per_line) {
            try {
                return per_line(snapshot, medicament.toStdString(), patient.toStdString());
            } catch (...) {
                return 0;
            }
        }
        return fixed ? fixed(snapshot) : 0;
    };
}

PlanProvider PosologieController::plan_provider() const
{
    if (!services_.plan_fn) {
        return {};
    }
    return [plan = services_.plan_fn, snapshot = settings()](const QString& medicament, const QString& patient,
                                                             const QString& posologie) {
        return plan(snapshot, medicament.toStdString(), patient.toStdString(), posologie.toStdString());
    };
}

void PosologieController::refresh_printer_status()
{
    if (!panel_) {
        return;
    }
    const PrinterStatus status = printer_status(settings());
    panel_->set_printer_status(QString::fromStdString(status.text), status.ok);
}

void PosologieController::printer_settings_changed()
{
    refresh_printer_status();
    if (panel_) {
        panel_->set_capacity(capacity_provider());
        panel_->set_plan_provider(plan_provider());
    }
}

void PosologieController::open_printer_settings()
{
    if (printer_dialog_) {
        printer_dialog_(*this);
    }
}

void PosologieController::print_one(const nlohmann::ordered_json& spec)
{
    print_many({spec}, false);
}

void PosologieController::print_all(const std::vector<nlohmann::ordered_json>& specs)
{
    print_many(specs, true);
}

void PosologieController::print_many(const std::vector<nlohmann::ordered_json>& specs, bool fermer)
{
    PrintJob job{.specs = {}, .fermer = fermer, .settings = settings(), .pharmacie = {}, .telephone = {}};
    if (!can_print(static_cast<bool>(services_.print_fn), job.settings)) {
        refresh_printer_status();
        return;
    }
    if (specs.size() > 1) {
        event("poso_tout_imprimer");
    }
    nlohmann::json branding;
    try {
        branding = services_.branding_provider ? services_.branding_provider() : nlohmann::json();
    } catch (...) {
        branding = nullptr;
    }
    job.pharmacie = branding_text(branding, "ticket_pharmacy_name");
    job.telephone = branding_text(branding, "ticket_pharmacy_phone");
    for (const nlohmann::ordered_json& spec : specs) {
        job.specs.emplace_back(spec);
    }
    const QPointer<PosologieController> target(this);
    auto body = [job = std::move(job), print = services_.print_fn, target] {
        run_print_job(
            job, print,
            [target](const std::string& key, bool ok, const nlohmann::ordered_json& detail) {
                deliver(target, [key, ok, detail](PosologieController& c) { c.on_print_done(key, ok, detail); });
            },
            [target] { deliver(target, [](PosologieController& c) { c.on_print_all_done(); }); });
    };
    try {
        if (start_worker_) {
            start_worker_("label-print", std::move(body));
        } else {
            core::start_detached("label-print", std::move(body), {.logger = trevalix_log(), .reporter = {}});
        }
    } catch (const std::exception& error) {
        trevalix_log()->warn("[POSOLOGIE] impression non lancée : {}", error.what());
    }
}

void PosologieController::on_print_done(const std::string& key, bool ok, const nlohmann::ordered_json& detail)
{
    const nlohmann::json outcome = detail.is_object() ? nlohmann::json(detail) : nlohmann::json::object();
    if (panel_) {
        panel_->mark_printed(QString::fromStdString(key), ok);
    }
    if (ok) {
        trevalix_log()->info("[POSOLOGIE] étiquette imprimée{}",
                             core::truthy(core::member_or_null(outcome, "truncated")) ? " (texte tronqué)" : "");
    } else {
        trevalix_log()->warn("[POSOLOGIE] impression étiquette échouée : {}",
                             core::py_text_if_truthy(outcome, "error"));
    }
    for (const std::string& name : evenements_impression(ok, outcome)) {
        event(name);
    }
}

void PosologieController::on_print_all_done()
{
    if (!panel_ || !panel_->isVisible()) {
        return;
    }
    panel_->hide();
    handle_->set_badge(false);
    event("poso_ferme_apres_tout_imprimer");
}

void PosologieController::event(const std::string& name) const
{
    if (services_.on_event) {
        services_.on_event(name);
    }
}

} // namespace velmora::trevalix::ui
