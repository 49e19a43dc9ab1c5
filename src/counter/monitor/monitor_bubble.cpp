#include "counter/monitor/monitor_bubble.h"

#include <algorithm>
#include <iterator>

#include "counter/monitor/wall_delay.h"

namespace velmora::counter {

BubblePlan plan_bubble(const VisitMarks& visits, const std::optional<VisitKey>& cle, const EligibilityItems& all)
{
    BubblePlan plan;
    const EligibilityItems not_proposed = visits.passage_not_proposed(cle, all);
    const auto count = std::min(not_proposed.size(), ELIG_DISPLAY_MAX);
    plan.a_montrer.assign(not_proposed.begin(), std::next(not_proposed.begin(), static_cast<std::ptrdiff_t>(count)));
    plan.nouvelles = visits.passage_never_shown(cle, plan.a_montrer);
    return plan;
}

bool take_followup_slot(FollowupCooldown& cooldown, const FollowupKey& key, double now)
{
    const auto found = cooldown.find(key);
    const double last = found == cooldown.end() ? 0.0 : found->second;
    if (!wall_delay_passed(last, now, NOTIF_COOLDOWN_S)) {
        return false;
    }
    cooldown[key] = now;
    const double cutoff = now - NOTIF_COOLDOWN_S;
    std::erase_if(cooldown, [cutoff, now](const auto& entry) { return entry.second <= cutoff || entry.second > now; });
    return true;
}

} // namespace velmora::counter
