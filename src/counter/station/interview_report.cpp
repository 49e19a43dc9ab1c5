#include "counter/station/interview_report.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "core/threads.h"
#include "core/values.h"
#include "core/text_cap.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/hds/hds_refusals.h"
#include "counter/process/app_log.h"
#include "counter/process/category_presentation.h"
#include "counter/stats/usage_stats.h"

namespace velmora::counter {

namespace interview_report {

// The text of a member when it is truthy, else the empty text.
std::string text_of(const nlohmann::ordered_json& info, const char* key)
{
    return core::py_text_if_truthy(info, key);
}

std::string first_text(const std::string& preferred, const std::optional<std::string>& fallback)
{
    return !preferred.empty() ? preferred : fallback.value_or(std::string());
}

bool is_accompaniment(std::string_view key)
{
    for (const std::string_view accompaniment : ACCOMP_KEYS) {
        if (key == accompaniment) {
            return true;
        }
    }
    return false;
}

void start_stats_send(const InterviewReportServices& services)
{
    if (!services.send_eligibility_stats) {
        return;
    }
    if (services.start_one_shot) {
        services.start_one_shot(INTERVIEW_STATS_THREAD, services.send_eligibility_stats);
    } else {
        core::run_detached(INTERVIEW_STATS_THREAD, services.send_eligibility_stats, {.logger = app_log()});
    }
}

void record_interview(const nlohmann::ordered_json& info, const std::string& category,
                      const InterviewReportServices& services)
{
    const std::string num_pharma = services.num_pharma ? services.num_pharma() : std::string();
    const PatientState st = services.patient_state ? services.patient_state() : PatientState{};
    const CanonicalIdentity canonical = identite_canonique(
        {.label = st.label.value_or(""), .nom = st.nom.value_or(""), .prenom = st.prenom.value_or("")});
    const std::string dob = st.dob.value_or("");

    std::string ref = text_of(info, "patient_ref");
    if (ref.empty()) {
        ref = hds_accomp_patient_ref(num_pharma, canonical.nom, canonical.prenom, dob).value_or("");
    }
    if (ref.empty()) {
        app_log()->warn("[HDS] entretien sans empreinte patient — date de naissance absente ou illisible "
                        "(formulaire : {}, LGO : {})",
                        core::py_bool(core::truthy(core::member_or_null(info, "patient_naissance"))),
                        core::py_bool(!dob.empty()));
    }
    const std::string nom = first_text(text_of(info, "patient_nom"), st.nom);
    const std::string prenom = first_text(text_of(info, "patient_prenom"), st.prenom);
    std::string ikey = text_of(info, "interview_key");
    if (ikey.empty()) {
        ikey = text_of(info, "interview");
    }

    if (!ref.empty() && is_accompaniment(ikey)) {
        if (services.record_accompaniment) {
            services.record_accompaniment(ref, info, nom, prenom);
        }
    } else {
        const std::optional<std::string> itype
            = is_accompaniment(ikey) ? std::optional<std::string>(ikey) : interview_type_by_category(category);
        if (itype && services.log_interview) {
            InterviewJournalEntry entry{
                .patient_ref = ref,
                .interview_type = *itype,
                .nom = nom,
                .prenom = prenom,
                .step = core::member_or_null(info, "step"),
                .billed = core::truthy(core::member_or_null(info, "billed")),
                .score = std::nullopt,
                .answers = std::nullopt,
                .aliases = hds_accomp_aliases(num_pharma, text_of(info, "patient_nom"), text_of(info, "patient_prenom"),
                                              text_of(info, "patient_naissance")),
            };
            if (nlohmann::ordered_json scores = interview_scores(*itype, info); !scores.empty()) {
                entry.score = std::move(scores);
            }
            if (const auto answers = info.find("answers"); answers != info.end() && !answers->is_null()) {
                entry.answers = *answers;
            }
            services.log_interview(entry);
        }
    }

    const nlohmann::json ti = st.ti.value_or(nlohmann::json());
    const bool patient_read = (st.nom && !st.nom->empty()) || (st.label && !st.label->empty());
    apply_entretien_block(info, hds_patient_ref(num_pharma, ti), patient_read, services);
}

} // namespace interview_report

std::optional<std::string> interview_type_by_category(std::string_view category)
{
    static constexpr std::pair<std::string_view, std::string_view> TABLE[] = {
        {"OPIOID_INTERVIEW_DONE", "opioides"},
        {"PREGNANCY_INTERVIEW_DONE", "femme_enceinte"},
        {"ANGINA_MCISAAC_DONE", "angine"},
        {"BILAN_PREVENTION_OPENED", "bilan_prevention"},
        {"KIT_COLORECTAL_REMIS", "depistage_colorectal"},
        {"KIT_COLORECTAL_NON_ELIGIBLE", "depistage_colorectal"},
        {"UTI_TROD_DONE", "cystite"},
    };
    for (const auto& [known, type] : TABLE) {
        if (category == known) {
            return std::string(type);
        }
    }
    return std::nullopt;
}

InterviewReportServices interview_report_services(std::shared_ptr<UsageStats> stats,
                                                  std::shared_ptr<const PatientStateHolder> patient,
                                                  std::shared_ptr<const HdsInterviewRecords> records,
                                                  std::shared_ptr<const HdsRefusals> refusals,
                                                  std::function<std::string()> num_pharma)
{
    return {
        .num_pharma = std::move(num_pharma),
        .increment_stat = [stats](const nlohmann::json& items, std::string_view print_state) {
            stats->increment_stat(items, print_state);
        },
        .send_eligibility_stats = [stats] { stats->send_eligibility_stats(); },
        .start_one_shot = {},
        .patient_state = [patient] { return patient->get_patient_state(); },
        .record_accompaniment = [records](const std::string& ref, const nlohmann::ordered_json& info,
                                          const std::string& nom, const std::string& prenom) {
            if (records) {
                records->record_accompaniment_async(ref, info, nom, prenom);
            }
        },
        .log_interview = [records](const InterviewJournalEntry& entry) {
            if (records) {
                records->log_interview_async(entry);
            }
        },
        .record_refusal = [refusals](const std::optional<std::string>& foyer_ref, const std::string& key,
                                     const nlohmann::json& block_days, bool refused, const std::string& source) {
            if (refusals) {
                refusals->record_async(foyer_ref, key, block_days, refused, source);
            }
        },
    };
}

void report_entretien_done(const nlohmann::ordered_json& info, const InterviewReportServices& services)
{
    std::string category = interview_report::text_of(info, "category");
    if (category.empty()) {
        category = INTERVIEW_CATEGORY_DEFAULT;
    }
    std::string label = interview_report::text_of(info, "label");
    if (label.empty()) {
        label = INTERVIEW_LABEL_DEFAULT;
    }
    std::string print_state = interview_report::text_of(info, "print_state");
    if (print_state.empty()) {
        print_state = STAT_STATE_NOTIFIED;
    }
    if (services.increment_stat) {
        services.increment_stat(nlohmann::json::array({{{"category", category}, {"label", label}}}), print_state);
    }
    app_log()->info("[ENTRETIEN] {} — remontée stats (score={})", label,
                    core::capped_for_log(core::py_value_text(core::member_or_null(info, "score"))));
    interview_report::start_stats_send(services);

    if (core::truthy(core::member_or_null(info, "stat_only"))) {
        return;
    }
    try {
        interview_report::record_interview(info, category, services);
    } catch (const std::exception& error) {
        app_log()->warn("[HDS] remontée entretien échouée : {}", core::capped_for_log(error.what()));
    } catch (...) {
        app_log()->warn("[HDS] remontée entretien échouée : {}", "unknown error");
    }
}

void apply_entretien_block(const nlohmann::ordered_json& info, const std::optional<std::string>& foyer_ref,
                           bool patient_read, const InterviewReportServices& services)
{
    const nlohmann::ordered_json& block = core::member_or_null(info, "block");
    const nlohmann::ordered_json& key = core::member_or_null(block, "key");
    const nlohmann::ordered_json& days = core::member_or_null(block, "days");
    if (!core::truthy(key) || !core::truthy(days)) {
        return;
    }
    const std::string key_text = core::capped_for_log(core::py_value_text(key));
    if (!foyer_ref || foyer_ref->empty()) {
        if (patient_read) {
            app_log()->warn("[HDS] {} : notification non bloquée — patient au comptoir sans numéro de foyer",
                            key_text);
        } else {
            app_log()->warn("[HDS] {} : notification non bloquée — aucun dossier patient ouvert", key_text);
        }
        return;
    }
    const std::optional<long long> whole_days = core::to_int(days);
    if (!whole_days) {
        throw std::invalid_argument("block days are not a whole number");
    }
    if (services.record_refusal) {
        services.record_refusal(foyer_ref, key_text, nlohmann::json(*whole_days), true, REFUSAL_SOURCE_WP);
    }
}

} // namespace velmora::counter
