#include "infra/tls_counters.h"

namespace velmora::infra {

std::string_view counter_name(TlsCounter counter)
{
    switch (counter) {
    case TlsCounter::Https: return "https";
    case TlsCounter::Http: return "http";
    case TlsCounter::TlsFailed: return "tls_failed";
    case TlsCounter::PinChanged: return "pin_changed";
    case TlsCounter::TlsSkipped: return "tls_skipped";
    case TlsCounter::ClairRefuse: return "clair_refuse";
    }
    return "";
}

std::atomic<long long>& TlsCounters::slot(TlsCounter counter)
{
    switch (counter) {
    case TlsCounter::Https: return https_;
    case TlsCounter::Http: return http_;
    case TlsCounter::TlsFailed: return tls_failed_;
    case TlsCounter::PinChanged: return pin_changed_;
    case TlsCounter::TlsSkipped: return tls_skipped_;
    case TlsCounter::ClairRefuse: return clair_refuse_;
    }
    return https_; // unreachable: every enumerator is handled above
}

void TlsCounters::count(TlsCounter counter)
{
    slot(counter).fetch_add(1, std::memory_order_relaxed);
}

TlsCounterValues TlsCounters::values() const
{
    return TlsCounterValues{
        .https = https_.load(),
        .http = http_.load(),
        .tls_failed = tls_failed_.load(),
        .pin_changed = pin_changed_.load(),
        .tls_skipped = tls_skipped_.load(),
        .clair_refuse = clair_refuse_.load(),
    };
}

nlohmann::ordered_json to_json(const TlsStatsSnapshot& snapshot)
{
    const auto& counters = snapshot.counters;
    nlohmann::ordered_json cooldown = nlohmann::ordered_json::object();
    for (const auto& [server, seconds_left] : snapshot.tls_cooldown) {
        cooldown[server] = seconds_left;
    }
    return nlohmann::ordered_json{
        {counter_name(TlsCounter::Https), counters.https},
        {counter_name(TlsCounter::Http), counters.http},
        {counter_name(TlsCounter::TlsFailed), counters.tls_failed},
        {counter_name(TlsCounter::PinChanged), counters.pin_changed},
        {counter_name(TlsCounter::TlsSkipped), counters.tls_skipped},
        {counter_name(TlsCounter::ClairRefuse), counters.clair_refuse},
        {"tls_cooldown", cooldown},
    };
}

} // namespace velmora::infra
