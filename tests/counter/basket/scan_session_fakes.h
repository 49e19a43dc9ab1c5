#pragma once

// Test doubles for the basket session: a hub that records what it is asked to show, a timer facility fired by
// hand, a thread starter that keeps the bodies until the test runs them, and a rig wiring recording services
// into a ScanSession.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "counter/basket/hub_signals.h"
#include "counter/basket/one_shot_timer.h"
#include "counter/basket/scan_session.h"

namespace velmora::counter::session_test {

struct EligibilitiesOnlyCall {
    std::string ordonnance_id;
    nlohmann::json eligibilities;
    bool force_print = false;
    int delay = 0;
};

class RecordingHub final : public HubSignals {
public:
    void show_flow(const nlohmann::ordered_json& payload) override
    {
        const std::lock_guard guard(mutex);
        flows.push_back(payload);
    }
    void show_eligibilities_only(const std::string& ordonnance_id, const nlohmann::json& eligibilities,
                                 bool force_print, int force_print_delay_seconds) override
    {
        const std::lock_guard guard(mutex);
        eligibilities_only.push_back({ordonnance_id, eligibilities, force_print, force_print_delay_seconds});
    }
    void show_eligibility_notif(const nlohmann::json& items, const nlohmann::json&) override
    {
        const std::lock_guard guard(mutex);
        bubbles.push_back(items);
    }
    void show_substitution_notif(const nlohmann::json& trigger) override
    {
        const std::lock_guard guard(mutex);
        substitutions.push_back(trigger);
    }
    void apply_font_scale(double scale) override
    {
        const std::lock_guard guard(mutex);
        font_scales.push_back(scale);
    }

    std::mutex mutex;
    std::vector<nlohmann::ordered_json> flows;
    std::vector<EligibilitiesOnlyCall> eligibilities_only;
    std::vector<nlohmann::json> bubbles;
    std::vector<nlohmann::json> substitutions;
    std::vector<double> font_scales;
};

// Every arming is kept; the test fires one by hand. A cancelled arming can still be fired, to play a callback
// that had already begun when it was cancelled.
class ManualTimers final : public OneShotTimerFacility {
public:
    struct Arming : OneShotTimer {
        double delay = 0.0;
        std::function<void()> callback;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
    };

    std::shared_ptr<OneShotTimer> start(double delay_seconds, std::function<void()> callback) override
    {
        auto arming = std::make_shared<Arming>();
        arming->delay = delay_seconds;
        arming->callback = std::move(callback);
        armings.push_back(arming);
        return arming;
    }

    Arming& last() { return *armings.back(); }
    // Fires the latest arming as its thread would.
    void fire_last() { armings.back()->callback(); }
    std::size_t live() const
    {
        std::size_t n = 0;
        for (const auto& a : armings) {
            n += a->cancelled ? 0 : 1;
        }
        return n;
    }

    std::vector<std::shared_ptr<Arming>> armings;
};

class CapturedThreads {
public:
    ThreadStarter starter()
    {
        return [this](std::string name, std::function<void()> body) {
            names.push_back(std::move(name));
            bodies.push_back(std::move(body));
        };
    }
    // Runs the captured bodies (and any they start) in order.
    void run_all()
    {
        while (!bodies.empty()) {
            auto body = std::move(bodies.front());
            bodies.erase(bodies.begin());
            body();
        }
    }

    std::vector<std::string> names;
    std::vector<std::function<void()>> bodies;
};

// A session with recording services; change the public members before calling make().
struct SessionRig {
    SessionRig()
    {
        services.mesure = [this](const std::string& nom) { counters.push_back(nom); };
        services.patient_present = [this] { return present; };
        services.passage = [this] { return passage; };
        services.clock = clock;
        services.analysis_idle_seconds = idle;
        services.timers = timers;
        services.start_thread = threads.starter();
        services.end_sale = [this] { ++end_sales; };
        services.trevalix_f7 = [this] { ++trevalix_f7_calls; };
        services.api_log_scanned_codes = [this](const nlohmann::json& oid, const std::vector<std::string>& codes) {
            scanned_reports.emplace_back(oid, codes);
        };
        services.station = [this] { return station; };
        services.count_basket_sent = [this] { ++baskets_sent; };
    }

    ScanSession& make()
    {
        session = std::make_unique<ScanSession>(hub, services);
        return *session;
    }

    std::size_t count(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& c : counters) {
            n += c == name ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>();
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    std::shared_ptr<AnalysisIdleSeconds> idle = std::make_shared<AnalysisIdleSeconds>();
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    CapturedThreads threads;
    BasketStation station{};
    ScanSessionServices services{};

    bool present = false;
    std::optional<PassageNumber> passage{};
    std::vector<std::string> counters;
    int end_sales = 0;
    int trevalix_f7_calls = 0;
    int baskets_sent = 0;
    std::vector<std::pair<nlohmann::json, std::vector<std::string>>> scanned_reports;
    std::unique_ptr<ScanSession> session;
};

} // namespace velmora::counter::session_test
