#include "counter/stats/telemetry.h"

#include <cmath>
#include <ctime>
#include <exception>
#include <utility>

#include "core/calendar_time.h"
#include "core/exception_barrier.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/text_cap.h"

namespace velmora::counter {

namespace {

StationNumbers read_station(const StationNumbersSource& source)
{
    return source ? source() : StationNumbers{};
}

} // namespace

std::string local_iso_date(double wall_seconds)
{
    const auto seconds = static_cast<std::time_t>(std::floor(wall_seconds));
    const auto local = core::local_calendar_time(seconds);
    if (!local) {
        return {};
    }
    char text[16] = {};
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d", &*local);
    return std::string(text, length);
}

std::optional<std::string> post_stats_body(
    const core::HttpClient& http, const std::string& url, const nlohmann::ordered_json& body,
    core::HttpTimeouts timeouts, AcceptedStatuses accepted, std::function<bool()> cancelled)
{
    core::HttpRequest request = core::json_text_post(url, core::dump_json(body), timeouts);
    request.cancelled = std::move(cancelled);

    const core::HttpResponse response = http.send(request);
    if (response.error != core::HttpErrorKind::None) {
        std::string text(core::to_string(response.error));
        if (!response.error_text.empty()) {
            text += ": " + response.error_text;
        }
        return text;
    }
    const bool taken = accepted == AcceptedStatuses::SuccessOnly
                           ? response.status >= 200 && response.status <= 299
                           : response.status < 400 || response.status > 599;
    if (!taken) {
        return "HTTP " + std::to_string(response.status);
    }
    return std::nullopt;
}

nlohmann::ordered_json reperage_stats_body(
    const TelemetryCounts& counts, const StationNumbers& station, const std::string& date)
{
    nlohmann::ordered_json stats = nlohmann::ordered_json::array();
    for (const auto& [metric, count] : counts) { // std::map of UTF-8 texts: code-point order
        nlohmann::ordered_json record;
        record["metric"] = metric;
        record["count"] = count;
        stats.push_back(std::move(record));
    }
    nlohmann::ordered_json body;
    body["num_pharma"] = nlohmann::ordered_json(station.num_pharma);
    body["num_comptoir"] = nlohmann::ordered_json(station.num_comptoir);
    body["app"] = "wp";
    body["date"] = date;
    body["stats"] = std::move(stats);
    return body;
}

Telemetry::Telemetry(const core::HttpClient& http, const core::Clock& clock, TelemetryOptions options)
    : http_(http)
    , clock_(clock)
    , options_(std::move(options))
{
}

void Telemetry::mesure(std::string_view nom, long long n)
{
    if (nom.empty() || n <= 0) {
        return;
    }
    const std::lock_guard lock(mutex_);
    counts_[std::string(nom)] += n;
}

void Telemetry::send_reperage_stats(const std::function<bool()>& cancelled)
{
    TelemetryCounts hand_over;
    {
        const std::lock_guard lock(mutex_);
        if (counts_.empty()) {
            return;
        }
        hand_over.swap(counts_);
    }

    std::optional<std::string> failure;
    if (auto thrown = core::failure_text_of([&] {
            const auto body
                = reperage_stats_body(hand_over, read_station(options_.station), local_iso_date(clock_.wall()));
            failure = post_stats_body(http_, options_.base_url + REPERAGE_API_PATH, body, options_.timeouts,
                                      AcceptedStatuses::NotAnError, cancelled);
        })) {
        failure = std::move(thrown);
    }
    if (!failure) {
        return;
    }
    try {
        stats_log()->debug("[REPERAGE] Envoi échoué ({}) — compteurs gardés", core::capped_for_log(*failure));
    } catch (...) {
        // A failing log sink must not cost the totals.
    }
    restore(hand_over);
}

TelemetryCounts Telemetry::pending() const
{
    const std::lock_guard lock(mutex_);
    return counts_;
}

void Telemetry::restore(const TelemetryCounts& hand_over)
{
    const std::lock_guard lock(mutex_);
    for (const auto& [name, count] : hand_over) {
        counts_[name] += count;
    }
}

} // namespace velmora::counter
