#pragma once

// Everything the patient monitor calls on the rest of the program, injected by the program's wiring. The
// monitor's step runs on its own thread; each service guards its own state. An empty hook is skipped and
// gives the neutral value written beside it, so a counter without a card reader, a renewal service or a
// prescription-scan controller simply leaves those hooks empty.
//
// The counter model (patient record, eligibility recall, visit marks, check-up gate) is handed by reference:
// those objects are owned by the program and outlive the monitor.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "identity/patient_ref.h"
#include "counter/basket/hub_signals.h"
#include "counter/model/checkup_gate.h"
#include "counter/model/eligibility_recall.h"
#include "counter/model/patient_state.h"
#include "counter/model/visit_marks.h"
#include "counter/panel/billing_window_capture.h"
#include "counter/panel/panel_text_parser.h"
#include "platform/desk/desk.h"

namespace velmora::core {
class Event;
} // namespace velmora::core

namespace velmora::counter {

// The identity the step works with: the panel's OCR reading, or the card identity that replaced it.
struct MonitorIdentity {
    std::optional<std::string> nom{};
    std::optional<std::string> prenom{};
    std::optional<long long> age{};
    std::optional<CalendarDate> dob{};

    bool operator==(const MonitorIdentity&) const = default;
};

// "AAAA-MM-JJ".
std::string iso_date_text(CalendarDate date);

using Items = EligibilityItems;
using FingerprintAliases = std::vector<identity::FingerprintAlias>;

// The shared counter model the step reads and writes. All four must outlive the monitor.
struct MonitorModel {
    PatientStateHolder& patient_state;
    LastEligibilities& recall;
    VisitMarks& visits;
    CheckupGate& checkup;
};

struct MonitorServices {
    // ---- the eligibility server, the billing window and its panel ---------------------------------------
    // True when an eligibility server is available for this step (discovery with its back-off); empty: none.
    // `stop` is the monitor's stop event: a discovery in progress ends early once it is set.
    std::function<bool(const core::Event& stop)> ensure_server_discovered{};
    // The billing window's handle, or nothing; empty: never found.
    std::function<std::optional<platform::WindowHandle>()> find_billing_window{};
    // The OCR read of the patient panel of that window; empty: the empty read.
    std::function<PatientPanelRead(platform::WindowHandle)> ocr_patient_region{};
    // The billing-window diagnostic watcher (`_fact_watch`).
    std::function<void(std::optional<platform::WindowHandle>, const std::optional<std::string>& nom,
                       const std::optional<std::string>& prenom)>
        fact_watch{};
    // The eligibility query (`_call_eligibilities_by_name`): the reply object, or nothing. `stop` is the monitor's
    // stop event: a query in flight ends at once, with nothing, once it is set.
    std::function<std::optional<nlohmann::json>(const MonitorIdentity&, const core::Event& stop)>
        call_eligibilities_by_name{};

    // ---- the card identity service (both empty on a counter without it) ---------------------------------
    std::function<void()> vitale_end_sale{};
    // The identity confirmed for this sale in place of the OCR reading, or the reading itself.
    std::function<MonitorIdentity(const MonitorIdentity& ocr_identity)> vitale_resolve{};

    // ---- the presence tracker (`_suivi`) -----------------------------------------------------------------
    std::function<bool()> suivi_confirmer{};
    std::function<bool(const std::string& nom, const std::string& prenom)> suivi_patient_lu{};
    std::function<bool()> suivi_patient_illisible{};
    std::function<bool()> suivi_encart_vide{};
    std::function<void()> suivi_encart_inconnu{};

    // ---- contact points ------------------------------------------------------------------------------------
    // The flu-voucher identity holder: `perdue`, and `_bon_grippe_identite_lue` (dob as ISO text).
    std::function<void()> bon_grippe_perdue{};
    std::function<void(const std::string& nom, const std::string& prenom, const std::optional<std::string>& dob,
                       const std::optional<std::string>& label)>
        bon_grippe_identite_lue{};
    // The prescription-scan controller: `_trevalix_identity` (dob as ISO text) and `_trevalix_identity_reset`.
    std::function<void(const std::string& nom, const std::string& prenom, const std::optional<std::string>& label,
                       const std::optional<std::string>& dob)>
        trevalix_identity{};
    std::function<void(const std::string& reason)> trevalix_identity_reset{};
    // The screen-reading model (`_ecran_patient_ocr`): the reading and the panel state ("patient", "vide",
    // "masque" or nothing).
    std::function<void(const MonitorIdentity& reading, const std::optional<std::string>& etat)> ecran_patient_ocr{};
    // The basket session's force_send; empty while the hub has no session.
    std::function<bool(const std::string& reason)> session_force_send{};
    // `_reset_patient_age`: the age, billed flag and every per-person memory; empty: the check-up gate alone.
    std::function<void()> reset_patient_age{};

