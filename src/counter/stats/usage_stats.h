#pragma once

// Eligibility usage statistics: how the eligibilities proposed at the counter are handled (shown, printed after
// a click, printed automatically, withheld, answered), counted anonymously in memory per (category, label, print
// state, operator code) and handed over to the main server every 300 s, at quit and after an interview.
// Never a patient name, birth date or fingerprint: of an item only its category and label are read.
//
// Also the statistics timer, which every 300 s sends these counts and then the telemetry counters.

#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "core/threads.h"
#include "counter/station/periodic_due.h"
#include "counter/stats/telemetry.h"

namespace velmora::counter {

// Print states: the text is what is counted and sent.
inline constexpr const char* STAT_STATE_NOTIFIED = "notified";
inline constexpr const char* STAT_STATE_PRINTED = "printed";
inline constexpr const char* STAT_STATE_PRINTED_AUTO = "printed_auto";
inline constexpr const char* STAT_STATE_SUPPRESSED_BILLED = "suppressed_billed";
inline constexpr const char* STAT_STATE_PRINTED_QR_FORCED = "printed_qr_forced";
inline constexpr const char* STAT_STATE_ANSWERED_YES = "answered_yes";
inline constexpr const char* STAT_STATE_ANSWERED_NO = "answered_no";

inline constexpr const char* ELIGIBILITY_STATS_API_PATH = "/chat/api/eligibility-stats/";

// The code of the operator logged in at the counter (a text or a number), null when none is known.
using OperatorCodeSource = std::function<nlohmann::json()>;

struct StatKey {
    std::string category;
    std::string label;
    std::string print_state;
    // The operator code, or the integer 0 when no operator is known.
    nlohmann::json operator_code;

    friend bool operator<(const StatKey& a, const StatKey& b)
    {
        return std::tie(a.category, a.label, a.print_state, a.operator_code)
            < std::tie(b.category, b.label, b.print_state, b.operator_code);
    }
    friend bool operator==(const StatKey& a, const StatKey& b)
    {
        return std::tie(a.category, a.label, a.print_state, a.operator_code)
            == std::tie(b.category, b.label, b.print_state, b.operator_code);
    }
};

// Key -> number of items counted (1 or more).
using StatCounts = std::map<StatKey, long long>;

// The operator code as counted: the code itself, or 0 for none, an empty text or any other false value.
nlohmann::json counted_operator_code(const nlohmann::json& code);

// The eligibility statistics body: num_pharma, num_comptoir, date, stats [{category, label, print_state, count,
// operator_code}], one record per key.
nlohmann::ordered_json eligibility_stats_body(
    const StatCounts& counts, const StationNumbers& station, const std::string& date);

struct UsageStatsOptions {
    // The main server's base address; the calls go to base_url + ELIGIBILITY_STATS_API_PATH.
    std::string base_url{};
    StationNumbersSource station{};
    // Read once per counted item, while the counts are locked.
    OperatorCodeSource operator_code{};
    core::HttpTimeouts timeouts = STATS_HTTP_TIMEOUTS;
};

// The eligibility counts of the process. Thread-safe: the lock is held only while the map is read or changed,
// never during the network call; overlapping sends each take their own hand-over, so every count is delivered
// once or restored. The client and clock must outlive it.
class UsageStats {
public:
    UsageStats(const core::HttpClient& http, const core::Clock& clock, UsageStatsOptions options);

    UsageStats(const UsageStats&) = delete;
    UsageStats& operator=(const UsageStats&) = delete;

    // Adds 1 per item of the list `eligibilities` under (category, label, print_state, current operator code).
    // A missing or non-text category or label counts as the empty text; anything but a list counts nothing.
    void increment_stat(const nlohmann::json& eligibilities, std::string_view print_state = STAT_STATE_NOTIFIED);

    // Hands the counts over to the main server. Nothing counted: no request and no log line. Delivered: one
    // INFO line. Failed: one WARNING line and the counts go back, summed with what was counted meanwhile.
    // `cancelled` ends the transfer at once when it answers true (a failure: the counts go back). Never throws.
    void send_eligibility_stats(const std::function<bool()>& cancelled = {});

    // A copy of the counts not yet handed over.
    StatCounts pending() const;

private:
    nlohmann::json current_operator_code() const;
    void restore(const StatCounts& hand_over);

    const core::HttpClient& http_;
    const core::Clock& clock_;
    const UsageStatsOptions options_;

    mutable std::mutex mutex_;
    StatCounts counts_;
};

inline constexpr double STATS_FLUSH_INTERVAL_SECONDS = 300.0;
// What the two sends at the quit may take together, on a server however slow: what one leaves, the other has.
inline constexpr double STATS_QUIT_BUDGET_SECONDS = 4.0;

// The statistics timer: each flush sends the eligibility statistics, then the telemetry, and the next one comes
// `interval` seconds after the end of the previous one (so a period is the interval plus the time of the two
// sends). Time is read on the monotonic side of the clock; the first flush comes one interval after
// construction. Driven by tick(), which a BackgroundLoop calls when it is due (see flush_loop_options) and tests call
// directly. The quit flush ends the timer: a flush under way is cut short (its counts go back) and no tick
// flushes after it. Thread-safe; the statistics, telemetry and clock must outlive it.
class StatsFlushTimer {
public:
    StatsFlushTimer(UsageStats& stats, Telemetry& telemetry, const core::Clock& clock,
                    double interval_seconds = STATS_FLUSH_INTERVAL_SECONDS);

    // Flushes when the interval has passed since the timer was last armed, then re-arms it. Returns true when
    // it flushed; never after the quit flush.
    bool tick();
    // Seconds until the next flush is due (0 once due).
    double seconds_to_next_flush() const;

    // Both sends at once, in the timer's order, without touching its schedule.
    void flush_now();

    // The quit-time send: cuts short a scheduled flush under way, then sends both within `budget_seconds` on
    // the clock's monotonic time, shared in the timer's order; a send still under way at the deadline ends
    // there and its counts stay in memory, which the process then drops (counts are never written to disk).
    void flush_at_quit(double budget_seconds = STATS_QUIT_BUDGET_SECONDS);

private:
    UsageStats& stats_;
    Telemetry& telemetry_;
    const core::Clock& clock_;

    void flush(const std::function<bool()>& cancelled);

    std::stop_source quitting_; // asked by the quit flush; every scheduled send looks at it
    std::mutex mutex_; // held across a flush, so two ticks never flush together
    PeriodicDue due_; // the schedule, behind a lock of its own that no flush holds
};

// Options for the program's BackgroundLoop driving `timer`: a thread "stats-flush" sleeping until the next
// flush is due, and at most `poll_seconds` at a time. The loop must be stopped before the timer is destroyed.
core::BackgroundLoopOptions flush_loop_options(StatsFlushTimer& timer, double poll_seconds = 60.0);

} // namespace velmora::counter
