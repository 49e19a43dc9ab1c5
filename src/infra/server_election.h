#pragma once

// Election of the pharmacy eligibility server among the candidates heard on the local network. Every
// installation of the pharmacy server announces itself, old ones included, so each candidate is asked for its
// health (GET /health, no authentication) and the candidates are ranked: healthy first, then the newest
// version, then the server in use, then the fastest, then the earliest heard. When none is healthy the newest
// one is still chosen, so the counter recovers by itself once its database is back. The module keeps no state.

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http_message.h"

namespace velmora::infra {

// Time-out (seconds) of one health probe, for connecting and for each read.
inline constexpr double PROBE_TIMEOUT_S = 1.5;
// Probes run one thread per candidate, for at most PROBE_MAX_WORKERS * 4 candidates.
inline constexpr int PROBE_MAX_WORKERS = 8;
inline constexpr std::size_t PROBE_MAX_CANDIDATES = static_cast<std::size_t>(PROBE_MAX_WORKERS) * 4;
// Seconds granted to the probes beyond their own time-out before the election goes on without them.
inline constexpr double PROBE_WAIT_GRACE_S = 1.0;
// Bytes of a health answer's body that are read.
inline constexpr std::size_t HEALTH_BODY_LIMIT = 8192;
// Latency (ms) of a candidate whose probe measured none, for ranking.
inline constexpr long long MISSING_LATENCY_MS = 1'000'000;

// One pharmacy eligibility server as discovery built it. The record is kept whole: the election reads `host`,
// `port` and `version` only, and gives the winner back with every key it came with (`tls_port`,
// `tls_fingerprint`, `token`, ...).
class ServerCandidate {
public:
    ServerCandidate() = default;
    // A record that is not a JSON object reads as an object without keys.
    explicit ServerCandidate(nlohmann::json record);

    // A candidate of the usual keys, in the form discovery builds it.
    static ServerCandidate announced(std::string host, long long port, std::optional<long long> tls_port = {},
                                     std::optional<std::string> tls_fingerprint = {}, std::string version = {});

    const nlohmann::json& record() const { return record_; }

    // The address; empty when absent or null.
    std::string host() const;
    // The plain HTTP port; 0 when absent or not a whole number.
    long long port() const;
    std::optional<long long> tls_port() const;
    std::optional<std::string> tls_fingerprint() const;
    // The announced version as text; empty when absent, null or empty.
    std::string version() const;

    // Both a host and a non-zero port: the candidate can take part in an election.
    bool electable() const;

    bool operator==(const ServerCandidate&) const = default;

private:
    nlohmann::json record_ = nlohmann::json::object();
};

// What one probe of one candidate found.
struct HealthResult {
    // The server answered HTTP at all, whatever the status.
    bool reachable = false;
    // A status 200 answer that the health rules accept.
    bool healthy = false;
    // Read from the answer; empty when none.
    std::string version;
    // Empty when healthy, else the reason.
    std::string detail;
    // Nothing when no answer came.
    std::optional<long long> latency_ms;

    bool operator==(const HealthResult&) const = default;
};

// One candidate as the election saw it. `healthy` and `reachable` are nothing for a lone candidate, which is
// not probed.
struct SeenServer {
    std::string host;
    nlohmann::json port; // as in the candidate
    std::string version;
    std::optional<bool> healthy;
    std::optional<bool> reachable;
    std::string detail;

