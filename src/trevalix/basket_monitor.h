#pragma once

// Checks the boxes scanned into the basket against all the analysed prescriptions of the sale (at most 5): a
// local verdict at once, then the boxes that have a live prescription to be judged against go to the health-data
// server in one batch 1.0 s after the scan that armed the check. Only "mauvais_dosage" and "molecule_non_prevue"
// raise an alert, once per box and sale, and never for a box found conforming locally. The basket of a sale
// closed before its result is replayed to the server for its quality journal only.
//
// The debounce timer and the replays run on threads that hold the monitor by shared ownership. The lock is never
// held during a server call, a callback or a log line. A timer is disarmed as soon as its check has taken the
// boxes waiting: a box scanned while that check is on the wire arms the next timer, and goes to the server 1.0 s
// later in a batch of its own, even when the first answer is still awaited. An answer read once the monitor is
// switched off, or once its sale has ended, alerts nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/threads.h"
#include "trevalix/basket_check.h"
#include "trevalix/results_client.h"

namespace velmora::trevalix {

inline constexpr double DEDUP_TTL_S = 8.0;
inline constexpr double DEBOUNCE_S = 1.0;
inline constexpr std::size_t MAX_ORDOS = 5;
inline constexpr std::size_t REPLAY_MAX_CODES = 50;

inline constexpr const char* VERDICT_WRONG_DOSAGE = "mauvais_dosage";
inline constexpr const char* VERDICT_UNEXPECTED_MOLECULE = "molecule_non_prevue";

// Runs `body` after `delay_s` on a thread of its own unless `cancelled` is set first.
using DebounceStarter =
    std::function<void(double delay_s, std::shared_ptr<core::Event> cancelled, std::function<void()> body)>;
// The real one: a detached thread that waits on `cancelled` for the delay.
DebounceStarter thread_debounce_starter();

struct BasketMonitorOptions {
    std::shared_ptr<const ApiClient> api{};
    std::function<void(const nlohmann::json& alert)> on_alert{};
    std::function<void(const std::string& code)> on_match{};
    std::shared_ptr<const core::Clock> clock{};
    // The debounce timer's thread; thread_debounce_starter() when empty.
    DebounceStarter debounce{};
    // The replay threads ("panier-rejeu"); core::start_detached when empty.
    core::DetachedStarter replay{};
};

class BasketMonitor : public std::enable_shared_from_this<BasketMonitor> {
public:
    static std::shared_ptr<BasketMonitor> create(BasketMonitorOptions options);

    bool enabled() const { return enabled_; }

    // Throws std::invalid_argument for a payload ActiveOrdo cannot read, before anything changes.
    void register_result(const nlohmann::json& payload);
    void on_scan(const std::string& code, const std::string& name = {}, int qty = 1);
    void journal(const nlohmann::json& payload, const std::vector<std::string>& codes);
    void reset();
    void disable();

    std::optional<nlohmann::json> active_payload() const;
    std::vector<std::string> client_ids() const;
    ActiveOrdos live_ordos() const;

    // The server check the debounce timer runs, of the boxes waiting; an armed timer stays armed.
    void flush();

private:
    explicit BasketMonitor(BasketMonitorOptions options);
    ActiveOrdos live_locked() const;
    // The server check; `ending_timer`, the cancel event of the timer running it (null for none), is disarmed
    // with the taking of the batch.
    void check(const core::Event* ending_timer);

    const std::shared_ptr<const ApiClient> api_;
    const std::function<void(const nlohmann::json&)> on_alert_;
    const std::function<void(const std::string&)> on_match_;
    const std::shared_ptr<const core::Clock> clock_;
    const DebounceStarter debounce_;
    const core::DetachedStarter replay_;

    std::atomic<bool> enabled_{true};
    mutable std::mutex mutex_;
    ActiveOrdos ordos_;
    std::map<std::string, double> recent_;
    std::vector<std::string> pending_;
    std::set<std::string> conformes_;
    std::set<std::string> alerted_;
    // Counts the resets: a check's answer belongs to the sale it was sent in.
    std::uint64_t sale_ = 0;
    // The armed timer's cancel event; empty when no timer is armed or its check has taken the waiting boxes.
    std::shared_ptr<core::Event> timer_;
};

} // namespace velmora::trevalix
