#pragma once

// What the worker side of the counter (the basket session, its analysis worker and the scan-time promotions)
// hands to the GUI hub. The hub implements it by emitting its Qt signals, which are queued to the GUI thread;
// a worker never touches a widget. Every call may come from any thread and returns at once.

#include <string>

#include <nlohmann/json.hpp>

namespace velmora::counter {

class HubSignals {
public:
    virtual ~HubSignals() = default;

    // showFlow: the display payload of one basket analysis with advice.
    virtual void show_flow(const nlohmann::ordered_json& payload) = 0;
    // showEligibilitiesOnly: an analysis without advice whose patient has eligibilities to put on the ticket.
    virtual void show_eligibilities_only(const std::string& ordonnance_id, const nlohmann::json& eligibilities,
                                         bool force_print, int force_print_delay_seconds) = 0;
    // showEligibilityNotif: a bubble of eligibility items, with the household reference (null when none).
    virtual void show_eligibility_notif(const nlohmann::json& items, const nlohmann::json& patient_ref) = 0;
    // showSubstitutionNotif: one substitution trigger to show.
    virtual void show_substitution_notif(const nlohmann::json& trigger) = 0;
    // applyFontScale: a served font scale, not yet bounded.
    virtual void apply_font_scale(double scale) = 0;
    // showBilanFollowup: the check-up results question, with the display date of the last billed check-up
    // ("JJ/MM/AAAA" or "") and the household reference. A hub that never asks it ignores the call.
    virtual void show_bilan_followup(const std::string& last_billed, const std::string& patient_ref)
    {
        static_cast<void>(last_billed);
        static_cast<void>(patient_ref);
    }
    // showRenouvSac: the renewal bag card of a fingerprint ("" for a scanned label) with its content
    // {titre, texte, bouton}. A hub without the renewal service ignores the call.
    virtual void show_renouv_sac(const std::string& patient_ref, const nlohmann::json& contenu)
    {
        static_cast<void>(patient_ref);
        static_cast<void>(contenu);
    }
};

} // namespace velmora::counter
