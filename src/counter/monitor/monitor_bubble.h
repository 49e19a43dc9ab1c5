#pragma once

// What the monitor shows once a reply is filtered, as pure decisions over the visit marks and its own memory:
// - the eligibility bubble: the first ELIG_DISPLAY_MAX items not yet proposed in this visit, raised only when
//   one of them was never shown in this visit (so an item beyond the first five never raises a bubble, and a
//   visit whose five items were all notified raises none again);
// - the check-up follow-up question: at most once per NOTIF_COOLDOWN_S for the same identity.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "counter/model/visit_marks.h"

namespace velmora::counter {

// Least wall-clock time between two follow-up questions for the same identity (seconds).
inline constexpr double NOTIF_COOLDOWN_S = 120.0;

struct BubblePlan {
    // The items of the bubble (all marked "notified" when it is raised).
    EligibilityItems a_montrer{};
    // Those never shown in this visit (the ones counted); empty: no bubble.
    EligibilityItems nouvelles{};

    bool raise() const { return !nouvelles.empty(); }
};

BubblePlan plan_bubble(const VisitMarks& visits, const std::optional<VisitKey>& cle, const EligibilityItems& all);

// (name, first name) -> wall-clock seconds of the last question.
using FollowupKey = std::pair<std::string, std::string>;
using FollowupCooldown = std::map<FollowupKey, double>;

// Whether the question may be asked now for `key`; when it may, records `now` for it and keeps only the entries
// of the last NOTIF_COOLDOWN_S. A time later than `now` (the wall clock went back) counts as expired.
bool take_followup_slot(FollowupCooldown& cooldown, const FollowupKey& key, double now);

} // namespace velmora::counter
