#include "counter/stats/usage_stats.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"

namespace velmora::counter {

namespace {

// A text field of an item; missing or not a text counts as the empty text.
std::string item_text(const nlohmann::json& item, const char* field)
{
    const auto found = item.find(field);
    if (found == item.end() || !found->is_string()) {
        return {};
    }
    return found->get<std::string>();
}

} // namespace

nlohmann::json counted_operator_code(const nlohmann::json& code)
{
    return core::truthy(code) ? code : nlohmann::json(0);
}

nlohmann::ordered_json eligibility_stats_body(
    const StatCounts& counts, const StationNumbers& station, const std::string& date)
{
    nlohmann::ordered_json stats = nlohmann::ordered_json::array();
    for (const auto& [key, count] : counts) {
        nlohmann::ordered_json record;
        record["category"] = key.category;
        record["label"] = key.label;
        record["print_state"] = key.print_state;
        record["count"] = count;
        record["operator_code"] = nlohmann::ordered_json(key.operator_code);
        stats.push_back(std::move(record));
    }
    nlohmann::ordered_json body;
    body["num_pharma"] = nlohmann::ordered_json(station.num_pharma);
    body["num_comptoir"] = nlohmann::ordered_json(station.num_comptoir);
    body["date"] = date;
    body["stats"] = std::move(stats);
    return body;
}

UsageStats::UsageStats(const core::HttpClient& http, const core::Clock& clock, UsageStatsOptions options)
    : http_(http)
    , clock_(clock)
    , options_(std::move(options))
{
}

nlohmann::json UsageStats::current_operator_code() const
{
    if (!options_.operator_code) {
        return 0;
    }
    try {
        return counted_operator_code(options_.operator_code());
    } catch (...) {
        return 0; // an operator that cannot be read counts as none
    }
}

void UsageStats::increment_stat(const nlohmann::json& eligibilities, std::string_view print_state)
{
    if (!eligibilities.is_array()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    for (const auto& item : eligibilities) {
        const bool is_record = item.is_object();
        StatKey key{
            .category = is_record ? item_text(item, "category") : std::string(),
            .label = is_record ? item_text(item, "label") : std::string(),
            .print_state = std::string(print_state),
            .operator_code = current_operator_code(),
        };
        counts_[std::move(key)] += 1;
    }
}

void UsageStats::send_eligibility_stats(const std::function<bool()>& cancelled)
{
    StatCounts hand_over;
    {
        const std::lock_guard lock(mutex_);
        if (counts_.empty()) {
            return;
        }
        hand_over.swap(counts_);
    }

    std::string date;
    std::optional<std::string> failure;
    if (auto thrown = core::failure_text_of([&] {
            const StationNumbers station = options_.station ? options_.station() : StationNumbers{};
            date = local_iso_date(clock_.wall());
            const auto body = eligibility_stats_body(hand_over, station, date);
            failure = post_stats_body(http_, options_.base_url + ELIGIBILITY_STATS_API_PATH, body, options_.timeouts,
                                      AcceptedStatuses::NotAnError, cancelled);
        })) {
        failure = std::move(thrown);
    }
    if (!failure) {
        try {
            stats_log()->info("[ELIGSTAT] {} {} ({})", hand_over.size(),
                              hand_over.size() < 2 ? "entrée envoyée" : "entrées envoyées", date);
        } catch (...) {
            // Delivered all the same: the counts must not be sent twice.
        }
        return;
    }
    try {
        stats_log()->warn("[ELIGSTAT] Envoi échoué ({}) — restauration des compteurs", core::capped_for_log(*failure));
    } catch (...) {
        // A failing log sink must not cost the counts.
    }
    restore(hand_over);
}

StatCounts UsageStats::pending() const
{
    const std::lock_guard lock(mutex_);
    return counts_;
}

void UsageStats::restore(const StatCounts& hand_over)
{
    const std::lock_guard lock(mutex_);
    for (const auto& [key, count] : hand_over) {
        counts_[key] += count;
    }
}

StatsFlushTimer::StatsFlushTimer(
    UsageStats& stats, Telemetry& telemetry, const core::Clock& clock, double interval_seconds)
    : stats_(stats)
    , telemetry_(telemetry)
    , clock_(clock)
    , due_(clock, interval_seconds, interval_seconds)
{
}

bool StatsFlushTimer::tick()
{
    const std::lock_guard lock(mutex_);
    if (quitting_.stop_requested() || !due_.due()) {
        return false;
    }
    flush([quitting = quitting_.get_token()] { return quitting.stop_requested(); });
    due_.rearm();
    return true;
}

double StatsFlushTimer::seconds_to_next_flush() const
{
    return due_.seconds_left();
}

void StatsFlushTimer::flush_now()
{
    flush({});
}

void StatsFlushTimer::flush_at_quit(double budget_seconds)
{
    quitting_.request_stop();
    // A scheduled flush cut short has put its counts back by the time the lock is free.
    const std::lock_guard lock(mutex_);
    const double started = clock_.monotonic();
    flush([this, started, budget_seconds] {
        return core::elapsed_seconds(started, clock_.monotonic()) >= budget_seconds;
    });
}

void StatsFlushTimer::flush(const std::function<bool()>& cancelled)
{
    stats_.send_eligibility_stats(cancelled);
    telemetry_.send_reperage_stats(cancelled);
}

core::BackgroundLoopOptions flush_loop_options(StatsFlushTimer& timer, double poll_seconds)
{
    return core::BackgroundLoopOptions {
        .name = "stats-flush",
        .interval_seconds = poll_seconds,
        .first_tick_delay_seconds = poll_seconds,
        .tick = [&timer] { timer.tick(); },
        .seconds_to_next_due = [&timer] { return timer.seconds_to_next_flush(); },
    };
}

} // namespace velmora::counter
