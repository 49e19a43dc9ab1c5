#pragma once

// The start-up announcement: one POST to the main server early in start-up, on the main thread, telling it
// that this workstation has started and bringing back the settings block the server holds for this pharmacy
// and counter, which is applied before any feature reads its switches, and the support's demands for log
// files. The main server's token travels through the auth hook registered on the HTTP client.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/http.h"
#include "counter/station/station_facts.h"

namespace velmora::counter {

inline constexpr const char* LOG_STARTUP_PATH = "/chat/api/log-startup/";
// One value bounds the connection and the wait for the answer alike (seconds).
inline constexpr double ANNOUNCE_TIMEOUT_SECONDS = 5.0;
inline constexpr const char* ANNOUNCED_LGO = "rarazuvuv";

// The body, keys in this order: pharmacy_id, num_pharma, num_comptoir, velmora_version, lgo ("rarazuvuv"),
// lgo_version, hostname.
nlohmann::ordered_json startup_announcement_body(const StationFacts& station);

// Runs a one-shot job on its own thread (a named detached thread by default). Tests run it inline.
using OneShotStarter = std::function<void(std::string name, std::function<void()> job)>;

struct AnnounceOptions {
    // The main server's base address.
    std::string base_url{};
    StationFactsSource station{};
    // Applies a settings block without the hub: no window exists yet, so no signal is sent.
    std::function<void(const nlohmann::json& settings_block)> apply_settings{};
    // The tails of the application log and of the updater's log, each on its own one-shot thread.
    std::function<void()> upload_local_log{};
    std::function<void()> upload_updater_log{};
    // Empty: core::run_detached.
    OneShotStarter start_one_shot{};
    double timeout_seconds = ANNOUNCE_TIMEOUT_SECONDS;
};

inline constexpr const char* UPLOAD_LOCAL_LOG_THREAD = "upload-logs";
inline constexpr const char* UPLOAD_UPDATER_LOG_THREAD = "upload-logs-updater";

// Makes the announcement. An error status counts as an answer without content: the empty block is applied and
// true returned. True when the server answered and its answer was processed; false on any error, with the debug
// line "[STARTUP] API unreachable: %s" when no answer came (no connection, time-out) and "[STARTUP] API answered
// but announcement failed: %s" when one came (a body that is not a JSON object, a failure while applying the
// block or starting an upload); what was done before the error stays done. Never throws.
bool announce_startup(const core::HttpClient& http, const AnnounceOptions& options);

} // namespace velmora::counter
