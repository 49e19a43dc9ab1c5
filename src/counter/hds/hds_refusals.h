#pragma once

// Patient refusals on the health-data server: a card the patient declined stays hidden for that person, on
// every counter of the pharmacy, until its block runs out. The household is designated by its pseudonym
// (HouseholdRef, sent as "patient_ref"); the person inside the household by the refusal key.
//
// - refusal_key turns an eligibility into its key: the category alone for the household holder, the category,
//   ":" and "B<rank>" for another member;
// - HdsRefusals::check asks once which keys are still blocked (on the caller's thread, 1.5 s + 2.5 s);
// - HdsRefusals::record_async records (or cancels, with 0 days) one refusal on the client's runner (8 s).
//
// Fail-open: a check that cannot be made gives the empty set, a record that fails is lost (never queued).
// Log lines carry refusal keys and statuses only: never the pseudonym, a server body or an identity.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http.h"
#include "counter/model/checkup_gate.h"
#include "counter/hds/hds_client.h"

namespace velmora::counter {

inline constexpr int DEFAULT_REFUSAL_BLOCK_DAYS = 180;
inline constexpr int BILAN_REFUSAL_BLOCK_DAYS = 90;
inline constexpr const char* REFUSAL_SOURCE_WP = "wp";

// The check is made while a patient is served: held to its read time-out as a whole.
inline constexpr core::HttpTimeouts REFUSAL_CHECK_TIMEOUTS{.connect_seconds = 1.5, .read_seconds = 2.5,
                                                           .deadline_seconds = 2.5};
inline constexpr core::HttpTimeouts REFUSAL_RECORD_TIMEOUTS{.connect_seconds = 8.0, .read_seconds = 8.0};

// `_member_suffix`: "B" and the rank of a member id ending in "/BEN:<digits>" (digits kept as written), empty
// for the holder (rank "0", no such ending, not a text).
std::string member_suffix(const nlohmann::json& member_id);

// `_refusal_key`: the item's `category` trimmed, followed by ":" and the member suffix when there is one; empty
// when the item has no category.
std::string refusal_key(const nlohmann::json& eligibility_item);

// The block the GUI hub records when a card is refused: its `refusal_block_days` when set and not zero, else
// 90 days for the category "bilan_prevention" exactly, else 180 days.
long long refusal_block_days_for(const nlohmann::json& card);

// The block days of a record: an integer, a float truncated toward zero, a boolean, or a text holding a whole
// number. Nothing for anything else (null, "12.5", "abc").
std::optional<long long> record_block_days(const nlohmann::json& block_days);

// Check body: num_pharma, patient_ref, keys.
nlohmann::ordered_json refusal_check_body(
    const std::string& num_pharma, const std::string& patient_ref, const std::vector<std::string>& keys);

// Record body: num_pharma, patient_ref, source, refusals [{key, block_days}].
nlohmann::ordered_json refusal_record_body(const std::string& num_pharma, const std::string& patient_ref,
                                           const std::string& source, const std::string& key, long long block_days);

// The member names of the answer's "blocked" object (missing or null: none). Throws std::invalid_argument for
// an answer that is not an object or whose "blocked" is neither an object nor null.
std::set<std::string> blocked_keys(const nlohmann::json& answer);

struct HdsRefusalsOptions {
    core::HttpTimeouts check_timeouts = REFUSAL_CHECK_TIMEOUTS;
    core::HttpTimeouts record_timeouts = REFUSAL_RECORD_TIMEOUTS;
};

// Holds no state of its own; every member may be called from any thread.
class HdsRefusals {
public:
    explicit HdsRefusals(std::shared_ptr<HdsClient> client, HdsRefusalsOptions options = {});

    // `_hds_check_refusals`: the keys blocked for this household now. The API key is asked first, whatever the
    // arguments; empty keys are dropped. No API key, no pseudonym or no key left: the empty set, no request.
    // A status other than 200: debug "[HDS] check refus HTTP %s". An error: debug "[HDS] check refus
    // indisponible : %s". Both give the empty set.
    std::set<std::string> check(const std::optional<std::string>& patient_ref, const std::vector<std::string>& keys) const;

    // `_hds_record_refusal_async`: records (`refused`) or cancels one refusal under `key` on the runner. No API
    // key, no pseudonym or an empty key: nothing at all. Block days that are not a whole number when refused:
    // debug "[HDS] record refus error: %s", nothing sent. A 2xx answer: info "[HDS] Refus enregistré|annulé
    // <key> (<days as given, 0 when cancelled> j)"; another status: debug "[HDS] record refus HTTP %s"; no
    // answer: the debug error line. Never queued, never retried.
    void record_async(const std::optional<std::string>& patient_ref, const std::string& key,
                      const nlohmann::json& block_days, bool refused, const std::string& source = REFUSAL_SOURCE_WP) const;

private:
    std::shared_ptr<HdsClient> client_;
    HdsRefusalsOptions options_;
};

} // namespace velmora::counter
