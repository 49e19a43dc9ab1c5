#pragma once

// Every completed interview leaves a pseudonymous trace on the health-data server:
// - a chronic-care accompaniment interview ("avk", "aod", "asthme", "anticancer") is recorded in the patient's
//   file (/api/v1/accompagnements/record/), advancing the cycle that the accompaniment check reads back;
// - any other interview goes to the interview journal (/api/v1/accompagnements/log/), with an empty
//   fingerprint when no patient file is open (the act still counts).
//
// Bodies are built on the caller's thread (the interview completion, GUI thread), then posted on the client's
// runner through the queued posting of HdsClient: a failure is logged there under the call's label and the
// body waits in the replay queue unless the server refused it (400, 401, 403).
//
// The health-data server is the certified host of the patient's file, so both bodies carry identity in clear:
// the record the name and first name (`patient_name`, `patient_firstname`), the journal entry the same when a
// patient file is open; in both, `answers` is the panel's questionnaire forwarded unchanged, whose "champs" hold
// the identity fields the pharmacist filled (name, first name, birth date, age). The record's `complements`
// carry the social security number typed; the birth date and that number also go hashed into the alias
// fingerprints. None of them, nor `complements` nor `answers`, ever reaches a log line: the lines carry the
// interview key, the step and the call's label.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "identity/patient_ref.h"
#include "counter/hds/hds_client.h"
#include "counter/hds/hds_resolution.h"

namespace velmora::counter {

inline constexpr const char* HDS_SOURCE_WP = "wp";

// `_SCORE_KEY_BY_TYPE`: the scale under which the single integer score of an interview type is reported.
std::optional<std::string> score_key_for(std::string_view interview_type);

// `_hds_interview_scores`: the result's `scores` when it is a non-empty object; else {scale: score} when the
// type has a scale and `score` is an integer (not a boolean, not a text); else an empty object.
nlohmann::ordered_json interview_scores(std::string_view interview_type, const nlohmann::ordered_json& info);

// The record body (`AccompanimentRecordRequest`), keys in this order: num_pharma, patient_ref, source,
// interview_key (`interview_key`, else `interview`), step (null when absent), themes ([]), gaps ([]), scores
// ({}), billed, billing_family (""), complements ({}), answers ({}), patient_name, patient_firstname,
// ref_aliases, canonical_ref.
nlohmann::ordered_json accompaniment_record_body(
    const std::string& num_pharma, const std::string& patient_ref, const nlohmann::ordered_json& info,
    const std::string& nom, const std::string& prenom, const std::vector<identity::FingerprintAlias>& aliases,
    const std::string& canonical_ref);

// One interview held outside a cycle.
struct InterviewJournalEntry {
    // Empty when no patient file is open: the name and first name are then dropped.
    std::string patient_ref{};
    std::string interview_type{};
    std::string nom{};
    std::string prenom{};
    nlohmann::ordered_json step = nullptr;
    bool billed = false;
    std::optional<nlohmann::ordered_json> score{};
    std::optional<nlohmann::ordered_json> answers{};
    // Nothing: ref_aliases goes as null.
    std::optional<std::vector<identity::FingerprintAlias>> aliases{};
};

// The journal body (`InterviewJournalRequest`), keys in this order: num_pharma, patient_ref, source,
// interview_type, step, billed, score ({}), answers ({}), ref_aliases (or null), patient_name,
// patient_firstname (both empty without fingerprint).
nlohmann::ordered_json interview_journal_body(const std::string& num_pharma, const InterviewJournalEntry& entry);

class HdsInterviewRecords {
public:
    // Null resolution memory: no record is ever redirected (canonical_ref stays empty).
    HdsInterviewRecords(std::shared_ptr<HdsClient> client, std::shared_ptr<const ResolutionMemory> resolutions);

    // `_hds_record_accompaniment_async`: without key or fingerprint, nothing at all. Otherwise builds the body
    // now (aliases of the result's patient_nom, patient_prenom, patient_naissance and complements.num_secu;
    // canonical_ref from the resolution memory) and posts it on the runner with the label "record
    // accompagnement"; accepted: info "[HDS] Accompagnement <interview_key> entretien <step> enregistré".
    void record_accompaniment_async(const std::string& patient_ref, const nlohmann::ordered_json& info,
                                    const std::string& nom, const std::string& prenom) const;

    // `_hds_log_interview_async`: without key or interview type, nothing at all. Otherwise builds the body now
    // and posts it on the runner with the label "journal entretien"; success is not logged.
    void log_interview_async(const InterviewJournalEntry& entry) const;

private:
    std::shared_ptr<HdsClient> client_;
    std::shared_ptr<const ResolutionMemory> resolutions_;
};

} // namespace velmora::counter
