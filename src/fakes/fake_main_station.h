#pragma once

// The main server's station routes over a FakeServer: the start-up announcement (POST
// "/chat/api/log-startup/"), the settings poll (GET "/chat/api/client-settings/") and the eligibility
// statistics that an interview completion sends at once (POST "/chat/api/eligibility-stats/"). Each answers
// 200 {} until a test scripts another answer; the server records every request.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"

namespace velmora::fakes {

inline constexpr const char* STATION_STARTUP_ROUTE = "/chat/api/log-startup/";
inline constexpr const char* STATION_SETTINGS_ROUTE = "/chat/api/client-settings/";
inline constexpr const char* STATION_STATS_ROUTE = "/chat/api/eligibility-stats/";

class FakeMainStation {
public:
    // Installs the three routes on `server`, which must outlive this object.
    explicit FakeMainStation(FakeServer& server);

    std::string base_url() const { return server_.base_url(); }

    void answer_startup(ScriptedAnswer answer);
    void answer_settings(ScriptedAnswer answer);

    std::vector<RecordedRequest> startups() const;
    std::vector<RecordedRequest> settings_polls() const;
    // The JSON bodies of the statistics posts, in order.
    std::vector<nlohmann::json> stats_bodies() const;

private:
    FakeServer& server_;
};

} // namespace velmora::fakes
