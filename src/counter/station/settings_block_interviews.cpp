#include <array>
#include <string>

#include "core/unicode_text.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "counter/station/settings_block.h"
#include "counter/station/settings_block_switches.h"

namespace velmora::counter {

namespace settings_block_interviews {

// The accompaniment kinds, in the order the log line lists them.
constexpr std::array<const char*, 4> ACCOMPANIMENT_KINDS{"avk", "aod", "asthme", "anticancer"};

void apply_links(const nlohmann::json& sn, StationState& state)
{
    if (const auto knee = sn.find("orthese_genou_url"); knee != sn.end() && knee->is_string()) {
        std::string url = core::python_trimmed_utf8(knee->get<std::string>());
        if (!url.empty()) {
            state.set_orthese_genou_url(std::move(url));
        }
    }
    if (const auto home = sn.find("mad_url"); home != sn.end() && home->is_string()) {
        state.set_mad_url(core::python_trimmed_utf8(home->get<std::string>()));
    }
}

std::string accompaniment_text(const std::map<std::string, bool, std::less<>>& kinds)
{
    nlohmann::ordered_json shown = nlohmann::ordered_json::object();
    for (const char* kind : ACCOMPANIMENT_KINDS) {
        const auto found = kinds.find(kind);
        shown[kind] = found != kinds.end() && found->second;
    }
    return core::py_value_text(shown);
}

} // namespace settings_block_interviews

void apply_block_interviews(const nlohmann::json& sn, SettingsBlockTargets& targets, SettingsBlockSignals* ui)
{
    namespace steps = settings_block_interviews;
    ModuleSwitches& switches = targets.state.switches();
    const InterviewSwitches running = switches.interviews();

    InterviewSwitches next = running;
    next.entretien_enabled = served_switch(sn, "opioid_interview_enabled", running.entretien_enabled);
    next.femme_enceinte_enabled = served_switch(sn, "pregnancy_interview_enabled", running.femme_enceinte_enabled);
    next.orthese_genou_enabled = served_switch(sn, "orthese_genou_enabled", running.orthese_genou_enabled);
    next.mad_enabled = served_switch(sn, "mad_enabled", running.mad_enabled);

    // The links apply whatever the switches do.
    steps::apply_links(sn, targets.state);

    const nlohmann::json& accompaniment = core::member_or_null(sn, "accompaniment_interviews_enabled");
    if (accompaniment.is_object()) {
        for (const char* kind : steps::ACCOMPANIMENT_KINDS) {
            if (const auto found = accompaniment.find(kind); found != accompaniment.end()) {
                next.accompaniment_interviews_enabled[kind] = core::switch_value(*found);
            }
        }
    }
    if (next == running) {
        return;
    }
    const bool was_visible = any_entretien_visible(running);
    switches.set_interviews(next);
    app_log()->info("[SETTINGS] opioid={}, femme enceinte={}, accompagnement={}, orthèse genou={}, MAD={}",
                    core::py_bool(next.entretien_enabled), core::py_bool(next.femme_enceinte_enabled),
                    steps::accompaniment_text(next.accompaniment_interviews_enabled),
                    core::py_bool(next.orthese_genou_enabled), core::py_bool(next.mad_enabled));
    const bool visible = any_entretien_visible(next);
    if (ui != nullptr && visible != was_visible) {
        ui->entretien_visibility_changed(visible);
    }
}

} // namespace velmora::counter
