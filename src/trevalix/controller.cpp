#include "trevalix/controller.h"

#include <stdexcept>

#include "core/exception_barrier.h"
#include "core/values.h"
#include "trevalix/controller_labels.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

const char* py_bool(bool value)
{
    return value ? "True" : "False";
}

} // namespace

TrevalixController::TrevalixController(TrevalixOptions options, std::shared_ptr<TrevalixScreen> screen,
                                       QObject* parent)
    : QObject(parent)
    , core_(std::make_shared<TrevalixCore>(std::move(options)))
    , screen_(std::move(screen))
{
    if (!screen_) {
        throw std::invalid_argument("contrôleur sans écran");
    }
    screen_->set_feedback_handler(
        [this](const std::string& verdict, const nlohmann::json& alert) { on_alert_feedback(verdict, alert); });
    core_->attach(this, this);
    screen_->posologie_build(posologie_services(core_));
    differe_timer_.setInterval(1000);
    connect(&differe_timer_, &QTimer::timeout, this, &TrevalixController::verifier_reset_differe);
    differe_timer_.start();
}

TrevalixController::~TrevalixController()
{
    stop();
    core_->attach(nullptr, nullptr);
    screen_->set_feedback_handler({});
    screen_->close_all_alerts();
}

void TrevalixController::apply_flags(const nlohmann::json& served)
{
    const TrevalixFlags old = core_->flags();
    const TrevalixFlags now = effective_flags(served, core_->options().env ? core_->options().env : process_environment());
    if (now == old) {
        return;
    }
    core_->set_flags(now);
    trevalix_log()->info(
        "[TREVALIX] drapeaux : capture={} alertes={} posologie={} silencieux={} remontee={} qr={}", py_bool(now.enabled),
        py_bool(now.alerts), py_bool(now.posologie), py_bool(now.silent), py_bool(now.shadow), py_bool(now.qr));
    const UiVisible vis_old = ui_visible(old);
    const UiVisible vis_new = ui_visible(now);
    if (now.enabled != old.enabled) {
        server_killed_ = false;
        if (now.enabled) {
            core_->start_capture();
        } else {
            stop_capture();
        }
    }
    if (vis_new.alerts != vis_old.alerts && !vis_new.alerts) {
        screen_->close_all_alerts();
    }
    if (vis_new.posologie != vis_old.posologie) {
        if (vis_new.posologie) {
            screen_->posologie_start();
        } else {
            screen_->posologie_hide();
        }
    }
    if (vis_old.qr && !vis_new.qr) {
        close_qr();
    }
    if (now.silent && !old.silent) {
        trevalix_log()->info("[TREVALIX] MODE SILENCIEUX : rien n'est affiché, alertes remontées au serveur");
    }
    if (now.shadow && !old.shadow) {
        trevalix_log()->info("[TREVALIX] REMONTÉE SILENCIEUSE : alertes jamais affichées, remontées au serveur");
    }
}

void TrevalixController::stop_capture()
{
    if (core_->stop_capture()) {
        core::run_fail_open(trevalix_log(), spdlog::level::debug, [&] { screen_->close_all_alerts(); },
                            "[TREVALIX] cartes non fermées : {}");
    }
}

void TrevalixController::stop()
{
    if (stopped_) {
        return;
    }
    stopped_ = true;
    differe_timer_.stop();
    core::run_fail_open(trevalix_log(), spdlog::level::debug, [&] { stop_capture(); }, "[TREVALIX] stop : {}");
    core::run_fail_open(trevalix_log(), spdlog::level::debug, [&] { close_qr(); }, "[TREVALIX] stop (QR) : {}");
}

void TrevalixController::verifier_reset_differe()
{
    core::run_fail_open(trevalix_log(), spdlog::level::debug, [&] {
        const bool ouvert = screen_->posologie_panel_visible();
        core_->set_panel_open(ouvert);
        if (!core_->departure_pending()) {
            ferme_at_.reset();
            return;
        }
        const double maintenant = core_->clock()->monotonic();
        if (ouvert) {
            ferme_at_.reset();
            return;
        }
        if (!ferme_at_) {
            ferme_at_ = maintenant;
        }
        const auto reason = core_->take_due_departure(maintenant, *ferme_at_);
        if (!reason) {
            return;
        }
        ferme_at_.reset();
        trevalix_log()->info("[TREVALIX] purge appliquée ({})", *reason);
        core_->purge(*reason);
    }, "[TREVALIX] purge différée ignorée : {}");
}

} // namespace velmora::trevalix