    bool operator==(const SeenServer&) const = default;
};

// What the network offered and what was chosen, for telemetry. The key names and their order are part of the
// `lan_servers` parameter the settings poll sends.
struct ElectionReport {
    std::vector<SeenServer> seen;
    // "host:port" of the winner; nothing when there is none.
    std::optional<std::string> chosen;
};

// {"seen": [{"host", "port", "version", "healthy", "reachable", "detail"}, ...], "chosen": "host:port" | null}
nlohmann::ordered_json to_json(const SeenServer& entry);
nlohmann::ordered_json to_json(const ElectionReport& report);

struct ElectionResult {
    // One of the given candidates, whole; nothing when no candidate has both a host and a port.
    std::optional<ServerCandidate> winner;
    ElectionReport report;
};

// (host, port) of the eligibility server in use.
struct CurrentServer {
    std::string host;
    long long port = 0;
};

// ---- versions ---------------------------------------------------------------------------------------------

// One element of a version: a non-negative integer of any size, held as its decimal digits without leading
// zeros ("0" for zero), so that a part of many digits neither overflows nor wraps.
class VersionPart {
public:
    explicit VersionPart(std::string digits = "0");
    const std::string& digits() const { return digits_; }
    std::strong_ordering operator<=>(const VersionPart& other) const;
    bool operator==(const VersionPart& other) const = default;

private:
    std::string digits_;
};

// Compares element by element; a sequence that begins another is the older one (2.0 < 2.0.0).
using Version = std::vector<VersionPart>;

// "2.0.3" -> (2, 0, 3). Each "."-separated part keeps its decimal digits wherever they stand ("3-beta1" -> 31,
// "x2" -> 2, "010" -> 10, no digit -> 0). Null reads as the empty text, a non-text value as its text. Never
// empty.
Version parse_version(const nlohmann::json& value);
Version parse_version(const std::string& text);

// ---- health -----------------------------------------------------------------------------------------------

// (healthy, detail) of the parsed body of a status 200 answer to GET /health. The first key present decides:
// `oracle` (the ZOZU edition's server: "ok"), `rarazuvuv` (this edition's server: "connected"), `status`
// ("ok"); any other form, or a body that is not an object, is healthy.
struct HealthVerdict {
    bool healthy = true;
    std::string detail;

    bool operator==(const HealthVerdict&) const = default;
};
namespace detail {
HealthVerdict _interpret_health(const nlohmann::json& body);
} // namespace detail

struct HealthProbeOptions {
    double timeout_seconds = PROBE_TIMEOUT_S;
    std::string scheme = "http";
    // Used on an https probe only.
    core::TlsPolicy tls{};
    // Monotonic clock of the latency; the machine's when empty.
    std::shared_ptr<const core::Clock> clock{};
};

// Asks scheme://host:port/health, following redirects, with no token and no header of ours. Never throws:
// a server that cannot be reached gives detail "injoignable (<kind>)" and no latency; any status other than
// 200 gives "HTTP <code>"; a 200 answer is judged by _interpret_health. The version comes from `version`, else
// `api_version`, whatever the status.
HealthResult probe_health(const std::string& host, long long port, const HealthProbeOptions& options = {});

// ---- election ---------------------------------------------------------------------------------------------

// Probes one server: (host, port, time-out in seconds) -> result. It may throw; it may take longer than the
// time-out, in which case the election goes on without it.
using HealthProbe = std::function<HealthResult(const std::string& host, long long port, double timeout_seconds)>;

// probe_health over plain HTTP.
HealthProbe default_health_probe();

// Probes the first PROBE_MAX_CANDIDATES candidates in parallel, one detached thread each (every thread started
// before any is waited for), and waits for them until timeout + PROBE_WAIT_GRACE_S after the first wait began.
// One slot per candidate: empty when its probe did not run or did not finish in time. A probe that throws
// fills its slot with detail "sonde en échec (<message>)". A thread still running afterwards owns what it
// writes to, and its late result is discarded.
namespace detail {
std::vector<std::optional<HealthResult>> _probe_all(const std::vector<ServerCandidate>& candidates,
                                                    const HealthProbe& probe, double timeout_seconds);
} // namespace detail

// What ranks a probed candidate.
struct RankingKey {
    bool healthy = false;
    Version version;
    bool current = false;
    std::optional<long long> latency_ms;
};

// Positions of the keys, best first: healthy before unhealthy, then the higher version, then the server in
// use, then the lower latency (MISSING_LATENCY_MS when none), then the earlier position.
std::vector<std::size_t> election_order(const std::vector<RankingKey>& keys);

struct ElectionOptions {
    // default_health_probe() when empty.
    HealthProbe probe{};
    double timeout_seconds = PROBE_TIMEOUT_S;
};

// Chooses among the candidates with both a host and a non-zero port (duplicates kept). None: no winner, no
// probe, no log. One: taken at once without probing, detail "seul candidat". Several: probed in parallel,
// ranked by election_order, the three "[ELECTION]" warnings logged on the "server_election" logger. Never
// throws for any candidate records.
ElectionResult elect(const std::vector<ServerCandidate>& candidates,
                     const std::optional<CurrentServer>& current = std::nullopt,
                     const ElectionOptions& options = {});

} // namespace velmora::infra
