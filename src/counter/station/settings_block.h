#pragma once

// The settings block (`settings_notification`) that the main server pushes in the answers of the start-up
// announcement and of the settings poll, applied to the running program only: it switches features on and
// off, tunes delays, replaces the ticket branding and the check-up settings, and tells the hub about the
// changes that must show on screen. Nothing of it is written to the settings file but the check-up QR data and
// the time of the exchange, which the QR recorder keeps.
//
// The block is applied as a fixed sequence of steps; each compares the value read with the running value and
// acts only on a difference unless said otherwise. Numeric keys are clamped on arrival. A key left out keeps
// its running value, except `tavelle_enabled` (absent closes the renewal service) and `moovcare` (absent from a
// non-empty block switches MoovCare off). A block that is not an object changes nothing and logs nothing.
//
// Runs on the caller's thread (main thread at start, settings-poll thread afterwards) and never touches a
// widget: on-screen consequences go through the hub's signals, which Qt queues to the GUI thread.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "counter/bridges/moovcare_glue.h"
#include "counter/model/checkup_gate.h"
#include "counter/station/station_state.h"

namespace velmora::infra {
class TlsClient;
}

namespace velmora::counter {

inline constexpr long long BILAN_FOLLOWUP_DAYS_MIN = 1;
inline constexpr long long BILAN_FOLLOWUP_DAYS_MAX = 400;
inline constexpr long long BILAN_FOLLOWUP_BLOCK_DAYS_MIN = 1;
inline constexpr long long BILAN_FOLLOWUP_BLOCK_DAYS_MAX = 730;

// The four hub signals the block emits; the hub implements them by emitting its Qt signals.
class SettingsBlockSignals {
public:
    virtual ~SettingsBlockSignals() = default;
    // ovelaVisibilityChanged: show or hide the assistant chat handle.
    virtual void ovela_visibility_changed(bool visible) = 0;
    // conseilVisibilityChanged: show or hide the advice chat handle.
    virtual void conseil_visibility_changed(bool visible) = 0;
    // entretienVisibilityChanged: enable or disable the interview handle.
    virtual void entretien_visibility_changed(bool visible) = 0;
    // trevalixFlagsChanged: the six prescription-scan flags, for the controller's apply_flags.
    virtual void trevalix_flags_changed(const nlohmann::ordered_json& flags) = 0;
};

// The renewal service's two operations the block calls, present only when the program has that service.
struct RenewalSwitch {
    // `Comptoir.set_actif`: opens or closes the service on this workstation (it logs its own change).
    std::function<void(bool on)> set_actif{};
    // `_renouv_ecoute_douchette`: starts the bag-label scanner listener when the service is open.
    std::function<void()> ecoute_douchette{};
};

// Everything the block writes, handed in by the program. The references must outlive every application.
struct SettingsBlockTargets {
    StationState& state;
    // The MoovCare settings, their log line and the code download; the running state gets a copy.
    MoovCareGlue& moovcare;
    // The LAN client's TLS requirement; null when the LAN client is not available.
    infra::TlsClient* tls = nullptr;
    // Empty when the program has no renewal service.
    std::optional<RenewalSwitch> renewal{};
    // `_noter_poll_reussi`: records the check-up QR data of a non-empty block and the time of the exchange.
    std::function<void(const nlohmann::ordered_json& block)> noter_poll_reussi{};
};

// `_apply_settings_notification`: applies `sn` to the running state in the fixed order of its steps; `ui` is
// null at start-up (no window exists yet, nothing is emitted). An error raised by an operation the block calls
// propagates to the caller with the steps before it applied. A value of `analysis_idle_seconds` that is not a
// number is reported as a warning and skipped: the steps after it still apply.
void apply_settings_notification(
    const nlohmann::json& sn, SettingsBlockTargets& targets, SettingsBlockSignals* ui = nullptr);

// ---- the steps, in their order; each takes the block as an object ----

// `comptoirs_pris`, the check-up follow-up switch and its two day counts.
void apply_block_station_lists(const nlohmann::json& sn, SettingsBlockTargets& targets);
// `ovela_enabled`, `conseil_enabled`, the renewal service, MoovCare, `lan_tls_required`,
// `lecture_ecran_enabled`, `consultation_otc_enabled`, `modules` and the six prescription-scan flags.
void apply_block_feature_switches(const nlohmann::json& sn, SettingsBlockTargets& targets, SettingsBlockSignals* ui);
// The interview switches and their two links.
void apply_block_interviews(const nlohmann::json& sn, SettingsBlockTargets& targets, SettingsBlockSignals* ui);
// `analysis_idle_seconds`, `eligibility_timeout_seconds`, `time_display` and `selection_defaults`.
void apply_block_tunables(const nlohmann::json& sn, SettingsBlockTargets& targets);
// The ticket branding, the QR recorder, the check-up age bands and the closing line.
void apply_block_ticket(const nlohmann::json& sn, SettingsBlockTargets& targets);

// The check-up results follow-up windows, in days.
struct FollowupDays {
    long long days = BILAN_FOLLOWUP_DAYS_DEFAULT;
    long long block_days = BILAN_FOLLOWUP_BLOCK_DAYS_DEFAULT;

    bool operator==(const FollowupDays&) const = default;
};

// The follow-up days pair of a block: each converted to an integer (absent: the running value) and clamped to
// 1..400 and 1..730. A days value that cannot be converted gives nothing at all; a block-days value that
// cannot be converted keeps the running block days.
std::optional<FollowupDays> followup_days_of(const nlohmann::json& sn, const FollowupDays& running);

// The selection defaults of a served `selection_defaults` object: each of the four keys the truth of its entry,
// or its running value when the entry is missing.
SelectionDefaultsState selection_defaults_of(const nlohmann::json& served, const SelectionDefaultsState& running);

} // namespace velmora::counter
