#include "app/hub_relay.h"

#include <utility>

namespace velmora::app {

HubRelay::HubRelay(counter::HubSignals& hub) : hub_(&hub) {}

void HubRelay::detach()
{
    const std::lock_guard lock(mutex_);
    hub_ = nullptr;
}

template <class Call>
void HubRelay::forward(Call&& call)
{
    const std::lock_guard lock(mutex_);
    if (hub_ != nullptr) {
        std::forward<Call>(call)(*hub_);
    }
}

void HubRelay::show_flow(const nlohmann::ordered_json& payload)
{
    forward([&](counter::HubSignals& hub) { hub.show_flow(payload); });
}

void HubRelay::show_eligibilities_only(const std::string& ordonnance_id, const nlohmann::json& eligibilities,
                                       bool force_print, int force_print_delay_seconds)
{
    forward([&](counter::HubSignals& hub) {
        hub.show_eligibilities_only(ordonnance_id, eligibilities, force_print, force_print_delay_seconds);
    });
}

void HubRelay::show_eligibility_notif(const nlohmann::json& items, const nlohmann::json& patient_ref)
{
    forward([&](counter::HubSignals& hub) { hub.show_eligibility_notif(items, patient_ref); });
}

void HubRelay::show_substitution_notif(const nlohmann::json& trigger)
{
    forward([&](counter::HubSignals& hub) { hub.show_substitution_notif(trigger); });
}

void HubRelay::apply_font_scale(double scale)
{
    forward([&](counter::HubSignals& hub) { hub.apply_font_scale(scale); });
}

void HubRelay::show_bilan_followup(const std::string& last_billed, const std::string& patient_ref)
{
    forward([&](counter::HubSignals& hub) { hub.show_bilan_followup(last_billed, patient_ref); });
}

void HubRelay::show_renouv_sac(const std::string& patient_ref, const nlohmann::json& contenu)
{
    forward([&](counter::HubSignals& hub) { hub.show_renouv_sac(patient_ref, contenu); });
}

} // namespace velmora::app
