#include "counter/hds/hds_interview_records.h"

#include <exception>
#include <utility>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/hds/hds_log.h"
#include "counter/hds/hds_patient_refs.h"

namespace velmora::counter {

namespace {

using nlohmann::ordered_json;

// The member when it holds a true value, else `fallback` (Python's `info.get(key) or fallback`).
ordered_json member_or(const ordered_json& object, const char* key, ordered_json fallback)
{
    const ordered_json& value = core::member_or_null(object, key);
    return core::truthy(value) ? value : fallback;
}

} // namespace

std::optional<std::string> score_key_for(std::string_view interview_type)
{
    if (interview_type == "opioides") {
        return "pomi";
    }
    if (interview_type == "angine") {
        return "mcisaac";
    }
    return std::nullopt;
}

ordered_json interview_scores(std::string_view interview_type, const ordered_json& info)
{
    const ordered_json& scores = core::member_or_null(info, "scores");
    if (scores.is_object() && !scores.empty()) {
        return scores;
    }
    const ordered_json& score = core::member_or_null(info, "score");
    ordered_json result = ordered_json::object();
    if (const auto scale = score_key_for(interview_type); scale && score.is_number_integer()) {
        result[*scale] = score;
    }
    return result;
}

ordered_json accompaniment_record_body(const std::string& num_pharma, const std::string& patient_ref,
                                       const ordered_json& info, const std::string& nom, const std::string& prenom,
                                       const std::vector<identity::FingerprintAlias>& aliases,
                                       const std::string& canonical_ref)
{
    ordered_json body;
    body["num_pharma"] = num_pharma;
    body["patient_ref"] = patient_ref;
    body["source"] = HDS_SOURCE_WP;
    body["interview_key"] = member_or(info, "interview_key", core::member_or_null(info, "interview"));
    body["step"] = core::member_or_null(info, "step");
    body["themes"] = member_or(info, "themes", ordered_json::array());
    body["gaps"] = member_or(info, "gaps", ordered_json::array());
    body["scores"] = member_or(info, "scores", ordered_json::object());
    body["billed"] = core::truthy(core::member_or_null(info, "billed"));
    body["billing_family"] = member_or(info, "billing_family", "");
    body["complements"] = member_or(info, "complements", ordered_json::object());
    body["answers"] = member_or(info, "answers", ordered_json::object());
    body["patient_name"] = nom;
    body["patient_firstname"] = prenom;
    body["ref_aliases"] = aliases;
    body["canonical_ref"] = canonical_ref;
    return body;
}

ordered_json interview_journal_body(const std::string& num_pharma, const InterviewJournalEntry& entry)
{
    const bool with_file = !entry.patient_ref.empty();
    ordered_json body;
    body["num_pharma"] = num_pharma;
    body["patient_ref"] = entry.patient_ref;
    body["source"] = HDS_SOURCE_WP;
    body["interview_type"] = entry.interview_type;
    body["step"] = entry.step;
    body["billed"] = entry.billed;
    body["score"] = entry.score && core::truthy(*entry.score) ? *entry.score : ordered_json::object();
    body["answers"] = entry.answers && core::truthy(*entry.answers) ? *entry.answers : ordered_json::object();
    body["ref_aliases"] = entry.aliases ? ordered_json(*entry.aliases) : ordered_json(nullptr);
    body["patient_name"] = with_file ? entry.nom : std::string();
    body["patient_firstname"] = with_file ? entry.prenom : std::string();
    return body;
}

HdsInterviewRecords::HdsInterviewRecords(
    std::shared_ptr<HdsClient> client, std::shared_ptr<const ResolutionMemory> resolutions)
    : client_(std::move(client))
    , resolutions_(std::move(resolutions))
{
}

void HdsInterviewRecords::record_accompaniment_async(const std::string& patient_ref, const ordered_json& info,
                                                     const std::string& nom, const std::string& prenom) const
{
    try {
        const std::string api_key = client_->api_key();
        if (api_key.empty() || patient_ref.empty()) {
            return;
        }
        const std::string num_pharma = client_->station().num_pharma;
        const std::string nir = core::py_text_if_truthy(core::member_or_null(info, "complements"), "num_secu");
        const auto aliases = hds_accomp_aliases(num_pharma, core::py_text_if_truthy(info, "patient_nom"),
            core::py_text_if_truthy(info, "patient_prenom"), core::py_text_if_truthy(info, "patient_naissance"), nir);
        const std::string canonical = resolutions_ ? resolutions_->canonical_ref(patient_ref) : std::string();
        ordered_json body = accompaniment_record_body(num_pharma, patient_ref, info, nom, prenom, aliases, canonical);
        const std::string done_line = "[HDS] Accompagnement " + core::py_value_text(body["interview_key"])
            + " entretien " + core::py_value_text(body["step"]) + " enregistré";
        client_->run([client = client_, url = client_->url(HDS_ACCOMP_RECORD_PATH), body = std::move(body), api_key,
                      done_line] {
            if (client->post(url, body, api_key, HDS_LABEL_ACCOMP_RECORD)) {
                hds_log()->info("{}", done_line);
            }
        });
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] {} non envoyé : {}", HDS_LABEL_ACCOMP_RECORD, core::capped_for_log(error.what()));
    }
}

void HdsInterviewRecords::log_interview_async(const InterviewJournalEntry& entry) const
{
    try {
        const std::string api_key = client_->api_key();
        if (api_key.empty() || entry.interview_type.empty()) {
            return;
        }
        ordered_json body = interview_journal_body(client_->station().num_pharma, entry);
        client_->run([client = client_, url = client_->url(HDS_ACCOMP_LOG_PATH), body = std::move(body), api_key] {
            client->post(url, body, api_key, HDS_LABEL_INTERVIEW_LOG);
        });
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] {} non envoyé : {}", HDS_LABEL_INTERVIEW_LOG, core::capped_for_log(error.what()));
    }
}

} // namespace velmora::counter
