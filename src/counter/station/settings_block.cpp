/*
 * Applies a served settings block to the running station, one group of keys after another. The
 * station lists and follow-up values are handled here, the other groups by the functions it calls
 * with the same targets. followup_days_of() only computes, and its caller writes the result to the
 * checkup settings.
 */
#include "counter/station/settings_block.h"
#include "counter/station/settings_block_switches.h"

#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

void apply_settings_notification(const nlohmann::json& sn, SettingsBlockTargets& targets, SettingsBlockSignals* ui)
{
    // A null block, as when the answer had none, changes nothing.
    if (!sn.is_object()) {
        return;
    }
    apply_block_station_lists(sn, targets);
    apply_block_feature_switches(sn, targets, ui);
    apply_block_interviews(sn, targets, ui);
    apply_block_tunables(sn, targets);
    apply_block_ticket(sn, targets);
}

std::optional<FollowupDays> followup_days_of(const nlohmann::json& sn, const FollowupDays& running)
{
    // Tells a missing key, which gives the running value, from an unreadable one, which gives
    // nothing.
    const auto integer_or_running = [&sn](const char* key, long long current) -> std::optional<long long> {
        const auto found = sn.find(key);
        return found == sn.end() ? std::optional<long long>(current) : core::to_int(*found);
    };
    FollowupDays next = running;
    const std::optional<long long> days = integer_or_running("bilan_results_followup_days", running.days);
    // Unreadable days reject the pair, even with valid block days. The reverse is milder: running
    // 10/20, served days 12 and unreadable block days give 12/20, limits permitting.
    if (!days) {
        return std::nullopt;
    }
    next.days = core::clamp_value(*days, BILAN_FOLLOWUP_DAYS_MIN, BILAN_FOLLOWUP_DAYS_MAX);
    if (const auto block_days = integer_or_running("bilan_results_followup_block_days", running.block_days)) {
        next.block_days = core::clamp_value(*block_days, BILAN_FOLLOWUP_BLOCK_DAYS_MIN, BILAN_FOLLOWUP_BLOCK_DAYS_MAX);
    }
    return next;
}

void apply_block_station_lists(const nlohmann::json& sn, SettingsBlockTargets& targets)
{
    StationState& state = targets.state;
    if (const auto taken = sn.find("comptoirs_pris"); taken != sn.end() && taken->is_array()) {
        state.set_comptoirs_pris(*taken);
    }

    CheckupSettings& checkup = state.checkup();
    if (const auto found = sn.find("bilan_results_followup_enabled"); found != sn.end()) {
        const bool enabled = core::switch_value(*found);
        // Compared first, so a block served again with the same value neither writes nor logs.
        if (enabled != checkup.followup_enabled()) {
            checkup.set_followup_enabled(enabled);
            app_log()->info("[SETTINGS] bilan_results_followup_enabled = {}", core::py_bool(enabled));
        }
    }

    // With both keys missing, the running values still pass through the clamps and are written
    // back.
    const FollowupDays running{.days = checkup.followup_days(), .block_days = checkup.followup_block_days()};
    if (const auto days = followup_days_of(sn, running)) {
        checkup.set_followup_days(days->days);
        checkup.set_followup_block_days(days->block_days);
    }
}

} // namespace velmora::counter
