#include <cstdio>
#include <string>

#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "counter/station/settings_block.h"
#include "counter/station/settings_block_switches.h"

namespace velmora::counter {

namespace settings_block_tunables {

std::string one_decimal(double value)
{
    char text[64] = {};
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Present and not null.
const nlohmann::json* served(const nlohmann::json& sn, const char* key)
{
    const auto found = sn.find(key);
    return found == sn.end() || found->is_null() ? nullptr : &*found;
}

void apply_idle(const nlohmann::json& sn, StationState& state)
{
    const nlohmann::json* value = served(sn, "analysis_idle_seconds");
    if (value == nullptr) {
        return;
    }
    const std::optional<double> seconds = core::to_float(*value);
    if (!seconds) {
        // One unreadable value must not keep the rest of the block (time-outs, branding, the QR record of this
        // exchange) from applying.
        app_log()->warn("[SETTINGS] analysis_idle_seconds invalide ({}) — délai en cours conservé ({} s)",
                        core::capped_for_log(core::py_value_text(*value)), one_decimal(state.analysis_idle().get()));
        return;
    }
    const double bounded = core::clamp_value(*seconds, ANALYSIS_IDLE_SECONDS_MIN, ANALYSIS_IDLE_SECONDS_MAX);
    state.analysis_idle().set(bounded);
    app_log()->info("[SETTINGS] analysis_idle_seconds = {}", one_decimal(bounded));
}

void apply_display_time(const nlohmann::json& sn, StationState& state)
{
    const nlohmann::json* value = served(sn, "time_display");
    if (value == nullptr) {
        return;
    }
    if (state.display().set_notif_display_seconds(*value)) {
        app_log()->info("[SETTINGS] time_display = {} s", state.display().notif_display_ms() / 1000);
    }
}

void apply_selection_defaults(const nlohmann::json& sn, StationState& state)
{
    const nlohmann::json& value = core::member_or_null(sn, "selection_defaults");
    if (!value.is_object()) {
        return;
    }
    const SelectionDefaultsState running = state.selection_defaults();
    const SelectionDefaultsState next = selection_defaults_of(value, running);
    if (next == running) {
        return;
    }
    state.set_selection_defaults(next);
    app_log()->info("[SETTINGS] selection_defaults = {}", core::py_value_text(to_json(next)));
}

} // namespace settings_block_tunables

SelectionDefaultsState selection_defaults_of(const nlohmann::json& served, const SelectionDefaultsState& running)
{
    const auto truth_or = [&served](const char* key, bool current) { return served_switch(served, key, current); };
    return {
        .eligibilites = truth_or("eligibilites", running.eligibilites),
        .conseils_gratuits = truth_or("conseils_gratuits", running.conseils_gratuits),
        .conseils_payants = truth_or("conseils_payants", running.conseils_payants),
        .eligibilites_dans_fenetre = truth_or("eligibilites_dans_fenetre", running.eligibilites_dans_fenetre),
    };
}

void apply_block_tunables(const nlohmann::json& sn, SettingsBlockTargets& targets)
{
    namespace steps = settings_block_tunables;
    StationState& state = targets.state;
    steps::apply_idle(sn, state);
    if (state.eligibility_timeout().apply(sn)) {
        app_log()->info("[SETTINGS] eligibility_timeout_seconds = {}",
                        steps::one_decimal(state.eligibility_timeout().seconds()));
    }
    steps::apply_display_time(sn, state);
    steps::apply_selection_defaults(sn, state);
}

} // namespace velmora::counter
