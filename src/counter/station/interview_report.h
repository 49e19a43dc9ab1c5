#pragma once

// What the counter does when the pharmacist completes an interview, a point-of-care test, a voucher or a
// chronic-care step from the interview menu: the completion is counted in the anonymous usage statistics, which
// leave at once; then, unless the record is for statistics only, the interview is recorded on the health-data
// server under the patient's fingerprint (an accompaniment step in its cycle, anything else in the interview
// journal), and a notification the form settled is blocked for the household through the refusal channel.
// No patient data goes into the statistics or the log.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "counter/hds/hds_interview_records.h"
#include "counter/model/patient_state.h"

namespace velmora::counter {

class UsageStats;
class HdsRefusals;

inline constexpr const char* INTERVIEW_CATEGORY_DEFAULT = "OPIOID_INTERVIEW_DONE";
inline constexpr const char* INTERVIEW_LABEL_DEFAULT = "Entretien opioïdes réalisé";
inline constexpr const char* INTERVIEW_STATS_THREAD = "interview-stats";

// `_INTERVIEW_TYPE_BY_CATEGORY`: the interview type of the health-data journal for a completion category;
// nothing for a category outside the table.
std::optional<std::string> interview_type_by_category(std::string_view category);

struct InterviewReportServices {
    // NUM_PHARMA at the moment of the call.
    std::function<std::string()> num_pharma{};
    // `_increment_stat` of one list of items under a print state.
    std::function<void(const nlohmann::json& items, std::string_view print_state)> increment_stat{};
    // `_send_eligibility_stats`, run on its own one-shot thread.
    std::function<void()> send_eligibility_stats{};
    // Runs a one-shot job on its own thread. Empty: core::run_detached.
    std::function<void(std::string name, std::function<void()> job)> start_one_shot{};
    // A copy of the patient state.
    std::function<PatientState()> patient_state{};
    // `_hds_record_accompaniment_async` (fingerprint, record, name, first name).
    std::function<void(const std::string& patient_ref, const nlohmann::ordered_json& info, const std::string& nom,
                       const std::string& prenom)>
        record_accompaniment{};
    // `_hds_log_interview_async`.
    std::function<void(const InterviewJournalEntry& entry)> log_interview{};
    // `_hds_record_refusal_async` (household pseudonym, key, block days, refused, source).
    std::function<void(const std::optional<std::string>& foyer_ref, const std::string& key,
                       const nlohmann::json& block_days, bool refused, const std::string& source)>
        record_refusal{};
};

// The services over the program's objects, which they share: the statistics thread and the health-data calls
// may outlive the call and the caller.
InterviewReportServices interview_report_services(std::shared_ptr<UsageStats> stats,
                                                  std::shared_ptr<const PatientStateHolder> patient,
                                                  std::shared_ptr<const HdsInterviewRecords> records,
                                                  std::shared_ptr<const HdsRefusals> refusals,
                                                  std::function<std::string()> num_pharma);

// `_report_entretien_done`: counts the completion (category and label, "OPIOID_INTERVIEW_DONE" / "Entretien
// opioïdes réalisé" when missing; print state "notified" when missing), logs "[ENTRETIEN] %s — remontée stats
// (score=%s)", sends the statistics on a one-shot thread, then, unless `stat_only`, records the interview and
// applies its notification block. An error in the counting reaches the caller; from the health-data part on,
// an error is the warning "[HDS] remontée entretien échouée : %s" and the call returns normally.
void report_entretien_done(const nlohmann::ordered_json& info, const InterviewReportServices& services);

// `_apply_entretien_block`: with a `block` {key, days} whose key and days are set, records a refusal of that key
// for `days` (as an integer) for the household, source "wp"; without a household pseudonym nothing is blocked and
// a warning says why: "[HDS] %s : notification non bloquée — aucun dossier patient ouvert" when no patient was
// read in the panel, "[HDS] %s : notification non bloquée — patient au comptoir sans numéro de foyer" when one
// was (`patient_read`) but the eligibility answer gave no household number. Throws std::invalid_argument when
// the days are not a whole number.
void apply_entretien_block(const nlohmann::ordered_json& info, const std::optional<std::string>& foyer_ref,
                           bool patient_read, const InterviewReportServices& services);

} // namespace velmora::counter
