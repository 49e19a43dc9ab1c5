#pragma once

// A short-lived memory of the last eligibility answer, which outlives the patient record when the patient panel
// stops being readable: when the sale is validated, the delivery-control dialog covers the panel, the record is
// reset, and at that very moment the basket is sent and its eligibilities must be frozen. The answer stays usable
// for 120 s after the patient was last confirmed on screen (note, touch or promotion), on the monotonic clock.
//
// One `LastEligibilities` is owned by the program and handed by reference. Its entry is immutable and replaced
// whole, so a reader always sees an identity, lists and a time that belong together. Nothing here does any
// input or output or logs, except the count line of `eligibilities_for_basket`; no identity value is logged.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "counter/model/patient_state.h"

namespace velmora::counter {

// How long the recall stays fresh after its last note, touch or promotion (seconds, monotonic).
inline constexpr double ELIGIBILITIES_RECALL_TTL_S = 120.0;
// Most eligibility items taken for a bubble, a basket or a ticket.
inline constexpr std::size_t ELIG_DISPLAY_MAX = 5;

// The one remembered eligibility answer.
struct EligibilityRecall {
    // Surname and first name exactly as read; both non-empty.
    std::string nom;
    std::string prenom;
    // May be empty: an answer saying the patient has nothing is still an answer.
    EligibilityItems eligibilities{};
    // Pending opioid-interview items.
    EligibilityItems pending{};
    // Monotonic seconds of the last note, touch or promotion.
    double ts = 0.0;

    bool operator==(const EligibilityRecall&) const = default;
};

class LastEligibilities {
public:
    // `clock` gives the monotonic time and must outlive the memory.
    explicit LastEligibilities(const core::Clock& clock);
    LastEligibilities(const LastEligibilities&) = delete;
    LastEligibilities& operator=(const LastEligibilities&) = delete;

    // Remembers one answer for the identity read. Without both names (none or empty) nothing changes.
    void note_eligibilities(const std::optional<std::string>& nom, const std::optional<std::string>& prenom,
                            EligibilityItems eligibilities, EligibilityItems pending_opioid = {});

    // Restarts the entry's time when it belongs to exactly this pair of texts, fresh or stale; otherwise nothing.
    void touch_eligibilities(const std::string& nom, const std::string& prenom);

    // Forgets the entry.
    void reset_eligibilities();

    // The remembered items, or an empty list when there is no fresh entry. The identity is not compared.
    EligibilityItems recall_eligibilities() const;
    EligibilityItems recall_pending_opioid() const;

    // Mirrors an opioid promotion: `merged` becomes the eligibilities, the pending list empties and the time
    // restarts. Without an entry nothing happens (no entry is created).
    void note_opioid_promotion(const EligibilityItems& merged);

    // Mirrors a test-strip or MoovCare promotion: as above, the pending list staying as it was.
    void note_eligibilities_merge(const EligibilityItems& merged);

    // A copy of the entry, fresh or stale, or nothing.
    std::optional<EligibilityRecall> last_eligibilities() const;

    // The entry while it is fresh: at most 120 s since its time, that very moment included.
    std::optional<EligibilityRecall> fresh_entry() const;

private:
    std::shared_ptr<const EligibilityRecall> current() const;
    void replace_after_promotion(const EligibilityItems& merged, bool clear_pending);

    const core::Clock& clock_;
    mutable std::mutex last_eligibilities_lock_;
    std::shared_ptr<const EligibilityRecall> last_eligibilities_;
};

// Whether an entry of time `ts` is still fresh at monotonic time `now`.
bool recall_is_fresh(double ts, double now);

// The eligibilities frozen with a basket, at most ELIG_DISPLAY_MAX: the first items of the live record when it
// holds any, else the first items of the fresh recall (with an info line giving their count), else none. The two
// locks are taken one after the other.
EligibilityItems eligibilities_for_basket(const PatientStateHolder& patient_state, const LastEligibilities& recall);

} // namespace velmora::counter
