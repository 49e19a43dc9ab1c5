#include <string>

#include "core/values.h"
#include "counter/process/app_log.h"
#include "counter/station/settings_block.h"
#include "counter/station/settings_block_switches.h"
#include "infra/tls_client.h"
#include "rarazuvuv/moovcare_qr.h"

namespace velmora::counter {

bool served_switch(const nlohmann::json& sn, const char* key, bool running)
{
    const auto found = sn.find(key);
    return found == sn.end() ? running : core::switch_value(*found);
}

namespace settings_block_switches {

void log_switch(const char* key, bool value)
{
    app_log()->info("[SETTINGS] {} = {}", key, core::py_bool(value));
}

void apply_handles(const nlohmann::json& sn, StationState& state, SettingsBlockSignals* ui)
{
    const bool ovela = served_switch(sn, "ovela_enabled", state.ovela_enabled());
    if (ovela != state.ovela_enabled()) {
        state.set_ovela_enabled(ovela);
        log_switch("ovela_enabled", ovela);
        if (ui != nullptr) {
            ui->ovela_visibility_changed(ovela);
        }
    }
    const bool conseil = served_switch(sn, "conseil_enabled", state.conseil_enabled());
    if (conseil != state.conseil_enabled()) {
        state.set_conseil_enabled(conseil);
        log_switch("conseil_enabled", conseil);
        if (ui != nullptr) {
            ui->conseil_visibility_changed(conseil);
        }
    }
}

void apply_renewal(const nlohmann::json& sn, const std::optional<RenewalSwitch>& renewal)
{
    if (!renewal) {
        return;
    }
    // An absent key closes the service on this workstation.
    if (renewal->set_actif) {
        renewal->set_actif(served_switch(sn, "tavelle_enabled", false));
    }
    if (renewal->ecoute_douchette) {
        renewal->ecoute_douchette();
    }
}

void apply_moovcare(const nlohmann::json& sn, SettingsBlockTargets& targets)
{
    if (sn.empty()) {
        return;
    }
    targets.moovcare.apply_settings(core::member_or_null(sn, "moovcare"));
    targets.state.set_moovcare(nlohmann::json(rarazuvuv::to_json(targets.moovcare.settings())));
}

void apply_lan_tls(const nlohmann::json& sn, infra::TlsClient* tls)
{
    const auto found = sn.find("lan_tls_required");
    if (tls == nullptr || found == sn.end()) {
        return;
    }
    const bool required = core::switch_value(*found);
    if (required != tls->tls_exige()) {
        tls->exiger_tls(required);
        log_switch("lan_tls_required", required);
    }
}

void apply_screen_and_otc(const nlohmann::json& sn, StationState& state)
{
    if (const auto found = sn.find("lecture_ecran_enabled"); found != sn.end()) {
        const bool actif = core::switch_value(*found);
        if (actif != state.lecture_ecran_actif()) {
            state.set_lecture_ecran_actif(actif);
            log_switch("lecture_ecran_enabled", actif);
        }
    }
    const bool otc = served_switch(sn, "consultation_otc_enabled", state.consultation_otc_enabled());
    if (otc != state.consultation_otc_enabled()) {
        state.set_consultation_otc_enabled(otc);
        log_switch("consultation_otc_enabled", otc);
    }
}

void apply_trevalix(const nlohmann::json& sn, StationState& state, SettingsBlockSignals* ui)
{
    const nlohmann::ordered_json running = state.trevalix_flags();
    nlohmann::ordered_json flags = nlohmann::ordered_json::object();
    for (const std::string_view key : TREVALIX_FLAG_KEYS) {
        const std::string name(key);
        const bool current = core::truthy(core::member_or_null(running, name.c_str()));
        flags[name] = served_switch(sn, name.c_str(), current);
    }
    if (flags == running) {
        return;
    }
    state.set_trevalix_flags(flags);
    app_log()->info("[SETTINGS] trevalix = {}", core::py_value_text(flags));
    if (ui != nullptr) {
        ui->trevalix_flags_changed(flags);
    }
}

} // namespace settings_block_switches

void apply_block_feature_switches(const nlohmann::json& sn, SettingsBlockTargets& targets, SettingsBlockSignals* ui)
{
    namespace steps = settings_block_switches;
    steps::apply_handles(sn, targets.state, ui);
    steps::apply_renewal(sn, targets.renewal);
    steps::apply_moovcare(sn, targets);
    steps::apply_lan_tls(sn, targets.tls);
    steps::apply_screen_and_otc(sn, targets.state);
    targets.state.switches().apply_modules(core::member_or_null(sn, "modules"));
    steps::apply_trevalix(sn, targets.state, ui);
}

} // namespace velmora::counter
