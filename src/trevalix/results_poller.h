#pragma once

// Follows every uploaded prescription until its analysis ends: each sweep asks the status of every follow-up,
// then pauses for the shortest interval among those left (the fast interval while a follow-up is at most 90 s
// old, 5 s after). A follow-up ends on "done" (the usable result goes to `on_result`), on "error", when the
// server switches the counter feature off (`on_disabled`), or after more than 600 s. One thread
// "results-poller", which holds the poller by shared ownership; `stop` returns at once.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/threads.h"
#include "trevalix/results_client.h"

namespace velmora::trevalix {

inline constexpr double FAST_WINDOW_S = 90.0;
inline constexpr double SLOW_INTERVAL_S = 5.0;
inline constexpr double TRACK_TIMEOUT_S = 600.0;

struct ResultsPollerOptions {
    std::shared_ptr<const ApiClient> api{};
    std::function<void(const nlohmann::json& result)> on_result{};
    std::function<void()> on_disabled{};
    double poll_interval_s = 1.0;
    // Wall clock of the follow-ups' ages; the system clock when empty.
    std::shared_ptr<const core::Clock> clock{};
};

// Whether a result answer can be handed on: an object whose `ok` is truthy and whose `produits` is a list.
bool usable_result(const std::optional<nlohmann::json>& payload);

// What the poller reads of a status answer (an object): whether the server switched the counter feature off
// (`comptoir_enabled` exactly false), the `status` when it is a text ("" otherwise), and for "error" the server's
// `error` as it goes to the log: a text as it is, another value as JSON, "None" when absent, then cut to one line
// of at most core::LOG_VALUE_MAX_BYTES bytes.
struct StatusAnswer {
    bool switched_off = false;
    std::string state{};
    std::string error_for_log{};
};
StatusAnswer read_status_answer(const nlohmann::json& answer);

class ResultsPoller : public std::enable_shared_from_this<ResultsPoller> {
public:
    static std::shared_ptr<ResultsPoller> create(ResultsPollerOptions options);

    double poll_interval_s() const { return poll_interval_s_; }

    void start();
    void track(const std::string& client_id);
    std::size_t tracked_count() const;
    void clear();
    void stop();

    // The interval of a follow-up first tracked at `since` (wall seconds).
    double interval_for(double since) const;
    // One sweep over the follow-ups; the pause before the next one, or nothing when the stop came during it.
    std::optional<double> sweep();

private:
    explicit ResultsPoller(ResultsPollerOptions options);
    void run();
    void drop(const std::string& client_id);
    std::vector<std::pair<std::string, double>> snapshot() const;

    const std::shared_ptr<const ApiClient> api_;
    const std::function<void(const nlohmann::json&)> on_result_;
    const std::function<void()> on_disabled_;
    const double poll_interval_s_;
    const std::shared_ptr<const core::Clock> clock_;

    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, double>> tracked_;
    core::Event wake_;
    core::Event stop_;
};

} // namespace velmora::trevalix
