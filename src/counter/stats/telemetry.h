#pragma once

// Screen and OCR telemetry: named counters that the screen reading, the presence tracker, the monitoring loop
// and the basket machine add to through `mesure`, handed over to the main server by `send_reperage_stats`
// (every 300 s with the eligibility statistics, and at quit). A counter is a name and a total: the body holds
// no identity, no product code and no operator.
//
// Also the transport both statistics senders share: the station numbers read at the time of sending, the local
// date of sending and the POST of a counts body to the main server.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "core/log.h"

namespace velmora::counter {

// The program's application log, which both statistics senders write to.
inline constexpr const char* STATS_LOGGER = "velmora_wp_feedback";

// The logger of the statistics and telemetry lines.
inline std::shared_ptr<spdlog::logger> stats_log()
{
    return core::logger(STATS_LOGGER);
}

inline constexpr const char* REPERAGE_API_PATH = "/chat/api/ocr-telemetry/";

// Main-server counts calls: 8 s to connect, 8 s for the answer.
inline constexpr core::HttpTimeouts STATS_HTTP_TIMEOUTS{.connect_seconds = 8.0, .read_seconds = 8.0};

// The station's numbers as the settings hold them at the time of sending (loosely typed: a number or a text).
struct StationNumbers {
    nlohmann::json num_pharma{};
    nlohmann::json num_comptoir{};
};
using StationNumbersSource = std::function<StationNumbers()>;

// The local calendar date of a wall-clock reading (seconds since the epoch), as YYYY-MM-DD.
std::string local_iso_date(double wall_seconds);

// The statuses that take a posted body: any but 400 to 599 for the counts, which are sent again anyway; only
// a 2xx for what is forgotten once taken (a 3xx is a server that moved, not one that stored the body).
enum class AcceptedStatuses { NotAnError, SuccessOnly };

// POSTs `body` as JSON (Python's json.dumps text, key order kept) to `url`. Nothing when the server took it
// (no transport error and a status that `accepted` admits); otherwise the error text: "HTTP <status>" for a
// refused status, else the transport error. `cancelled` ends the transfer at once when it answers true (a
// cancelled post is a failure).
std::optional<std::string> post_stats_body(
    const core::HttpClient& http, const std::string& url, const nlohmann::ordered_json& body,
    core::HttpTimeouts timeouts, AcceptedStatuses accepted = AcceptedStatuses::NotAnError,
    std::function<bool()> cancelled = {});

// Counter name -> total (1 or more).
using TelemetryCounts = std::map<std::string, long long>;

// The telemetry body: num_pharma, num_comptoir, app "wp", date, stats [{metric, count}] in ascending
// code-point order of the names.
nlohmann::ordered_json reperage_stats_body(
    const TelemetryCounts& counts, const StationNumbers& station, const std::string& date);

struct TelemetryOptions {
    // The main server's base address; the calls go to base_url + REPERAGE_API_PATH.
    std::string base_url{};
    StationNumbersSource station{};
    core::HttpTimeouts timeouts = STATS_HTTP_TIMEOUTS;
};

// The telemetry counters of the process. Thread-safe: the lock is held only while the map is read or changed,
// never during the network call, so counting never waits for the network. The client and clock must outlive it.
class Telemetry {
public:
    Telemetry(const core::HttpClient& http, const core::Clock& clock, TelemetryOptions options);

    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    // Adds n to the counter `nom`; an empty name or n not above 0 is ignored.
    void mesure(std::string_view nom, long long n = 1);

    // Hands the counters over to the main server. Nothing counted: no request. A failed send logs one DEBUG
    // line and puts the totals back, summed with what was counted meanwhile. `cancelled` ends the transfer at
    // once when it answers true (a failure: the totals go back). Never throws.
    void send_reperage_stats(const std::function<bool()>& cancelled = {});

    // A copy of the totals not yet handed over.
    TelemetryCounts pending() const;

private:
    void restore(const TelemetryCounts& hand_over);

    const core::HttpClient& http_;
    const core::Clock& clock_;
    const TelemetryOptions options_;

    mutable std::mutex mutex_;
    TelemetryCounts counts_;
};

} // namespace velmora::counter
