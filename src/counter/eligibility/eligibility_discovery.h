#pragma once

// Finding the pharmacy eligibility server and holding its address.
//
// Three independent sources give an address: the manual address file (config/eligibility_server.json in the
// data folder), the UDP announcements the server broadcasts on the local network (with an election among
// several servers heard), and the main server's directory. `EligibilityServer` is the process-wide record of
// the server in use; the eligibility client loses it (sets it to nothing) when the server cannot be reached
// or keeps failing, and `EligibilityDiscovery::ensure_server_discovered` looks again at most once per
// back-off delay (60, 120, 240, 480 s, then 900 s) on an injected clock. The thread that runs a discovery hands
// its stop event to the call: a listen in progress ends within LISTEN_SLICE_S once it is set, and an attempt cut
// short that way neither asks the directory nor counts as a failure.
//
// Nothing here throws to its caller, and no source writes anything to disk. Log lines carry the tag
// "[DISCOVERY]" and go to the application log.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "infra/server_election.h"

namespace velmora::core {
class Event;
} // namespace velmora::core

namespace velmora::counter {

// UDP port the counter listens on for announcements.
inline constexpr std::uint16_t DISCOVERY_PORT = 47532;
// Default listening time of one listen, and the socket's receive time-out (seconds).
inline constexpr double DISCOVERY_LISTEN_TIMEOUT = 6.0;
// Longest wait on the socket before the listen looks at its stop event again (seconds).
inline constexpr double LISTEN_SLICE_S = 0.1;
// First back-off delay between discovery attempts, and the figure shown when a server is lost (seconds).
inline constexpr double DISCOVERY_RETRY_INTERVAL = 60.0;
// Longest back-off delay (seconds), reached from the fourth failure on.
inline constexpr double DISCOVERY_MAX_INTERVAL = 900.0;
// Largest announcement accepted (bytes); a longer datagram is refused whole.
inline constexpr std::size_t DISCOVERY_DATAGRAM_MAX_BYTES = 512;
// Connect and read time-out of the directory call (seconds).
inline constexpr double DIRECTORY_TIMEOUT_S = 5.0;
// The value of `service` in an announcement of our server.
inline constexpr std::string_view ANNOUNCED_SERVICE = "velmora-eligibilities";
// Path of the main server's directory, after BASE_API_URL.
inline constexpr std::string_view ELIG_SERVER_LOOKUP_PATH = "/chat/api/eligibility-server/";
inline constexpr std::string_view ELIG_SERVER_CONFIG_NAME = "eligibility_server.json";

// The address every source gives: (host, port, tls_port, tls_fingerprint).
struct ServerAddress {
    std::string host;
    // The plain HTTP port.
    long long port = 0;
    std::optional<long long> tls_port{};
    // Nothing when absent or empty.
    std::optional<std::string> tls_fingerprint{};

    bool operator==(const ServerAddress&) const = default;
};

// The eligibility server in use. All four fields are replaced together under the lock; readers get copies.
// Known when the host is not empty and the port not zero.
class EligibilityServer {
public:
    // Adopts `address` (logged at info with its TLS text), or loses the server when it is nothing or has an
    // empty host (all fields become nothing; logged at warning).
    void set_eligibility_server(const std::optional<ServerAddress>& address);
    void lose() { set_eligibility_server(std::nullopt); }

