#pragma once

// Chronic-care accompaniment cycles. An accompaniment ("avk", "aod", "asthme", "anticancer") is a sequence of
// interviews over twelve months; the eligibility server proposes it as an item whose category begins with
// "ACCOMP_" and flags `act_billed_recently`, which alone would silence the whole sequence. The health-data
// server knows where the patient stands in each sequence; this file asks it and arbitrates the items:
// - no cycle known: the flag decides;
// - a closed sequence that cannot be renewed: silence;
// - an open sequence whose next interview is not due yet: silence;
// - a due interview: proposed, its step named in the label.
//
// The same check carries the interviews the pharmacy software already recorded for the patient at the counter
// (the `entretiens` block of the eligibility reply), remembered here for that one patient.
//
// Fail-open: no key, no fingerprint, a status other than 200 (not logged), no answer or an answer of another
// shape (warning "[HDS] check accompagnement indisponible : %s") all give an empty list, so the arbitration
// falls back on the flag. Log lines never carry a fingerprint, an identity or a server body.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http.h"
#include "identity/patient_ref.h"
#include "counter/hds/hds_client.h"
#include "counter/hds/hds_resolution.h"

namespace velmora::counter {

inline constexpr const char* ACCOMP_CATEGORY_PREFIX = "ACCOMP_";
// One check is held to its read time-out as a whole: a server that trickles its answer gets no more.
inline constexpr core::HttpTimeouts ACCOMP_CHECK_TIMEOUTS{.connect_seconds = 1.5, .read_seconds = 2.5,
                                                          .deadline_seconds = 2.5};
// The network time a lookup of the GUI thread (cycle or gaps provider) may take in all, its second check
// included: the longest the counter's interface waits on the server. A question put to the pharmacist in between
// does not count.
inline constexpr double GUI_LOOKUP_BUDGET_SECONDS = 2.5;

// `_accomp_key_from_category`: the category as text without its first seven characters (the length of
// "ACCOMP_", the prefix itself not tested), lower-cased, then without a final "_lc" and afterwards without a
// final "_autres". "ACCOMP_ANTICANCER_LC" gives "anticancer"; null or empty gives "".
std::string accomp_key_from_category(const nlohmann::json& category);

// True for an item whose category, as text, begins with "ACCOMP_".
bool is_accompaniment_item(const nlohmann::json& item);

// The rule of the flag alone: every item whose `act_billed_recently` is not true, in order.
std::vector<nlohmann::json> without_recently_billed(const std::vector<nlohmann::json>& eligibilities);

// The cycle states of a check's answer: its `accompaniments` list (none when absent or empty). Throws
// std::invalid_argument, quoting nothing of the answer, when that is not a list of objects.
std::vector<nlohmann::json> accompaniment_states(const nlohmann::json& answer);

// Interview key -> state: each state under its `interview_key` as text (the later state wins); a state without
// a key is left out.
std::map<std::string, nlohmann::json> cycle_states_by_key(const std::vector<nlohmann::json>& states);

// The arbitration of the items against the cycle states by interview key (see the file comment). Items other
// than accompaniments pass unchanged; a kept due item with non-zero `next_step` and `n_steps` comes back as a
// copy whose `next_step` is the state's and whose label ends " — entretien <next>/<n> à programmer".
std::vector<nlohmann::json> arbitrate_accompaniments(
    const std::vector<nlohmann::json>& eligibilities, const std::map<std::string, nlohmann::json>& states);

// Body of the check: num_pharma, patient_ref, interview_keys (or null), ref_aliases (or null), seances_lgo (or
// null), source "wp".
nlohmann::ordered_json accompaniment_check_body(const std::string& num_pharma, const std::string& patient_ref,
                                                const std::optional<std::vector<std::string>>& keys,
                                                const std::optional<std::vector<identity::FingerprintAlias>>& aliases,
                                                const std::optional<nlohmann::json>& seances_lgo);

// One evaluation item of a chronic-care questionnaire: its text and the theme it bears, if any.
struct EvalItem {
    std::string text{};
    std::optional<std::string> theme{};
};
// The evaluation items of an interview kind in questionnaire order; throws for a kind without an evaluation
// list (such as "anticancer").
using EvalItemsLookup = std::function<std::vector<EvalItem>(const std::string& key)>;

// The gaps of a cycle state and the text of the evaluation item bearing each one.
struct GapsAnswer {
    std::set<std::string> gaps{};
    std::map<std::string, std::string> labels{};

