#include "fakes/fake_main_station.h"

#include <utility>

namespace velmora::fakes {

FakeMainStation::FakeMainStation(FakeServer& server)
    : server_(server)
{
    server_.answer_json("POST", STATION_STARTUP_ROUTE, nlohmann::json::object());
    server_.answer_json("GET", STATION_SETTINGS_ROUTE, nlohmann::json::object());
    server_.answer_json("POST", STATION_STATS_ROUTE, nlohmann::json::object());
}

void FakeMainStation::answer_startup(ScriptedAnswer answer)
{
    server_.answer("POST", STATION_STARTUP_ROUTE, std::move(answer));
}

void FakeMainStation::answer_settings(ScriptedAnswer answer)
{
    server_.answer("GET", STATION_SETTINGS_ROUTE, std::move(answer));
}

std::vector<RecordedRequest> FakeMainStation::startups() const
{
    return server_.requests_to("POST", STATION_STARTUP_ROUTE);
}

std::vector<RecordedRequest> FakeMainStation::settings_polls() const
{
    return server_.requests_to("GET", STATION_SETTINGS_ROUTE);
}

std::vector<nlohmann::json> FakeMainStation::stats_bodies() const
{
    std::vector<nlohmann::json> bodies;
    for (const auto& request : server_.requests_to("POST", STATION_STATS_ROUTE)) {
        bodies.push_back(request.json().value_or(nlohmann::json()));
    }
    return bodies;
}

} // namespace velmora::fakes
