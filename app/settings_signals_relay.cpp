#include "app/settings_signals_relay.h"

#include <utility>

namespace velmora::app {

SettingsSignalsRelay::SettingsSignalsRelay(counter::SettingsBlockSignals& hub) : hub_(&hub) {}

void SettingsSignalsRelay::detach()
{
    const std::lock_guard lock(mutex_);
    hub_ = nullptr;
}

template <class Call>
void SettingsSignalsRelay::forward(Call&& call)
{
    const std::lock_guard lock(mutex_);
    if (hub_ != nullptr) {
        std::forward<Call>(call)(*hub_);
    }
}

void SettingsSignalsRelay::ovela_visibility_changed(bool visible)
{
    forward([&](counter::SettingsBlockSignals& hub) { hub.ovela_visibility_changed(visible); });
}

void SettingsSignalsRelay::conseil_visibility_changed(bool visible)
{
    forward([&](counter::SettingsBlockSignals& hub) { hub.conseil_visibility_changed(visible); });
}

void SettingsSignalsRelay::entretien_visibility_changed(bool visible)
{
    forward([&](counter::SettingsBlockSignals& hub) { hub.entretien_visibility_changed(visible); });
}

void SettingsSignalsRelay::trevalix_flags_changed(const nlohmann::ordered_json& flags)
{
    forward([&](counter::SettingsBlockSignals& hub) { hub.trevalix_flags_changed(flags); });
}

} // namespace velmora::app