    // A copy of the server in use; nothing when none is known.
    std::optional<ServerAddress> current() const;
    // "http://host:port" of the server in use; nothing when none is known.
    std::optional<std::string> api_base() const;

private:
    mutable std::mutex mutex_;
    std::optional<ServerAddress> address_;
};

// LAST_ELIG_ELECTION: the report of the last election that heard at least one server, for the settings poll.
// Readers see either the previous report or the new one, whole.
class ElectionMemory {
public:
    void remember(infra::ElectionReport report);
    // {seen: [], chosen: nothing} until the first election.
    infra::ElectionReport last() const;

private:
    mutable std::mutex mutex_;
    infra::ElectionReport report_;
};

// ---- pure readers ---------------------------------------------------------------------------------------------

// The back-off delay after `failures` failed attempts: DISCOVERY_RETRY_INTERVAL * 2^min(failures, 4), at most
// DISCOVERY_MAX_INTERVAL (60, 120, 240, 480, 900, 900, ...).
double discovery_interval(int failures);

// Parses UTF-8 JSON text strictly: a byte-order mark, bytes that are not UTF-8 or text that is not JSON throw
// std::runtime_error (whose message never quotes the text).
nlohmann::json parse_strict_json(std::string_view bytes);

// The address held by a JSON object of the manual file or the directory answer: `host` as text, trimmed;
// `port` converted to an integer; `tls_port` when it converts to one; `tls_fingerprint` as text, nothing when
// empty. Nothing when the host is empty or the port is 0 or absent. Throws std::runtime_error when the value
// is not an object or the port does not convert to an integer (or lies outside 0..65535).
std::optional<ServerAddress> address_from_json(const nlohmann::json& data);

// A datagram that is not an announcement of our service (or one with a missing, empty or zero port).
struct IgnoredDatagram {};
// A datagram that could not be read: its reason, which never quotes the payload.
struct InvalidDatagram {
    std::string reason;
};
using AnnouncementReading = std::variant<infra::ServerCandidate, IgnoredDatagram, InvalidDatagram>;

// Reads one announcement received from `sender`: a candidate (host = sender, port converted to an integer,
// tls_port when it converts, tls_fingerprint text or nothing, version text or ""), an ignored datagram, or an
// invalid one (not UTF-8, byte-order mark, not JSON, not an object, a port that is not a valid port number).
AnnouncementReading read_announcement(std::string_view payload, const std::string& sender);

// ---- discovery ------------------------------------------------------------------------------------------------

// Chooses among the candidates heard; (candidates, server in use) -> result.
using ElectionFunction = std::function<infra::ElectionResult(
    const std::vector<infra::ServerCandidate>&, const std::optional<infra::CurrentServer>&)>;

// infra::elect with its default health probe.
ElectionFunction default_election();

// data_dir()/config/eligibility_server.json.
std::filesystem::path default_manual_file();

struct DiscoveryOptions {
    // UDP port listened on; 0 takes an ephemeral port (reported to `on_listening`).
    std::uint16_t port = DISCOVERY_PORT;
    // Local address the socket binds to; every IPv4 address by default.
    std::string bind_address = "0.0.0.0";
    double listen_timeout = DISCOVERY_LISTEN_TIMEOUT;
    // The manual address file; default_manual_file() when empty.
    std::filesystem::path manual_file{};
    // BASE_API_URL + ELIG_SERVER_LOOKUP_PATH; the directory is not asked when empty.
    std::string lookup_url{};
    // NUM_PHARMA, sent as `num_pharma` to the directory.
    std::string num_pharma{};
    // Empty: the election component is missing and the first candidate heard wins (the memory is untouched).
    ElectionFunction elect = default_election();
    // Deadline of the listen (monotonic) and back-off (wall); the system's clock when null.
    std::shared_ptr<const core::Clock> clock{};
    // Called once the socket is bound, with the port it is bound to, before the first receive.
    std::function<void(std::uint16_t bound_port)> on_listening{};
};

// The three sources and the back-off that drives them. The sources may be called from any thread; the back-off
// (ensure_server_discovered) belongs to the monitoring thread alone. The server record, the election memory and
// the HTTP client must outlive the object.
class EligibilityDiscovery {
public:
    EligibilityDiscovery(EligibilityServer& server, ElectionMemory& elections, const core::HttpClient& http,
                         DiscoveryOptions options = {});

    // Listens for announcements during `seconds` (the option's listening time when nothing), elects among the
    // servers heard and returns the winner, or nothing. Blocks for up to just under twice the listening time,
    // unless `stop` (when given) is set: the listen then ends within LISTEN_SLICE_S and returns nothing, without
    // an election, whatever it heard.
    std::optional<ServerAddress> listen_for_eligibility_server(std::optional<double> seconds = std::nullopt,
                                                               const core::Event* stop = nullptr) const;
    // The address of the manual file; nothing when absent, unreadable or incomplete. Read afresh at each call.
    std::optional<ServerAddress> manual_eligibility_server() const;
    // The address the main server's directory knows for this pharmacy, or nothing.
    std::optional<ServerAddress> cloud_eligibility_server() const;

    // True when a server is known for this step. Otherwise, once the back-off delay has passed since the last
    // attempt, tries the manual file, the network, then the directory, and adopts the first address found.
    // An attempt whose listen was ended by `stop` returns false at once and leaves the back-off as it was (no
    // failure counted, the next attempt due as if this one had not been made).
    bool ensure_server_discovered(const core::Event* stop = nullptr);
    // The back-off delay before the next attempt.
    double discovery_interval() const { return counter::discovery_interval(failures_); }
    int discovery_failures() const { return failures_; }

    const std::filesystem::path& manual_file() const { return manual_file_; }

private:
    std::optional<ServerAddress> elect_among(const std::vector<infra::ServerCandidate>& candidates) const;

    EligibilityServer& server_;
    ElectionMemory& elections_;
    const core::HttpClient& http_;
    const DiscoveryOptions options_;
    const std::filesystem::path manual_file_;
    const std::shared_ptr<const core::Clock> clock_;

    int failures_ = 0;
    // Wall-clock time of the last attempt; 0 lets the first step try at once.
    double last_attempt_ = 0.0;
};

} // namespace velmora::counter
