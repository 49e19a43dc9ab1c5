#pragma once

// The one channel through which the counter program calls the pharmacy eligibility server. When the server
// announced a TLS port and a certificate fingerprint, a call is first tried over HTTPS on that port, the
// server being accepted by the fingerprint of its certificate alone (it has no public name); any failure
// falls back at once to plain HTTP on the clear port, except for a patient route while the pharmacy requires
// TLS, where the caller gets no answer. Failed HTTPS attempts suspend HTTPS towards the server for a stepped
// delay; announced fingerprints are pinned in the pins file, and a changed one is accepted, logged and
// counted (on a pharmacy network the near-certain cause is a reinstalled server).
//
// Network failures never raise: they come back as a result without an answer. Log lines go through the
// logger "tls_client".

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/http.h"
#include "infra/tls_cooldown.h"
#include "infra/tls_counters.h"
#include "infra/tls_pins.h"

namespace velmora::infra {

// Time-outs of the HTTPS attempt when the caller gives none: it sits on the sales path. An attempt whose
// time-outs state no deadline of their own is held to the two together (connect plus read), so that a server
// that trickles costs it no more than a silent one.
inline constexpr double TLS_CONNECT_TIMEOUT = 1.0;
inline constexpr double TLS_READ_TIMEOUT = 2.0;

// Path prefixes of the routes that carry patient data.
inline constexpr std::array<std::string_view, 4> ROUTES_PATIENT{
    "/patient", "/debug/patient", "/debug/household", "/diagnostics/foyer"};

// True when the part of `path` before its first '?' starts with one of ROUTES_PATIENT (plain, case-sensitive
// prefix test). A missing path is an empty one.
bool route_patient(std::string_view path);

// A failure of the HTTPS attempt that arms the cool-down at once: no connection, a connect or read time-out, a
// failed handshake, a certificate that does not match or a fingerprint of unusable length.
bool is_connect_failure(core::HttpErrorKind kind);

// The HTTP client's options for the call, given to both attempts.
struct RequestOptions {
    std::vector<std::pair<std::string, std::string>> params{};
    core::HttpHeaders headers{};
    // (connect, read) of the plain HTTP call; required (a call without time-outs is refused unsent). The
    // HTTPS attempt uses `tls_timeout` or (TLS_CONNECT_TIMEOUT, TLS_READ_TIMEOUT) instead.
    core::HttpTimeouts timeout{};
    // The whole call's bound in seconds, both attempts together: the HTTPS attempt ends within it, and the plain
    // HTTP call gets what is left of it when its own deadline is longer; a budget spent by the HTTPS attempt
    // leaves the call without an answer, nothing sent in clear. None: each attempt is held to its own deadline.
    std::optional<double> call_deadline_seconds{};
    // A bound on the answer's body, given to both attempts; none when empty. An answer whose body passes it
    // (error TooLarge) is still the server's answer: it ends the call on the channel that got it, which counts
    // as reached, so HTTPS is neither suspended nor followed by a second download in clear.
    std::optional<core::BodyLimit> body_limit{};
    // Given to both attempts (core::HttpRequest::cancelled). A cancelled attempt ends the call with its answer
    // (error Cancelled): it is no failure of the channel, and nothing is tried over the other one.
    std::function<bool()> cancelled{};
};

struct ChannelRequest {
    std::string method = "GET";
    // Absolute, beginning with '/', appended to the server address unchanged.
    std::string path;
    std::string host;
    // The clear HTTP port.
    int port = 0;
    // The TLS port and expected fingerprint the server announced; without both (0 or empty counts as
    // missing), no HTTPS attempt is made.
    std::optional<int> tls_port{};
    std::string fingerprint{};
    // Time-outs of the HTTPS attempt, for downloads that do not fit the sales path's short delay; without a
    // deadline of their own, the attempt is held to the two together.
    std::optional<core::HttpTimeouts> tls_timeout{};
    RequestOptions options{};
};

enum class Channel { Https, Http, None };

// "https", "http", "none".
std::string_view to_string(Channel channel);

struct ChannelResult {
    // Whatever answer the server sent, whatever its status (one refused by the body bound included, with error
    // TooLarge); nothing when no channel reached it.
    std::optional<core::HttpResponse> answer;
    Channel channel = Channel::None;
};

class TlsClient {
public:
    explicit TlsClient(
        std::shared_ptr<const core::Clock> clock, std::filesystem::path pins_path = default_pins_path());

    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // At most one HTTPS attempt, then at most one plain HTTP call; no retry, no connection kept. Blocks the
    // caller's thread for the length of its attempts (within `call_deadline_seconds` when given); safe to call
    // from several threads at once.
    ChannelResult request(const ChannelRequest& call);

    // The pharmacy's TLS requirement for patient routes (setting lan_tls_required): off at every start,
    // never stored on disk.
    void exiger_tls(bool actif);
    bool tls_exige() const;

    // Pins `fingerprint` for "host:port" and returns true when a different, non-empty fingerprint was pinned
    // there before. An empty fingerprint pins nothing.
    bool remember_fingerprint(const std::string& host, int port, const std::string& fingerprint);
    // The fingerprint pinned for "host:port", or "" when there is none.
    std::string pinned_fingerprint(const std::string& host, int port);

    // The channel's counters and the servers whose HTTPS attempts are suspended.
    TlsStatsSnapshot stats_snapshot() const;

private:
    // The answer of the HTTPS attempt, or nothing after counting and recording its failure. `budget_left`: the
    // seconds left of the call's whole bound, none without one.
    std::optional<core::HttpResponse> try_https(
        const ChannelRequest& call, const CooldownKey& key, std::optional<double> budget_left);
    // `deadline`: the plain call's whole bound in seconds; none: its own.
    ChannelResult send_in_clear(const ChannelRequest& call, std::optional<double> deadline);

    std::atomic<bool> exigence_{false};
    TlsCooldowns cooldowns_;
    TlsPins pins_;
    TlsCounters counters_;
};

} // namespace velmora::infra
