#include <array>
#include <string>

#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "counter/station/settings_block.h"

namespace velmora::counter {

namespace settings_block_ticket {

// Branding texts stored as they come, in this order.
constexpr std::array<const char*, 7> BRANDING_TEXT_KEYS{
    "ticket_pharmacy_name",  "ticket_pharmacy_address",   "ticket_pharmacy_phone",    "ticket_footer_message",
    "ticket_qr_code_url",    "ticket_eligibility_header", "ticket_eligibility_footer"};

void apply_branding(const nlohmann::json& sn, StationState& state)
{
    nlohmann::json branding = state.ticket_branding();
    if (!branding.is_object()) {
        branding = nlohmann::json::object();
    }
    for (const char* key : BRANDING_TEXT_KEYS) {
        if (const auto found = sn.find(key); found != sn.end()) {
            branding[key] = *found;
        }
    }
    if (const auto texts = sn.find("ticket_eligibility_texts"); texts != sn.end() && texts->is_object()) {
        branding["ticket_eligibility_texts"] = *texts;
    }
    if (const auto qr = sn.find("ticket_qr_code_enabled"); qr != sn.end()) {
        branding["ticket_qr_code_enabled"] = core::switch_value(*qr);
    }
    state.set_ticket_branding(std::move(branding));
}

void apply_age_ranges(const nlohmann::json& sn, CheckupSettings& checkup)
{
    const nlohmann::json& value = core::member_or_null(sn, "bilan_prevention_age_ranges");
    if (!core::truthy(value)) {
        return;
    }
    const AgeRangesReading reading = read_age_ranges_setting(value);
    if (reading.error) {
        app_log()->warn("[SETTINGS] bilan_prevention_age_ranges invalide ({}) — tranches par défaut conservées",
                        core::capped_for_log(*reading.error));
        return;
    }
    if (reading.ranges && !reading.ranges->empty()) {
        checkup.set_age_ranges(*reading.ranges);
        app_log()->info("[SETTINGS] bilan_prevention_age_ranges = {}", age_ranges_text(*reading.ranges));
    }
}

// Python's %r of a branding entry: a text quoted, anything else as str(), None when missing.
std::string repr_of(const nlohmann::json& value)
{
    return value.is_string() ? core::py_repr_text(value.get<std::string>()) : core::py_value_text(value);
}

} // namespace settings_block_ticket

void apply_block_ticket(const nlohmann::json& sn, SettingsBlockTargets& targets)
{
    namespace steps = settings_block_ticket;
    steps::apply_branding(sn, targets.state);
    if (!sn.empty() && targets.noter_poll_reussi) {
        targets.noter_poll_reussi(nlohmann::ordered_json(sn));
    }
    steps::apply_age_ranges(sn, targets.state.checkup());
    const nlohmann::json branding = targets.state.ticket_branding();
    app_log()->info("[SETTINGS] ticket branding synced: name={} qr_enabled={}",
                    core::capped_for_log(steps::repr_of(core::member_or_null(branding, "ticket_pharmacy_name"))),
                    core::py_value_text(core::member_or_null(branding, "ticket_qr_code_enabled")));
}

} // namespace velmora::counter
