#pragma once

// Scan-time promotions: while a basket is being collected, a scanned box can put a new item at the head of the
// patient's eligibilities and raise the eligibility bubble again with it.
// - Opioid interview: a step-II opioid box turns the opioid interview held back for the patient into a real
//   eligibility, once per patient.
// - Test-strip ceiling: a box that takes the patient over the reimbursement ceiling armed at the reading shows
//   the test-strip card, once per arming and within 120 s of it.
// - MoovCare: an oral anticancer box hands out the MoovCare QR card armed at the reading, once per patient.
//
// Each promotion writes the enriched list into the patient record and into the eligibility recall, counts its
// new items as "notified" and raises the bubble through the hub with the items still to propose in this visit.
//
// The basket session calls the three public methods for each scanned box, before it takes its own lock, and
// guards each call: nothing here catches an error. No two locks are held at once: each model object takes its
// own lock for one short step. Log lines carry the scanned code and counts only, never a name.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "counter/model/eligibility_recall.h"
#include "counter/basket/hub_signals.h"
#include "counter/bridges/moovcare_glue.h"
#include "counter/model/opioid_memory.h"
#include "counter/model/patient_state.h"
#include "counter/model/test_strips.h"
#include "counter/stats/usage_stats.h"
#include "counter/model/visit_marks.h"

namespace velmora::counter {

// The program's objects the promotions work on; all must outlive the promotions.
struct ScanPromotionsDeps {
    PatientStateHolder& patient_state;
    LastEligibilities& recall;
    // The step-II opioid list.
    OpioidMemory& opioids;
    // The armed test-strip counter (its clock gives the 120 s limit).
    TestStrips& test_strips;
    VisitMarks& visit_marks;
    UsageStats& usage_stats;
    // The MoovCare settings, anticancer code list and basket trigger.
    MoovCareGlue& moovcare;
    // The GUI hub (`ui`).
    HubSignals& hub;
    // NUM_PHARMA, for the household reference.
    std::string num_pharma{};
    // Null: the application log.
    std::shared_ptr<spdlog::logger> log{};
};

class ScanPromotions {
public:
    explicit ScanPromotions(ScanPromotionsDeps deps);
    ScanPromotions(const ScanPromotions&) = delete;
    ScanPromotions& operator=(const ScanPromotions&) = delete;

    // A box of `cip` scanned `qty` times: shows the test-strip card when it crosses the armed ceiling.
    void maybe_trigger_strips(const std::string& cip, long long qty = 1);
    // A box of `cip`: promotes the pending opioid interview when the code is a step-II opioid.
    void maybe_promote_opioid(const std::string& cip);
    // A box of `cip`: shows the armed MoovCare QR card when the code is an oral anticancer drug.
    void maybe_trigger_moovcare(const std::string& cip);

private:
    // Raises the bubble with the first ELIG_DISPLAY_MAX items of `items` not yet proposed in this visit, marks
    // them "notified" and queues the visit key; nothing when every item was already proposed.
    void _emit_promotion(const EligibilityItems& items, const std::optional<std::string>& patient_ref);

    // A copy of the record's eligibilities and household reference, read in one step.
    struct StateView {
        EligibilityItems eligibilities;
        std::optional<std::string> patient_ref;
    };
    StateView read_state() const;
    // Writes `merged` as the record's eligibilities with the status "found".
    void write_found(const EligibilityItems& merged);
    std::optional<std::string> patient_ref_of(const std::optional<nlohmann::json>& ti) const;

    ScanPromotionsDeps deps_;
    const std::shared_ptr<spdlog::logger> log_;
};

// The test-strip card made from the armed item: `rationale` replaced, the server's `strips_counter` and
// `pending_scan_trigger` keys removed.
nlohmann::json strips_card(nlohmann::json item, const std::string& rationale);

// `card` followed by every item of `base` whose category (text; anything else counts as empty) does not begin
// with "STRIPS_": an earlier test-strip item is replaced, never shown twice.
EligibilityItems strips_fusion(const nlohmann::json& card, const EligibilityItems& base);

} // namespace velmora::counter
