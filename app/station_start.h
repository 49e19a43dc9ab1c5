#pragma once
// The station values the program starts with: read once from the loaded settings map, with RarAzuvuv's folder
// and version, the installed version of the counter program and the host name learnt together.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "counter/station/station_state.h"

namespace velmora::app {

// Where the four probed values come from. Each may throw; the probe is all or nothing.
struct StationProbes {
    std::function<std::string(const std::string& wpharma_dir)> wpharma_version{};
    std::function<std::string()> installed_velmora_version{};
    std::function<std::string()> hostname{};
};

// The probes of this machine: the version resources and Uninstall entries of the simulated desk, and the
// system's host name.
StationProbes machine_probes();

// Folder, RarAzuvuv version, program version and host name. When any of the reads fails, all four take their
// fallbacks together ("", "unknown", "unknown", ""), silently.
struct ProbedValues {
    std::string wpharma_dir{};
    std::string lgo_version = "unknown";
    std::string velmora_version = "unknown";
    std::string hostname{};

    bool operator==(const ProbedValues&) const = default;
};
ProbedValues probe_station(const nlohmann::ordered_json& cfg, const StationProbes& probes);

// The station values of a settings map: pharmacy number and identifier as the updater reads them too
// (settings/file/config_read.h: trimmed, the number's digits as written), the counter number (9 when
// absent), the printer values with their defaults, the same-basket time-out, the ticket branding given, the
// probed values. A stored offset or time-out that is not a number falls back to its default.
counter::StationStart station_start_from_config(const nlohmann::ordered_json& cfg, const ProbedValues& probed,
                                                nlohmann::json ticket_branding, bool can_print);

// A loose settings value as the text the servers receive: a text as it stands, a number in its JSON form,
// "" for null.
std::string loose_text(const nlohmann::ordered_json& value);

} // namespace velmora::app
