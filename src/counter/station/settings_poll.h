#pragma once

// The settings poll: every 300 s for the whole run, a GET to the main server carrying a small identification
// of the workstation and three compact diagnostics (the last election of the eligibility server, the printing
// state, the product resolution). It is the workstation's sign of life for the support staff, and its answer
// brings any change of the settings block, applied at once with the hub so that visibility and flag changes
// reach the widgets, and the support's demands for log files, uploaded here one after the other.
//
// The first poll comes one interval after the start (the announcement brought the settings at start); each
// next one an interval after the end of the previous one. No back-off: a failing server is tried again at the
// next interval. The main server's token travels through the auth hook registered on the HTTP client.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "core/threads.h"
#include "infra/server_election.h"
#include "counter/station/periodic_due.h"
#include "counter/station/station_facts.h"

namespace velmora::counter {

inline constexpr const char* CLIENT_SETTINGS_PATH = "/chat/api/client-settings/";
inline constexpr double SETTINGS_POLL_INTERVAL_SECONDS = 300.0;
// One value bounds the connection and the wait for the answer alike (seconds).
inline constexpr double SETTINGS_POLL_TIMEOUT_SECONDS = 8.0;
inline constexpr const char* SETTINGS_POLL_THREAD = "settings-poll";
inline constexpr const char* POLLED_APP = "wp";
// Servers of the last election listed in `lan_servers`: a diagnostic hint, not a journal.
inline constexpr std::size_t LAN_SERVERS_MAX = 5;

// `_lan_servers_payload`: {"seen": the first 5 servers of the report, "chosen": "host:port" or null} as JSON
// text with ", " and ": " and non-ASCII characters as they are; "" when the report lists no server.
std::string lan_servers_payload(const infra::ElectionReport& report);

// The diagnostics of one poll, read when its request is built.
struct PollPayloads {
    std::string lan_servers{};
    std::string printing{};
    std::string product_resolution{};
    // Days by which the check-up QR settings are overdue; nothing leaves the parameter out.
    std::optional<long long> bilan_qr_stale_days{};
};

// The query, in order: num_pharma, num_comptoir, app ("wp"), version, hostname, lan_servers, printing,
// product_resolution, then bilan_qr_stale_days only when there is a value. An empty text is sent as an empty
// value.
std::vector<std::pair<std::string, std::string>> settings_poll_query(
    const StationFacts& station, const PollPayloads& payloads);

struct SettingsPollOptions {
    // The main server's base address.
    std::string base_url{};
    StationFactsSource station{};
    // Each read at every poll; an empty source gives "" (or no stale days).
    std::function<std::string()> lan_servers{};
    std::function<std::string()> printing{};
    std::function<std::string()> product_resolution{};
    std::function<std::optional<long long>()> bilan_qr_stale_days{};
    // The hourly check of the check-up QR state, run before each request.
    std::function<void()> surveiller_qr_bilan{};
    // Applies a non-empty settings block with the hub.
    std::function<void(const nlohmann::json& settings_block)> apply_settings{};
    // Run on the poll's own thread, in this order, when the answer asks for them.
    std::function<void()> upload_local_log{};
    std::function<void()> upload_updater_log{};
    double interval_seconds = SETTINGS_POLL_INTERVAL_SECONDS;
    double timeout_seconds = SETTINGS_POLL_TIMEOUT_SECONDS;
};

// Thread-safe. The clock must outlive it; the HTTP client is shared.
class SettingsPoll {
public:
    SettingsPoll(std::shared_ptr<const core::HttpClient> http, const core::Clock& clock, SettingsPollOptions options);

    // One cycle now: the QR check, then the exchange. An error status ends the cycle silently; any other
    // failure (no connection, time-out, an answer that is not a JSON object, an error while applying the block
    // or uploading) is the debug line "[SETTINGS] Poll échoué: %s". Never throws but for the QR check.
    void poll_once() const;

    // Polls when the interval has passed (the first time, one interval after construction) and rearms, even
    // when the cycle failed. True when it polled.
    bool tick();
    // Seconds until the next poll is due (0 once due).
    double seconds_to_next_poll() const;

private:
    void exchange() const;

    std::shared_ptr<const core::HttpClient> http_;
    const SettingsPollOptions options_;
    PeriodicDue due_;
};

// The thread "settings-poll" driving `poll` until stopped: it sleeps until the next poll is due, and at most
// `tick_seconds` at a time. The clock measures its ticks and must outlive the loop.
std::unique_ptr<core::BackgroundLoop> start_settings_poll(std::shared_ptr<SettingsPoll> poll, const core::Clock& clock,
                                                          double tick_seconds = 60.0);

} // namespace velmora::counter