    bool operator==(const GapsAnswer&) const = default;
};

// Theme -> text of the last evaluation item bearing that theme, for the themes among `gaps`. A lookup that
// fails leaves the labels empty.
std::map<std::string, std::string> gap_labels(
    const std::set<std::string>& gaps, const std::string& key, const EvalItemsLookup& eval_items);

// `_lgo_seances_by_ref`: the `entretiens` block of the patient last read, under that patient's fingerprint.
// Thread-safe; its lock is held only for the map operations.
class LgoSeancesMemory {
public:
    // Forgets the previous block, then keeps `block` when `patient_ref` is not empty and `block` is a non-empty
    // object.
    void set(const std::string& patient_ref, const nlohmann::json& block);
    std::optional<nlohmann::json> get(const std::string& patient_ref) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json> by_ref_;
};

struct AccompanimentSources {
    // `_hds_accomp_ref_courant` and `_hds_accomp_aliases_courants`: the patient now on screen.
    std::function<std::optional<identity::PatientFingerprint>()> current_ref{};
    std::function<std::vector<identity::FingerprintAlias>()> current_aliases{};
    // The chronic-care catalogue's evaluation items.
    EvalItemsLookup eval_items{};
    // Asks the pharmacist about an uncertain record match; empty: demander_rattachement_dossier.
    AttachmentAsker ask{};
    core::HttpTimeouts check_timeouts = ACCOMP_CHECK_TIMEOUTS;
    double gui_lookup_budget_seconds = GUI_LOOKUP_BUDGET_SECONDS;
};

class HdsAccompaniments {
public:
    HdsAccompaniments(std::shared_ptr<HdsClient> client, std::shared_ptr<ResolutionMemory> resolutions,
                      AccompanimentSources sources = {});

    HdsAccompaniments(const HdsAccompaniments&) = delete;
    HdsAccompaniments& operator=(const HdsAccompaniments&) = delete;

    // `_set_lgo_seances` (monitoring thread).
    void set_lgo_seances(const std::string& patient_ref, const nlohmann::json& block);

    // `_hds_check_accompaniment`: the cycle states the server answers for the fingerprint (after the resolution
    // memory), or an empty list. When the answer's resolution designates another record that the pharmacist
    // confirmed, the states of that record (one more check, without aliases, not interactive). `interactif`
    // is true only on the GUI thread. On the caller's thread, bounded by 1.5 s + 2.5 s per request.
    std::vector<nlohmann::json> check(const std::string& patient_ref,
                                      const std::optional<std::vector<std::string>>& keys = std::nullopt,
                                      const std::optional<std::vector<identity::FingerprintAlias>>& aliases
                                      = std::nullopt,
                                      bool interactif = false) const;

    // `_accomp_cycle_state`: interview key -> state (the later state wins), after one check of the keys of
    // the categories in ascending order; no key: empty, no request.
    std::map<std::string, nlohmann::json> cycle_state(
        const std::string& patient_ref, const std::vector<std::string>& categories,
        const std::optional<std::vector<identity::FingerprintAlias>>& aliases = std::nullopt) const;

    // `_apply_accompaniment_cycle`: a new list in input order. Without an accompaniment item or without
    // fingerprint: the rule of the flag alone, no request.
    std::vector<nlohmann::json> apply_accompaniment_cycle(
        const std::vector<nlohmann::json>& eligibilities, const std::string& patient_ref,
        const std::optional<std::vector<identity::FingerprintAlias>>& aliases = std::nullopt) const;

    // `_hds_accomp_cycle_provider` (GUI thread; the only path that may ask the pharmacist): the state of `key`
    // for the patient on screen, or an empty object. Its checks share GUI_LOOKUP_BUDGET_SECONDS.
    nlohmann::json cycle_provider(const std::string& key) const;

    // `_hds_accomp_gaps_provider` (GUI thread): the gaps of `key` for the patient on screen and their evaluation
    // texts; empty without patient or state. Its checks share GUI_LOOKUP_BUDGET_SECONDS.
    GapsAnswer gaps_provider(const std::string& key) const;

private:
    std::optional<nlohmann::json> state_on_screen(const std::string& key, bool interactif) const;
    // The check, its requests held together to `budget_seconds` of network time when given (else each to its
    // own deadline).
    std::vector<nlohmann::json> check_within(const std::string& patient_ref,
                                             const std::optional<std::vector<std::string>>& keys,
                                             const std::optional<std::vector<identity::FingerprintAlias>>& aliases,
                                             bool interactif, std::optional<double> budget_seconds) const;

    std::shared_ptr<HdsClient> client_;
    std::shared_ptr<ResolutionMemory> resolutions_;
    AccompanimentSources sources_;
    LgoSeancesMemory seances_;
};

} // namespace velmora::counter
