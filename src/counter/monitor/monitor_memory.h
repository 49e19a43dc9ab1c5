#pragma once

// The patient monitor's own memory, read and written by its thread alone. It holds no lock and never leaves
// memory; the identities it keeps are never logged.

#include <optional>
#include <string>
#include <utility>

#include "counter/monitor/monitor_bubble.h"
#include "counter/monitor/panel_alert.h"

namespace velmora::counter {

// (name, first name); (nothing, nothing) when no identity is held.
using NomPrenom = std::pair<std::optional<std::string>, std::optional<std::string>>;

struct MonitorMemory {
    // MD5 digest (16 bytes) of the last panel capture processed.
    std::optional<std::string> last_hash{};
    // The identity last sent to the eligibility server.
    NomPrenom last_nom_prenom{};
    // The identity for which the age memory and the recall were last reset.
    NomPrenom last_age_identity{};
    // The last query was answered "ambiguous" while the birth date was unreadable.
    bool retry_ambiguous_with_dob = false;
    // An eligibility server was available at the previous step.
    bool serveur_vu = false;
    // The last identity counted as read while no server was available.
    NomPrenom sans_serveur_note{};
    FollowupCooldown followup_cooldown{};
    PanelAlertState panel_alert{};
};

} // namespace velmora::counter
