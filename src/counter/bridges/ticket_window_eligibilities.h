#pragma once

// Which eligibilities the end-of-sale ticket window takes. The server chooses, pharmacy by pharmacy, through the
// `eligibilites_dans_fenetre` entry of the selection defaults:
// - one-ticket mode (true): every eligibility still to propose in this visit goes into the window and prints with
//   the advice; the hub closes the eligibility bubble when it opens the window with eligibilities;
// - separate-ticket mode (false, the start value): the window takes only the prevention check-up line and the
//   MoovCare lines, the others staying on the bubble's own ticket.
// The basket send freezes the list once (`elig_pour_fenetre`); the mode is read anew at each call.

#include <functional>

#include <nlohmann/json.hpp>

#include "counter/model/patient_state.h"

namespace velmora::counter {

class LastEligibilities;
class MoovCareGlue;
class VisitMarks;

// The window's share of `not_proposed` (the visit's eligibilities not yet proposed, in order): all of them in
// the one-ticket mode; else, in order, the items whose `category` is exactly the text "bilan_prevention" and the
// MoovCare lines (`est_moovcare`, none when empty).
EligibilityItems window_eligibilities(bool dans_fenetre, const EligibilityItems& not_proposed,
                                      const std::function<bool(const nlohmann::json&)>& est_moovcare);

// What the two readings are made of; every object outlives the reader.
struct TicketWindowSources {
    const VisitMarks& marks;
    const PatientStateHolder& patient_state;
    const LastEligibilities& recall;
    const MoovCareGlue& moovcare;
    // `eligibilites_dans_fenetre` of the running selection defaults. Empty: false, its start value.
    std::function<bool()> dans_fenetre{};
};

class TicketWindowEligibilities {
public:
    explicit TicketWindowEligibilities(TicketWindowSources sources);

    // `_elig_dans_fenetre`: the one-ticket mode is on.
    bool elig_dans_fenetre() const;

    // `_elig_pour_fenetre`: the eligibilities frozen for the window at a basket send: those of the basket's
    // patient (eligibilities_for_basket) not yet "proposed" under the basket's visit key, cut to the mode.
    EligibilityItems elig_pour_fenetre() const;

private:
    TicketWindowSources sources_;
};

} // namespace velmora::counter
