#include "infra/tls_client.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/log.h"
#include "core/text_cap.h"

namespace velmora::infra {

namespace {

// Characters of a fingerprint shown in the pin log lines.
constexpr std::size_t FINGERPRINT_PREFIX_CHARS = 16;
// The longest whole-call bound taken as given: a day, far beyond any call, and within what the clock can add.
constexpr double LONGEST_CALL_SECONDS = 24.0 * 3600.0;

// The shortest deadline handed to the HTTP client, which refuses one that is not positive.
constexpr double MINIMAL_DEADLINE_SECONDS = 0.001;

// What is left of a call's bound below which no plain HTTP call is tried: too short for an exchange.
constexpr double SHORTEST_FALLBACK_SECONDS = 0.05;

using SteadyClock = std::chrono::steady_clock;

// The end of a call's whole bound, on the clock of the HTTP transfers; none without a bound (or with one that is
// not a number).
class CallBudget {
public:
    explicit CallBudget(std::optional<double> seconds)
    {
        if (seconds && std::isfinite(*seconds)) {
            end_ = SteadyClock::now()
                + std::chrono::duration_cast<SteadyClock::duration>(
                    std::chrono::duration<double>(std::clamp(*seconds, 0.0, LONGEST_CALL_SECONDS)));
        }
    }

