#pragma once

// The fields of the basket session and the operations that run on them, shared by the session, its idle
// timers and its analysis worker (which hold the state, never the session object). Internal to the session's
// two source files.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "counter/basket/scan_session.h"

namespace velmora::counter::detail {

struct SessionState : std::enable_shared_from_this<SessionState> {
    SessionState(std::shared_ptr<HubSignals> hub, ScanSessionServices deps);

    const std::shared_ptr<HubSignals> ui;
    const ScanSessionServices services;
    const std::shared_ptr<spdlog::logger> log;

    // Guards every field below.
    std::mutex lock;
    std::string state = STATE_IDLE;
    std::vector<std::string> products;
    std::vector<std::string> pending_codes;
    std::shared_ptr<OneShotTimer> timer;
    // Number of the latest arming; a callback of an older arming returns without effect.
    std::uint64_t timer_tag = 0;
    nlohmann::json last_ordonnance_id;
    long long current_basket_id = 0;
    bool basket_had_patient = false;
    std::optional<PassageNumber> basket_passage;
    std::optional<BasketKey> _last_analyzed_key;
    double _last_analyzed_ts = 0.0;
    bool _attente_controle = false;
    std::optional<double> _current_idle_s;

    // ---- with the lock held ----
    void _reset_timer();
    std::optional<PassageNumber> _rattacher_patient();
    void _avorter_panier(const std::string& motif);
    void _send_basket(const std::string& trigger);
    void _cancel_timer();
    // State "IDLE", products and pending codes emptied.
    void _end_basket();

    // ---- taking the lock ----
    void _on_idle_timeout(std::uint64_t tag);

    // ---- no lock needed ----
    void mesure(const std::string& nom) const;
    // The injected presence, an error counting as no patient.
    bool patient_present_or_false() const;
    // The injected presence; its errors reach the caller.
    bool patient_present() const;
    // The injected passage, an error counting as none.
    std::optional<PassageNumber> passage_or_none() const;
    void start_thread(std::string name, std::function<void()> body) const;
};

// The analysis worker of one sent basket: the values captured at the send.
struct SendJob {
    std::string trigger{};
    std::vector<std::string> batch{};
    long long bid = 0;
    std::optional<PassageNumber> passage_patient{};
    nlohmann::json elig_snapshot{};
    std::optional<std::string> passage{};
};

void do_send(const std::shared_ptr<SessionState>& session, const SendJob& job);

} // namespace velmora::counter::detail
