#pragma once

// The basket session of the counter: every box scanned in RarAzuvuv reaches it through add_product, which runs
// the per-scan hooks of the rest of the program, then groups the codes into baskets ("IDLE", "COLLECTING",
// "SENT") and decides when a basket leaves for analysis by the main server: after a short idle delay when no
// patient is loaded, on RarAzuvuv's delivery-control dialog, or when the patient leaves or changes. A basket
// whose patient was present when its idle timer was armed waits 90 s, then waits for the delivery control and
// is dropped when the sale ends otherwise. Codes scanned while an analysis is on screen are attached to that
// analysis when the hub reports that its advice flow is over.
//
// Everything the session calls on the rest of the program is injected (ScanSessionServices); a missing hook
// is skipped. The session's fields live in a shared state that the idle timers and the analysis worker hold,
// so none of them refers to a session that may die first. One plain (non-reentrant) lock guards the fields;
// it is always the outer lock: under it the session only calls the presence callables, the counters, the log,
// the timer facility and the services of a send, none of which calls back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "counter/basket/basket_analysis.h"
#include "counter/model/current_operator.h"
#include "counter/basket/hub_signals.h"
#include "counter/basket/one_shot_timer.h"

namespace velmora::counter {

inline constexpr const char* STATE_IDLE = "IDLE";
inline constexpr const char* STATE_COLLECTING = "COLLECTING";
inline constexpr const char* STATE_SENT = "SENT";

// Logged at warning level, after "[SESSION] ", by a session built without the main server's client.
inline constexpr const char* UNSIGNED_BASKETS_LINE =
    "no main-server client given: baskets go to analysis without the workstation token";

// The presence tracker's number of one stay of one patient at the counter.
using PassageNumber = std::int64_t;
// The identity of a basket: its distinct trimmed codes in ascending order.
using BasketKey = std::vector<std::string>;
// Starts a short-lived detached thread (core::run_detached by default).
using ThreadStarter = std::function<void(std::string name, std::function<void()> body)>;

struct ScanSessionServices {
    // ---- per-scan hooks, in the order add_product calls them ------------------------------------------
    std::function<void(const std::string& cip, const std::optional<std::string>& nom)> trevalix_observe{};
    std::function<void(const std::string& cip)> ecran_zevevidaz{};
    std::function<void(const std::optional<std::string>& nom)> note_vaccin_grippe{};
    // The other-vaccine memory's noter.
    std::function<bool(const std::optional<std::string>& nom)> vaccin_autre_noter{};
    std::function<bool(const std::string& cip)> is_opioid_cip{};
    // The opioid memory's noter.
    std::function<bool(const std::string& nom)> opioide_scanne_noter{};
    std::function<void(const std::string& cip, long long qty)> maybe_trigger_strips{};
    // The substitution rules store's check: a trigger map or nothing.
    std::function<std::optional<nlohmann::json>(const std::string& cip)> substitution_check{};
    std::function<bool(const nlohmann::json& trigger)> declencheur_autorise{};
    // Usage statistics of a list of eligibility-shaped items, print state "notified".
    std::function<void(const nlohmann::json& items)> increment_stat{};
    std::function<void(const std::string& cip)> maybe_promote_opioid{};
    std::function<void(const std::string& cip)> maybe_trigger_moovcare{};

    // ---- counters and the sale's end ------------------------------------------------------------------
    // Adds one to a named telemetry counter.
    std::function<void(const std::string& nom)> mesure{};
    // The card identity service's end_sale; empty when the program has no card service.
    std::function<void()> end_sale{};
    std::function<void(bool patient_present)> ecran_controle{};
    std::function<void()> trevalix_f7{};

    // ---- the patient at the counter (empty: never a patient, never a passage) ----------------------------
    std::function<bool()> patient_present{};
    std::function<std::optional<PassageNumber>()> passage{};

