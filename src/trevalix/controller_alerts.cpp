// The GUI thread's half of the controller: results (Posologie tab, QR notice), basket alerts shown, reported
// silently or dropped as the flags say, the server's kill switch, the Posologie tab's changes and the
// pharmacist's one-click answers on the cards.

#include "trevalix/controller.h"

#include <algorithm>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "core/values.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

void TrevalixController::result_received(const nlohmann::json& result)
{
    const auto& produits = core::member_or_null(result, "produits");
    const std::size_t n = produits.is_array() ? produits.size() : 0;
    trevalix_log()->info("[TREVALIX] résultat reçu : {} produit(s)", n);
    core_->event("result", {{"produits", n}});
    if (ui_visible(core_->flags()).posologie) {
        screen_->posologie_refresh(true);
    }
    show_qr(result);
}

void TrevalixController::show_qr(const nlohmann::json& result)
{
    close_qr();
    if (!ui_visible(core_->flags()).qr) {
        return;
    }
    core::run_fail_open(trevalix_log(), spdlog::level::debug, [&] {
        const auto notice = qr_notification(result);
        if (!notice) {
            return;
        }
        const std::weak_ptr<TrevalixCore> weak = core_;
        screen_->open_qr(*notice, [weak](bool clicked) {
            if (const auto core = weak.lock(); core && clicked) {
                core->event("qr_ferme");
            }
        });
        restack_qr();
        core_->event("qr_affiche");
        trevalix_log()->info("[TREVALIX] notification QR affichée (ordonnance numérique)");
    }, "[TREVALIX] notification QR non affichée : {}");
}

void TrevalixController::close_qr()
{
    screen_->close_qr();
}

void TrevalixController::restack_qr()
{
    if (!screen_->qr_open()) {
        return;
    }
    std::optional<int> plancher;
    if (const auto& floor = core_->options().top_right_floor) {
        try {
            plancher = floor();
        } catch (...) {
            plancher.reset();
        }
    }
    for (const CardBox& card : screen_->alert_cards()) {
        if (!card.visible) {
            continue;
        }
        const int bas = card.y + card.height + 10;
        plancher = plancher ? std::max(*plancher, bas) : bas;
    }
    screen_->place_qr(plancher);
}

void TrevalixController::alert_received(const nlohmann::json& alert)
{
    const TrevalixFlags flags = core_->flags();
    if (!flags.alerts) {
        return;
    }
    ++core_->stats().alerts;
    const nlohmann::json verdict = core::member_or_null(alert, "verdict");
    if (!ui_visible(flags).alerts) {
        core_->event("alert_silent", {{"verdict", verdict}});
        report_shadow_alert(alert);
        return;
    }
    core_->event("alert", {{"verdict", verdict}});
    screen_->show_alert(alert, [this] { restack_qr(); });
    if (screen_->qr_open()) {
        restack_qr();
    }
}

void TrevalixController::report_shadow_alert(const nlohmann::json& alert)
{
    const auto held = core_->sale().result();
    const nlohmann::json res = held ? *held : nlohmann::json::object();
    std::string client_id = core::py_text_if_truthy(alert, "client_id");
    nlohmann::ordered_json payload;
    payload["verdict"] = core::member_or_null(alert, "verdict");
    payload["code"] = core::member_or_null(alert, "code");
    payload["scanned_label"] = core::member_or_null(alert, "scanned_label");
    const auto& expected = core::member_or_null(alert, "expected");
    payload["expected"] = expected.is_array() ? expected : nlohmann::json::array();
    payload["client_id"] = client_id.empty() ? core::member_or_null(res, "client_id") : nlohmann::json(client_id);
    payload["hds_ordonnance_id"] = core::member_or_null(res, "id");
    payload["snapshot"] = core_->diagnostic_snapshot(alert);
    trevalix_log()->info("[TREVALIX] alerte silencieuse verdict={} ordo={}",
                         core::capped_for_log(core::py_value_text(payload["verdict"])),
                         core::capped_for_log(core::py_value_text(payload["hds_ordonnance_id"])));
    const auto& reporter = core_->options().shadow_alert_reporter;
    if (!reporter) {
        return;
    }
    core::run_detached("trevalix-shadow", [reporter, payload] { reporter(payload); });
}

void TrevalixController::server_disabled()
{
    if (server_killed_) {
        return;
    }
    server_killed_ = true;
    trevalix_log()->warn("[TREVALIX] kill switch serveur (comptoir_enabled=false) — capture arrêtée");
    stop_capture();
    close_qr();
}

void TrevalixController::scan_refused(const std::string& text)
{
    screen_->show_scan_refused(text);
}

void TrevalixController::capture_refused(const std::string& text)
{
    screen_->show_capture_refused(text);
}

void TrevalixController::state_changed(bool reset)
{
    if (!ui_visible(core_->flags()).posologie) {
        return;
    }
    if (reset) {
        screen_->posologie_reset();
    } else {
        screen_->posologie_refresh(false);
    }
}

void TrevalixController::qr_reset()
{
    close_qr();
}

void TrevalixController::on_alert_feedback(const std::string& verdict, const nlohmann::json& alert)
{
    const auto api = core_->api();
    if (!api) {
        return;
    }
    core::run_fail_open(trevalix_log(), spdlog::level::debug, [&] {
        feedback_async(api, core::py_text_unless_none(alert, "client_id"), "alerte", verdict, -1,
                       {{"code", core::member_or_null(alert, "code")},
                        {"verdict_panier", core::member_or_null(alert, "verdict")},
                        {"scanned_label", core::member_or_null(alert, "scanned_label")}});
        core_->event("alert_feedback", {{"verdict", verdict}});
    }, "[TREVALIX] feedback non envoyé : {}");
}

} // namespace velmora::trevalix
