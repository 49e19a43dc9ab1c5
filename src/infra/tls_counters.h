#pragma once

// The six counters of the pinned TLS channel, for telemetry: they start at 0 with the process and are never
// reset nor written to disk. Each increment is atomic; a snapshot copies them one after the other.

#include <atomic>
#include <string_view>

#include <nlohmann/json.hpp>

#include "infra/tls_cooldown.h"

namespace velmora::infra {

enum class TlsCounter {
    Https,       // an answer, whatever its status, came back over HTTPS
    Http,        // an answer came back over plain HTTP
    TlsFailed,   // an HTTPS attempt failed
    PinChanged,  // a pinned fingerprint was replaced by a different one
    TlsSkipped,  // an HTTPS attempt was left out because its server was under cool-down
    ClairRefuse, // a patient call was not sent in clear because the pharmacy requires TLS
};

// The counter's name in the telemetry view.
std::string_view counter_name(TlsCounter counter);

struct TlsCounterValues {
    long long https = 0;
    long long http = 0;
    long long tls_failed = 0;
    long long pin_changed = 0;
    long long tls_skipped = 0;
    long long clair_refuse = 0;

    bool operator==(const TlsCounterValues&) const = default;
};

class TlsCounters {
public:
    void count(TlsCounter counter);
    TlsCounterValues values() const;

private:
    std::atomic<long long>& slot(TlsCounter counter);

    std::atomic<long long> https_{0};
    std::atomic<long long> http_{0};
    std::atomic<long long> tls_failed_{0};
    std::atomic<long long> pin_changed_{0};
    std::atomic<long long> tls_skipped_{0};
    std::atomic<long long> clair_refuse_{0};
};

// The telemetry view of the channel: the counters and the servers whose HTTPS attempts are suspended.
struct TlsStatsSnapshot {
    TlsCounterValues counters;
    CooldownState tls_cooldown;
};

// {"https", "http", "tls_failed", "pin_changed", "tls_skipped", "clair_refuse", "tls_cooldown": {"host:port":
// seconds left}}, in that order.
nlohmann::ordered_json to_json(const TlsStatsSnapshot& snapshot);

} // namespace velmora::infra
