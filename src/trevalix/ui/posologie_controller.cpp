#include "trevalix/ui/posologie_controller.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/gui_handoff.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "trevalix/posologie_events.h"
#include "trevalix/posologie_printer_status.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::ui {

namespace {

// What printing uses of the tab's services; the dialog's capacity is the fixed form.
PosologiePrintServices print_services(const PosologieServices& services, core::DetachedStarter start_worker,
                                      std::function<void(LabelPrinterDialog&)> run_dialog)
{
    std::function<nlohmann::json(const nlohmann::json&)> capacity;
    if (services.capacity_fixed_fn) {
        capacity = [fixed = services.capacity_fixed_fn](const nlohmann::json& values) -> nlohmann::json {
            return fixed(values);
        };
    }
    return {.print_fn = services.print_fn,
            .print_test_fn = services.print_test_fn,
            .branding = services.branding_provider,
            .on_event = services.on_event,
            .settings_saver = services.printer_settings_saver,
            .list_printers = services.list_printers,
            .label_printers = services.label_printers,
            .capacity_fn = std::move(capacity),
            .clock = {},
            .start_worker = std::move(start_worker),
            .run_dialog = std::move(run_dialog)};
}

} // namespace

PosologieController::PosologieController(PosologieControllerOptions options, QObject* parent)
    : QObject(parent)
    , s_(scale_or_rounding(std::move(options.scale)))
    , pal_(palette_over(options.palette))
    , services_(std::move(options.services))
    , neighbor_(std::move(options.neighbor_handle_getter))
    , handle_(std::make_unique<PosologieEdgeHandle>(s_, pal_, services_.save_y, services_.load_y))
    , printing_(std::make_unique<PosologiePrinting>(
          print_services(services_, std::move(options.start_worker), std::move(options.run_printer_dialog)), *this,
          s_, pal_))
{
    connect(handle_.get(), &PosologieEdgeHandle::clicked, this, &PosologieController::toggle_panel);
    lecture_timer_.setSingleShot(true);
    lecture_timer_.setInterval(LECTURE_REFRESH_MS);
    connect(&lecture_timer_, &QTimer::timeout, this, [this] { refresh(); });
    if (services_.watch_geometry) {
        // A printer geometry read on a worker reaches the counters through the guard, on the GUI thread.
        services_.watch_geometry([guard = QPointer<PosologieController>(this)] {
            core::post_to_gui(QCoreApplication::instance(), [guard] {
                if (guard) {
                    guard->refresh_previews();
                }
            });
        });
    }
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
        PosologiePrinting* const printing = printing_.get();
        connect(panel_.get(), &PosologiePanel::printRequested, printing,
                [printing](const nlohmann::ordered_json& spec) { printing->print_one(nlohmann::json(spec)); });
        connect(panel_.get(), &PosologiePanel::printAllRequested, printing,
                [printing](const std::vector<nlohmann::ordered_json>& specs) {
                    printing->print_all(std::vector<nlohmann::json>(specs.begin(), specs.end()));
                });
        connect(panel_.get(), &PosologiePanel::printerSettingsRequested, printing,
                &PosologiePrinting::open_printer_settings);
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
        trevalix_log()->debug("[POSOLOGIE] lignes indisponibles : {}", core::capped_for_log(error.what()));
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

void PosologieController::mark_printed(const std::string& key, bool ok)
{
    if (panel_) {
        panel_->mark_printed(QString::fromStdString(key), ok);
    }
}

bool PosologieController::panel_visible() const
{
    return panel_ && panel_->isVisible();
}

void PosologieController::fold_panel()
{
    if (panel_) {
        panel_->hide();
    }
}

void PosologieController::set_badge(bool on)
{
    handle_->set_badge(on);
}

void PosologieController::refresh_previews()
{
    if (panel_) {
        panel_->set_capacity(capacity_provider());
        panel_->set_plan_provider(plan_provider());
    }
}

QWidget* PosologieController::dialog_parent()
{
    return panel_.get();
}

void PosologieController::event(const std::string& name) const
{
    if (services_.on_event) {
        services_.on_event(name);
    }
}

} // namespace velmora::trevalix::ui
