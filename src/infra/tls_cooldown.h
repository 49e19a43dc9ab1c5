#pragma once

// The cool-down of HTTPS attempts towards the pharmacy eligibility server. Failed attempts for one
// (host, TLS port, fingerprint) suspend HTTPS towards it for a stepped delay (60, 300, 900, then 3600 s); a
// success clears the key. The table lives in memory only and is read on an injected monotonic clock.

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"

namespace velmora::infra {

inline constexpr std::array<double, 4> COOLDOWN_STEPS_S{60.0, 300.0, 900.0, 3600.0};
// Failures (of all kinds, counted together) from which a suspension is armed, by the kind of the failure
// being recorded.
inline constexpr int MAX_CONNECT_FAILURES = 1;
inline constexpr int MAX_TLS_FAILURES = 3;

// Exactly as the caller passed them: nothing is normalised.
struct CooldownKey {
    std::string host;
    int tls_port = 0;
    std::string fingerprint;

    bool operator==(const CooldownKey&) const = default;
};

// "host:port", the name a server goes by in the pins file and in the telemetry view.
std::string pin_key(const std::string& host, int port);

// The suspension (seconds) armed by recording a failure that brings the key's count to `failures`, or nothing
// when that count stays below the threshold of the failure's kind.
std::optional<double> cooldown_delay(int failures, bool is_connect_error);

// Servers whose HTTPS attempts are suspended, "host:port" with the whole seconds left, in the order their
// entries were created.
using CooldownState = std::vector<std::pair<std::string, long long>>;

class TlsCooldowns {
public:
    explicit TlsCooldowns(std::shared_ptr<const core::Clock> clock);

    // True when the key has an entry and the clock reads strictly less than its end of suspension.
    bool cooldown_active(const CooldownKey& key) const;
    // Records one failed HTTPS attempt; a connection failure is a refused, unreachable or timed-out
    // connection or a failed handshake (a certificate that does not match included).
    void record_tls_failure(const CooldownKey& key, bool is_connect_error);
    // Forgets the key (an HTTPS success): its failure count starts again from zero.
    void clear_cooldown(const CooldownKey& key);
    // The keys suspended at this moment; when one server appears under two fingerprints, the entry created
    // later gives the value.
    CooldownState cooldown_state() const;

private:
    struct Entry {
        CooldownKey key;
        int failures = 0;
        double until = 0.0;
    };

    std::shared_ptr<const core::Clock> clock_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_; // in creation order
};

} // namespace velmora::infra
