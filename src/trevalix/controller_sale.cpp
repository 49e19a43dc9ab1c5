// The host's contact points (a box, an identity, the patient's departure, the delivery control) and the purge
// that follows a departure once the patient has been gone, and the Posologie panel closed, for 20 s.

#include "trevalix/controller_core.h"

#include <algorithm>
#include <exception>

#include "core/exception_barrier.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

void fail_open(const char* line, const std::function<void()>& body)
{
    core::run_fail_open(trevalix_log(), spdlog::level::debug, body, fmt::runtime(line));
}

} // namespace

void TrevalixCore::observe(const std::string& cip, const std::optional<std::string>& nom)
{
    if (!flags().enabled) {
        return;
    }
    fail_open("[TREVALIX] observe ignoré : {}", [&] {
        ++stats_.observed;
        event("boite_vue");
        const bool vente_ouverte = sale_->is_open();
        const std::string label = nom.value_or("");
        sale_->on_scan(cip, label);
        if (const auto monitor = basket()) {
            if (!vente_ouverte) {
                monitor->reset();
            }
            monitor->on_scan(cip, label);
        }
        post([](TrevalixGuiSink& sink) { sink.state_changed(false); });
    });
}

void TrevalixCore::on_identity(const std::string& nom, const std::string& prenom,
                               const std::optional<std::string>& label, const std::optional<std::string>& dob)
{
    if (!flags().enabled) {
        return;
    }
    fail_open("[TREVALIX] on_identity ignoré : {}", [&] {
        {
            const std::lock_guard lock(departure_mutex_);
            reset_differe_.reset();
        }
        const bool changed = identity_->note(nom, prenom, label, dob);
        if (changed) {
            sale_->on_identity(true);
            if (const auto monitor = basket()) {
                monitor->reset();
            }
            trevalix_log()->info("[TREVALIX] nouveau patient au comptoir — vente réinitialisée");
        } else {
            identity_->touch(nom, prenom);
            sale_->on_identity(false);
        }
        post([changed](TrevalixGuiSink& sink) { sink.state_changed(changed); });
    });
}

void TrevalixCore::on_identity_reset(const std::string& reason)
{
    if (!flags().enabled) {
        return;
    }
    fail_open("[TREVALIX] on_identity_reset ignoré : {}", [&] {
        const double maintenant = clock_->monotonic();
        bool nouveau = false;
        {
            const std::lock_guard lock(departure_mutex_);
            nouveau = !reset_differe_.has_value();
            reset_differe_ = reason.empty() ? std::string("patient_parti") : reason;
            if (nouveau) {
                depart_at_ = maintenant;
            }
        }
        if (nouveau) {
            const bool ouvert = panel_open_;
            trevalix_log()->info("[TREVALIX] patient parti ({}) : purge dans {:.0f} s{}", reason, PURGE_DELAI_S,
                                 ouvert ? ", onglet Posologie ouvert" : "");
            if (ouvert) {
                event("poso_purge_differee");
            }
        }
        post([](TrevalixGuiSink& sink) { sink.qr_reset(); });
    });
}

void TrevalixCore::on_f7()
{
    if (!flags().enabled) {
        return;
    }
    fail_open("[TREVALIX] on_f7 ignoré : {}", [&] {
        sale_->on_f7();
        event("f7");
    });
}

bool TrevalixCore::departure_pending() const
{
    const std::lock_guard lock(departure_mutex_);
    return reset_differe_.has_value();
}

std::optional<std::string> TrevalixCore::take_due_departure(double now, double closed_since)
{
    const std::lock_guard lock(departure_mutex_);
    if (!reset_differe_ || now - std::max(depart_at_, closed_since) < PURGE_DELAI_S) {
        return std::nullopt;
    }
    std::optional<std::string> reason;
    reason.swap(reset_differe_);
    return reason;
}

void TrevalixCore::purge(const std::string& reason)
{
    fail_open("[TREVALIX] on_identity_reset ignoré : {}", [&] {
        identity_->reset(reason);
        sale_->on_identity_reset(reason);
        if (const auto monitor = basket()) {
            monitor->reset();
        }
        post([](TrevalixGuiSink& sink) {
            sink.state_changed(true);
            sink.qr_reset();
        });
    });
}

} // namespace velmora::trevalix