    // ---- statistics ----------------------------------------------------------------------------------------
    // `_mesure`: one anonymous telemetry count.
    std::function<void(const std::string& nom)> mesure{};
    // `_increment_stat`: one usage count per item ({category, label}) with the print state.
    std::function<void(const Items& items, const std::string& print_state)> increment_stat{};

    // ---- the reply's filters ------------------------------------------------------------------------------
    // `_module_poste`: whether a station module is on for this counter; empty: every module on.
    std::function<bool(const std::string& module)> module_poste{};
    // `_separer_qr_seul`: (items kept for display, anticancer lines kept for the MoovCare QR alone); empty:
    // every item kept.
    std::function<std::pair<Items, Items>(const Items& eligibilities, bool elig_poste)> separer_qr_seul{};
    // `historique_anticancer`; empty: false.
    std::function<bool(const Items& items)> historique_anticancer{};
    // Whether the served MoovCare settings are not empty; empty: off.
    std::function<bool()> moovcare_active{};
    // The MoovCare basket card for a member ("TI:<ti>" or nothing).
    std::function<nlohmann::json(const std::optional<std::string>& member_id)> moovcare_carte_scan{};
    // `_cartes_qr_seul`; empty: no card.
    std::function<Items(const Items& items)> cartes_qr_seul{};
    // The basket trigger's `armer`: the card to add when an anticancer box is already in the basket.
    std::function<std::optional<nlohmann::json>(const std::optional<nlohmann::json>& card)> moovcare_armer{};
    // The check-up link of the ticket QR (`_bilan_prevention_url`), "" when the QR is off; empty: "".
    std::function<std::string()> bilan_prevention_url{};
    // The test-strip ceiling: `_note_pending_strips` and `_filtrer_constat_bandelettes`.
    std::function<void(const std::string& nom, const std::string& prenom, const Items& pending_strips)>
        note_pending_strips{};
    std::function<Items(const Items& eligibilities, const std::string& nom, const std::string& prenom)>
        filtrer_constat_bandelettes{};

    // ---- health-data service ------------------------------------------------------------------------------
    // `_hds_patient_ref` of the household number; empty: nothing.
    std::function<std::optional<std::string>(const nlohmann::json& ti)> hds_patient_ref{};
    // `_hds_check_refusals`: the keys still blocked (items keyed by refusal_key of hds_refusals.h); empty: none.
    std::function<std::set<std::string>(const std::string& patient_ref, const std::vector<std::string>& keys)>
        hds_check_refusals{};
    // `_identite_canonique` of {label, nom, prenom}; empty: the pair as read.
    std::function<std::pair<std::string, std::string>(const std::optional<std::string>& label,
                                                      const std::string& nom, const std::string& prenom)>
        identite_canonique{};
    std::function<std::optional<std::string>(const std::string& nom, const std::string& prenom,
                                             const std::optional<std::string>& naissance)>
        hds_accomp_patient_ref{};
    std::function<FingerprintAliases(const std::string& nom, const std::string& prenom,
                                     const std::optional<std::string>& naissance)>
        hds_accomp_aliases{};
    // `_set_lgo_seances`.
    std::function<void(const std::optional<std::string>& patient_ref, const nlohmann::json& entretiens)>
        set_lgo_seances{};
    // `_apply_accompaniment_cycle`; empty: the items unchanged.
    std::function<Items(const Items& items, const std::optional<std::string>& patient_ref,
                        const FingerprintAliases& aliases)>
        apply_accompaniment_cycle{};
    // `ref_lue` of the renewal follow-up; empty when the renewal service is absent.
    std::function<void(const std::optional<std::string>& patient_ref)> renouv_ref_lue{};

    // ---- the screen -----------------------------------------------------------------------------------------
    // showEligibilityNotif goes through the hub's signals.
    std::shared_ptr<HubSignals> hub{};
    // showBilanFollowup (date of the last billed check-up, household reference).
    std::function<void(const std::string& last_billed, const std::string& patient_ref)> show_bilan_followup{};
};

} // namespace velmora::counter