    // ---- the send ----------------------------------------------------------------------------------------
    // Attaches codes to an earlier analysis on the main server; blocks, so it runs on a thread of its own.
    std::function<void(const nlohmann::json& ordonnance_id, const std::vector<std::string>& codes)>
        api_log_scanned_codes{};
    // The eligibility items the end-of-sale window takes, frozen at the call (a JSON array).
    std::function<nlohmann::json()> elig_pour_fenetre{};
    std::function<std::optional<std::string>()> basket_passage_key{};
    std::function<void(const nlohmann::json& ordonnance_id, const std::optional<std::string>& visit_key)>
        note_window_passage{};
    std::function<CurrentOperator()> get_current_operator{};
    std::function<void(const std::vector<std::string>& batch, bool avec_patient)> ecran_envoi{};
    // The presence tracker's record of passages that had their advice notification.
    std::function<bool(std::optional<PassageNumber> passage)> deja_notifie{};
    std::function<std::optional<std::string>(std::optional<PassageNumber> passage)> ordonnance{};
    std::function<void(std::optional<PassageNumber> passage, std::optional<std::string> ordonnance_id)>
        noter_notification{};
    std::function<void(const nlohmann::json& settings)> apply_eligibility_timeout{};
    std::function<void(const nlohmann::json& seconds)> set_notif_display_seconds{};
    // Read at each send.
    std::function<BasketStation()> station{};
    // Adds one to the run counter baskets_sent.
    std::function<void()> count_basket_sent{};

    // ---- facilities (defaults when empty: a fresh holder, the system clock, run_detached, one thread per
    // timer, a plain HTTP client) ---------------------------------------------------------------------------
    // `http` must be the main server's client, whose hook adds the workstation token; a session built without
    // one sends its baskets unsigned and says so once, at construction (UNSIGNED_BASKETS_LINE).
    std::shared_ptr<AnalysisIdleSeconds> analysis_idle_seconds{};
    std::shared_ptr<const core::Clock> clock{};
    ThreadStarter start_thread{};
    std::shared_ptr<OneShotTimerFacility> timers{};
    std::shared_ptr<const core::HttpClient> http{};
};

// A copy of the session's fields, taken under its lock.
struct ScanSessionSnapshot {
    std::string state{};
    std::vector<std::string> products{};
    std::vector<std::string> pending_codes{};
    bool timer_armed = false;
    nlohmann::json last_ordonnance_id{};
    long long current_basket_id = 0;
    bool basket_had_patient = false;
    std::optional<PassageNumber> basket_passage{};
    bool attente_controle = false;
    std::optional<BasketKey> last_analyzed_key{};
    double last_analyzed_ts = 0.0;
    std::optional<double> current_idle_s{};
};

namespace detail {
struct SessionState;

// The items without repeats, first occurrence kept, order kept; compared exactly.
std::vector<std::string> _dedupe(const std::vector<std::string>& items);
// The set of the items' trimmed, non-blank texts in ascending order; nothing when none is left.
std::optional<BasketKey> _basket_key(const std::vector<std::string>& batch);
} // namespace detail

class ScanSession {
public:
    ScanSession(std::shared_ptr<HubSignals> ui, ScanSessionServices services);
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // One scanned box. Errors of the vaccine and opioid hooks, and of patient_present when a basket starts,
    // reach the caller; the promotions and the substitution notice are guarded.
    void add_product(const std::string& cip, const std::optional<std::string>& nom = std::nullopt,
                     long long qty = 1);
    // Asks for the current basket to be sent now; true when it was handed to the send. `meta` is only logged.
    bool force_send(std::string_view reason, const std::optional<nlohmann::ordered_json>& meta = std::nullopt);
    // The advice flow of the last analysis is over.
    void on_ui_flow_complete();

    ScanSessionSnapshot snapshot() const;

private:
    std::shared_ptr<detail::SessionState> state_;
};

} // namespace velmora::counter