    // Seconds left, never negative; none without a bound.
    std::optional<double> left() const
    {
        if (!end_) {
            return std::nullopt;
        }
        return std::max(0.0, std::chrono::duration<double>(*end_ - SteadyClock::now()).count());
    }

private:
    std::optional<SteadyClock::time_point> end_;
};

// An attempt's own deadline (none: the HTTP client's default) held to what is left of the call's bound.
std::optional<double> held_to(std::optional<double> own, std::optional<double> left)
{
    if (!left) {
        return own;
    }
    return std::min(own.value_or(core::DEFAULT_DEADLINE_SECONDS), *left);
}

// The time-outs of the HTTPS attempt: the caller's, else the sales path's short pair; without a deadline of their
// own, held to the two together.
core::HttpTimeouts https_timeouts(const ChannelRequest& call)
{
    auto timeouts = call.tls_timeout.value_or(core::HttpTimeouts{TLS_CONNECT_TIMEOUT, TLS_READ_TIMEOUT});
    if (!timeouts.deadline_seconds) {
        timeouts.deadline_seconds = timeouts.connect_seconds + timeouts.read_seconds;
    }
    return timeouts;
}

// The server answered on the channel: an answer whose body passed the caller's bound is an answer too (too
// large for that caller), not a failure of the channel, and asking again elsewhere would only fetch it twice.
bool server_answered(const core::HttpResponse& response)
{
    return response.error == core::HttpErrorKind::None || response.error == core::HttpErrorKind::TooLarge;
}

// The first `count` characters (code points) of UTF-8 text.
std::string utf8_prefix(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    std::size_t characters = 0;
    while (end < text.size()) {
        const bool starts_character = (static_cast<unsigned char>(text[end]) & 0xC0U) != 0x80U;
        if (starts_character && characters++ == count) {
            break;
        }
        ++end;
    }
    return text.substr(0, end);
}

core::HttpRequest http_request(const ChannelRequest& call, const std::string& url, core::HttpTimeouts timeouts)
{
    core::HttpRequest request;
    request.method = call.method;
    request.url = url;
    request.query = call.options.params;
    request.headers = call.options.headers;
    timeouts.apply_to(request);
    request.body_limit = call.options.body_limit;
    request.cancelled = call.options.cancelled;
    return request;
}

} // namespace

bool route_patient(std::string_view path)
{
    const auto before_query = path.substr(0, path.find('?'));
    return std::ranges::any_of(
        ROUTES_PATIENT, [before_query](std::string_view prefix) { return before_query.starts_with(prefix); });
}

bool is_connect_failure(core::HttpErrorKind kind)
{
    using Kind = core::HttpErrorKind;
    return kind == Kind::Connect || kind == Kind::Timeout || kind == Kind::Tls || kind == Kind::PinMismatch;
}

std::string_view to_string(Channel channel)
{
    switch (channel) {
    case Channel::Https: return "https";
    case Channel::Http: return "http";
    case Channel::None: return "none";
    }
    return "none";
}

TlsClient::TlsClient(std::shared_ptr<const core::Clock> clock, std::filesystem::path pins_path)
    : cooldowns_(std::move(clock))
    , pins_(std::move(pins_path))
{
}

void TlsClient::exiger_tls(bool actif)
{
    exigence_.store(actif);
}

bool TlsClient::tls_exige() const
{
    return exigence_.load();
}

bool TlsClient::remember_fingerprint(const std::string& host, int port, const std::string& fingerprint)
{
    if (fingerprint.empty()) {
        return false;
    }
    const auto key = pin_key(host, port);
    const auto update = pins_.update_pin(key, fingerprint);
    if (update.changed) {
        counters_.count(TlsCounter::PinChanged);
        tls_log()->warn("[TLS] empreinte du serveur {} CHANGÉE ({}… → {}…) — cause attendue : réinstallation du "
                        "serveur. Acceptée et signalée.",
            key, utf8_prefix(*update.previous, FINGERPRINT_PREFIX_CHARS),
            utf8_prefix(fingerprint, FINGERPRINT_PREFIX_CHARS));
    } else if (!update.previous || update.previous->empty()) {
        tls_log()->info(
            "[TLS] empreinte du serveur {} épinglée ({}…)", key, utf8_prefix(fingerprint, FINGERPRINT_PREFIX_CHARS));
    }
    return update.changed;
}

std::string TlsClient::pinned_fingerprint(const std::string& host, int port)
{
    const auto pins = pins_.load_pins();
    const auto found = pins->find(pin_key(host, port));
    return found != pins->end() ? found->second : std::string();
}

TlsStatsSnapshot TlsClient::stats_snapshot() const
{
    return TlsStatsSnapshot{.counters = counters_.values(), .tls_cooldown = cooldowns_.cooldown_state()};
}

ChannelResult TlsClient::request(const ChannelRequest& call)
{
    const CallBudget budget(call.options.call_deadline_seconds);
    const bool sans_repli = tls_exige() && route_patient(call.path);
    const bool tls_announced = call.tls_port.value_or(0) != 0 && !call.fingerprint.empty();
    if (tls_announced) {
        const CooldownKey key{.host = call.host, .tls_port = *call.tls_port, .fingerprint = call.fingerprint};
        if (cooldowns_.cooldown_active(key) && !sans_repli) {
            counters_.count(TlsCounter::TlsSkipped);
        } else if (auto answer = try_https(call, key, budget.left())) {
            return ChannelResult{.answer = std::move(answer), .channel = Channel::Https};
        }
    }
    if (sans_repli) {
        counters_.count(TlsCounter::ClairRefuse);
        tls_log()->debug("[TLS] appel patient non rejoué en clair (coupure demandée) : {}", call.path);
        return ChannelResult{.answer = std::nullopt, .channel = Channel::None};
    }
    const auto left = budget.left();
    if (left && *left < SHORTEST_FALLBACK_SECONDS) {
        tls_log()->debug("[TLS] délai de l'appel épuisé avant le repli HTTP");
        return ChannelResult{.answer = std::nullopt, .channel = Channel::None};
    }
    return send_in_clear(call, held_to(call.options.timeout.deadline_seconds, left));
}

std::optional<core::HttpResponse> TlsClient::try_https(
    const ChannelRequest& call, const CooldownKey& key, std::optional<double> budget_left)
{
    remember_fingerprint(call.host, key.tls_port, call.fingerprint);

    const auto url = "https://" + call.host + ":" + std::to_string(key.tls_port) + call.path;
    auto timeouts = https_timeouts(call);
    timeouts.deadline_seconds
        = std::max(held_to(timeouts.deadline_seconds, budget_left).value_or(0.0), MINIMAL_DEADLINE_SECONDS);
    auto request = http_request(call, url, timeouts);
    // The fingerprint given by the server's announcement is checked, whatever the pins file holds.
    request.tls = core::TlsPolicy::pinned(call.fingerprint);

    const core::HttpClient attempt_client;
    auto response = attempt_client.send(request);
    if (response.error == core::HttpErrorKind::Cancelled) {
        return response;
    }
    if (server_answered(response)) {
        counters_.count(TlsCounter::Https);
        cooldowns_.clear_cooldown(key);
        return response;
    }
    counters_.count(TlsCounter::TlsFailed);
    cooldowns_.record_tls_failure(key, is_connect_failure(response.error));
    tls_log()->debug(
        "[TLS] HTTPS indisponible sur {}:{} ({}) — repli HTTP", call.host, key.tls_port, response.error_text);
    return std::nullopt;
}

ChannelResult TlsClient::send_in_clear(const ChannelRequest& call, std::optional<double> deadline)
{
    const auto url = "http://" + call.host + ":" + std::to_string(call.port) + call.path;
    auto timeouts = call.options.timeout;
    if (deadline) {
        timeouts.deadline_seconds = std::max(*deadline, MINIMAL_DEADLINE_SECONDS);
    }
    const core::HttpClient clear_client;
    auto response = clear_client.send(http_request(call, url, timeouts));
    if (response.error == core::HttpErrorKind::Cancelled) {
        return ChannelResult{.answer = std::move(response), .channel = Channel::Http};
    }
    if (!server_answered(response)) {
        tls_log()->debug("[TLS] serveur injoignable en HTTP aussi ({})", core::capped_for_log(response.error_text));
        return ChannelResult{.answer = std::nullopt, .channel = Channel::None};
    }
    counters_.count(TlsCounter::Http);
    return ChannelResult{.answer = std::move(response), .channel = Channel::Http};
}

} // namespace velmora::infra
