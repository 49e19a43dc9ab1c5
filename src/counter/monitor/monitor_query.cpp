#include "counter/monitor/monitor_query.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/exception_barrier.h"
#include "core/threads.h"
#include "core/values.h"
#include "core/text_cap.h"
#include "counter/hds/hds_refusals.h"
#include "counter/model/checkup_gate.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace monitor_query_detail {

const char* const STAT_STATE_NOTIFIED = "notified";
const char* const STAT_STATE_SUPPRESSED_BILLED = "suppressed_billed";

Items list_member(const nlohmann::json& reply, const char* key)
{
    const nlohmann::json& value = core::member_or_null(reply, key);
    if (!value.is_array()) {
        return {};
    }
    return Items(value.begin(), value.end());
}

std::optional<std::string> text_member(const nlohmann::json& reply, const char* key)
{
    const nlohmann::json& value = core::member_or_null(reply, key);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return std::nullopt;
}

// A non-empty text member, else nothing.
std::optional<std::string> filled_text_member(const nlohmann::json& reply, const char* key)
{
    auto text = text_member(reply, key);
    if (text && text->empty()) {
        text.reset();
    }
    return text;
}

std::vector<std::string> keys_of(const Items& items)
{
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const auto& item : items) {
        keys.push_back(refusal_key(item));
    }
    return keys;
}

Items without_blocked(const Items& items, const std::set<std::string>& blocked)
{
    Items kept;
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept),
                 [&blocked](const nlohmann::json& item) { return !blocked.contains(refusal_key(item)); });
    return kept;
}

void append(Items& to, const Items& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// "TI:" and the household number, or nothing when it is missing or empty.
std::optional<std::string> holder_member_id(const nlohmann::json& ti)
{
    const std::string text = core::py_text_if_truthy(ti);
    if (text.empty()) {
        return std::nullopt;
    }
    return "TI:" + text;
}

std::set<std::string> check_refusals(const MonitorServices& services, const std::string& patient_ref,
                                     const std::vector<std::string>& keys)
{
    try {
        return services.hds_check_refusals(patient_ref, keys);
    } catch (...) {
        app_log()->debug("[HDS] vérification des refus impossible : {}",
                         core::capped_for_log(core::exception_text(std::current_exception())));
        return {};
    }
}

Items cycle(const MonitorServices& services, const Items& items, const std::optional<std::string>& ref,
            const FingerprintAliases& aliases)
{
    return services.apply_accompaniment_cycle ? services.apply_accompaniment_cycle(items, ref, aliases) : items;
}

nlohmann::json json_list(const Items& items)
{
    return nlohmann::json(items);
}

nlohmann::json json_ref(const std::optional<std::string>& ref)
{
    return ref ? nlohmann::json(*ref) : nlohmann::json(nullptr);
}

PatientStateUpdate empty_answer_state(const MonitorIdentity& identity)
{
    PatientStateUpdate update = patient_reset_update();
    update.nom = identity.nom;
    update.prenom = identity.prenom;
    update.age = identity.age;
    return update;
}

} // namespace monitor_query_detail

std::string status_counter(const std::optional<std::string>& status)
{
    if (status == "ok") {
        return "dossier_trouve";
    }
    if (status == "not_found") {
        return "dossier_introuvable";
    }
    if (status == "ambiguous") {
        return "dossier_ambigu";
    }
    return "dossier_sans_reponse";
}

std::vector<std::string> refusal_check_keys(const std::vector<std::string>& eligibility_keys,
                                            const std::vector<std::string>& qr_card_keys,
                                            const std::optional<std::string>& basket_card_key,
                                            const std::vector<std::string>& pending_opioid_keys, bool followup_due)
{
    std::vector<std::string> keys = eligibility_keys;
    keys.insert(keys.end(), qr_card_keys.begin(), qr_card_keys.end());
    if (basket_card_key) {
        keys.push_back(*basket_card_key);
    }
    keys.insert(keys.end(), pending_opioid_keys.begin(), pending_opioid_keys.end());
    if (followup_due) {
        keys.emplace_back(BILAN_FOLLOWUP_REFUSAL_KEY);
    }
    return keys;
}

std::vector<std::string> dropped_keys(const std::vector<std::string>& check_keys, const std::set<std::string>& blocked)
{
    std::vector<std::string> dropped;
    std::copy_if(check_keys.begin(), check_keys.end(), std::back_inserter(dropped),
                 [&blocked](const std::string& key) { return blocked.contains(key); });
    return dropped;
}

PatientQuery patient_query_of(const MonitorIdentity& identity)
{
    PatientQuery query{.nom = identity.nom.value_or(""), .prenom = identity.prenom.value_or(""), .age = identity.age};
    if (identity.dob) {
        query.dob = QDate(static_cast<int>(identity.dob->year()), static_cast<int>(static_cast<unsigned>(identity.dob->month())),
                          static_cast<int>(static_cast<unsigned>(identity.dob->day())));
    }
    return query;
}

std::optional<std::string> accompaniment_birth(const std::optional<std::string>& patient_birth,
                                               const std::optional<std::string>& dob_iso)
{
    if (patient_birth && !patient_birth->empty()) {
        return patient_birth;
    }
    return dob_iso;
}

void query_and_show(const MonitorServices& services, MonitorModel& model, MonitorMemory& memory,
                    const MonitorIdentity& identity, double now, const core::Event& stop)
{
    namespace d = monitor_query_detail;
    const auto log = app_log();
    const std::string& nom = identity.nom.value();
    const std::string& prenom = identity.prenom.value();
    const std::optional<std::string> dob_iso =
        identity.dob ? std::optional<std::string>(iso_date_text(*identity.dob)) : std::nullopt;
    const auto mesure = [&services](const std::string& name) {
        if (services.mesure) {
            services.mesure(name);
        }
    };

    // Query.
    log->info("[PATIENT] New patient detected — querying eligibilities");
    const std::optional<nlohmann::json> result =
        services.call_eligibilities_by_name ? services.call_eligibilities_by_name(identity, stop) : std::nullopt;
    if (!result && stop.is_set()) {
        // The program quits: no answer was awaited to the end.
        return;
    }
    if (!result) {
        mesure("dossier_sans_reponse");
        return;
    }
    const nlohmann::json& reply = *result;
    const std::optional<std::string> status = d::text_member(reply, "status");
    mesure(status_counter(status));
    if (status == "ambiguous" || status == "not_found") {
        if (status == "ambiguous") {
            log->info("[PATIENT] Ambiguous match — skipping to avoid false positive");
            memory.retry_ambiguous_with_dob = !identity.dob.has_value();
        }
        model.patient_state.set_patient_state(d::empty_answer_state(identity));
        model.recall.note_eligibilities(nom, prenom, {});
        return;
    }
    if (status != "ok") {
        return;
    }

    // Station switch and MoovCare split.
    Items eligibilities = d::list_member(reply, "eligibilities");
    Items pending_opioid = d::list_member(reply, "pending_opioid");
    const bool elig_poste = !services.module_poste || services.module_poste("eligibilites");
    Items mc_brutes;
    if (services.separer_qr_seul) {
        std::tie(eligibilities, mc_brutes) = services.separer_qr_seul(eligibilities, elig_poste);
    }
    Items history = mc_brutes;
    d::append(history, eligibilities);
    const bool historique_mc = services.historique_anticancer && services.historique_anticancer(history);
    if (!elig_poste) {
        eligibilities.clear();
        pending_opioid.clear();
    }
    const nlohmann::json& ti = core::member_or_null(reply, "ti");

    // Age and prevention check-up.
    const std::optional<long long> effective_age = patient_age_for_bilan(identity.age, reply);
    const nlohmann::json& server_age = core::member_or_null(reply, "patient_age");
    if (server_age.is_number_integer()) {
        const long long age = server_age.get<long long>();
        model.checkup.note_patient_age(age, AgeSource::Server);
        if (identity.age && *identity.age != age) {
            log->info("[PATIENT] Âge serveur {} prioritaire sur OCR {} (bilan prévention)", age, *identity.age);
        }
    }
    const nlohmann::json& bilan_member = core::member_or_null(reply, "bilan_prevention");
    const nlohmann::json bilan_info = bilan_member.is_object() ? bilan_member : nlohmann::json::object();
    const bool bilan_already_billed = core::truthy(core::member_or_null(bilan_info, "already_billed"));
    model.checkup.note_bilan_already_billed(bilan_already_billed,
                                            core::member_or_null(bilan_info, "days_since_last_billed"));
    const std::string bilan_url = services.bilan_prevention_url ? services.bilan_prevention_url() : std::string{};
    if (bilan_already_billed) {
        const nlohmann::json& source = core::member_or_null(bilan_info, "source");
        const nlohmann::json& shown_source = core::truthy(source) ? source : core::member_or_null(bilan_info, "code_acte");
        log->info("[PATIENT] Bilan prévention supprimé : déjà fait (source {}, dernier : {})",
                  core::capped_for_log(core::py_value_text(shown_source)),
                  core::capped_for_log(core::py_value_text(core::member_or_null(bilan_info, "last_billed_at"))));
        if (!bilan_url.empty() && model.checkup.bilan_prevention_eligible_age(true) && services.increment_stat) {
            const Items stat_item = {
                {{"category", BILAN_PREVENTION_STAT_CATEGORY}, {"label", BILAN_PREVENTION_STAT_LABEL}}};
            services.increment_stat(stat_item, d::STAT_STATE_SUPPRESSED_BILLED);
        }
    }

    // Test strips and check-up item.
    if (services.note_pending_strips) {
        services.note_pending_strips(nom, prenom, elig_poste ? d::list_member(reply, "pending_strips") : Items{});
    }
    if (services.filtrer_constat_bandelettes) {
        eligibilities = services.filtrer_constat_bandelettes(eligibilities, nom, prenom);
    }
    Items all_eligibilities = eligibilities;
    if (const auto bilan_elig = model.checkup.bilan_prevention_eligibility(bilan_url)) {
        all_eligibilities.push_back(*bilan_elig);
    }

    // Household reference, follow-up and basket card.
    const std::optional<std::string> patient_ref =
        (services.hds_patient_ref && !ti.is_null()) ? services.hds_patient_ref(ti) : std::nullopt;
    bool followup_due = patient_ref && model.checkup.bilan_followup_due();
    std::optional<nlohmann::json> carte_scan;
    if (services.moovcare_active && services.moovcare_active() && services.moovcare_carte_scan) {
        carte_scan = services.moovcare_carte_scan(d::holder_member_id(ti));
    }

    // Patient refusals.
    std::set<std::string> blocked;
    const auto qr_cards = [&services](const Items& items) {
        return services.cartes_qr_seul ? services.cartes_qr_seul(items) : Items{};
    };
    if (patient_ref && services.hds_check_refusals
        && (!all_eligibilities.empty() || !pending_opioid.empty() || followup_due || !mc_brutes.empty()
            || carte_scan)) {
        const std::vector<std::string> check_keys = refusal_check_keys(
            d::keys_of(all_eligibilities), d::keys_of(qr_cards(mc_brutes)),
            carte_scan ? std::optional<std::string>(refusal_key(*carte_scan)) : std::nullopt,
            d::keys_of(pending_opioid), followup_due);
        blocked = d::check_refusals(services, *patient_ref, check_keys);
        if (followup_due && blocked.contains(BILAN_FOLLOWUP_REFUSAL_KEY)) {
            followup_due = false;
            log->info("[BILAN] Question « résultats récupérés » non reposée — déjà répondu Oui");
        }
        if (!blocked.empty()) {
            const std::vector<std::string> dropped = dropped_keys(check_keys, blocked);
            all_eligibilities = d::without_blocked(all_eligibilities, blocked);
            pending_opioid = d::without_blocked(pending_opioid, blocked);
            log->info("[HDS] Éligibilité(s) masquée(s) — refus patient actif : {}",
                      core::capped_for_log(core::py_list_text(dropped)));
        }
    }

    // Accompaniment cycles and interviews recorded in RarAzuvuv.
    const std::size_t before = all_eligibilities.size();
    const std::optional<std::string> patient_label = d::text_member(reply, "patient_label");
    const auto [nom_c, prenom_c] = services.identite_canonique ? services.identite_canonique(patient_label, nom, prenom)
                                                               : std::pair<std::string, std::string>{nom, prenom};
    const std::optional<std::string> patient_birth = d::filled_text_member(reply, "patient_birth");
    const std::optional<std::string> naissance_c = accompaniment_birth(patient_birth, dob_iso);
    const std::optional<std::string> accomp_ref =
        services.hds_accomp_patient_ref ? services.hds_accomp_patient_ref(nom_c, prenom_c, naissance_c) : std::nullopt;
    const FingerprintAliases accomp_alias =
        services.hds_accomp_aliases ? services.hds_accomp_aliases(nom_c, prenom_c, naissance_c) : FingerprintAliases{};
    if (services.renouv_ref_lue) {
        services.renouv_ref_lue(accomp_ref);
    }
    const nlohmann::json& entretiens = core::member_or_null(reply, "entretiens");
    const nlohmann::json lgo_seances = entretiens.is_object() ? entretiens : nlohmann::json::object();
    if (services.set_lgo_seances) {
        services.set_lgo_seances(accomp_ref, lgo_seances);
    }
    if (core::member_or_null(lgo_seances, "opioides") == true && !pending_opioid.empty()) {
        log->info("[HDS] Entretien opioïde déjà réalisé (LGO) — pending opioïde écarté");
        pending_opioid.clear();
    }
    all_eligibilities = d::cycle(services, all_eligibilities, accomp_ref, accomp_alias);
    if (all_eligibilities.size() != before) {
        log->info("[HDS] Accompagnement : {} éligibilité(s) écartée(s) par l'état du cycle",
                  static_cast<long long>(before) - static_cast<long long>(all_eligibilities.size()));
    }

    // MoovCare QR card.
    if (!mc_brutes.empty()) {
        const Items cartes = d::without_blocked(qr_cards(d::cycle(services, mc_brutes, accomp_ref, accomp_alias)),
                                                blocked);
        d::append(all_eligibilities, cartes);
        log->info("[MOOVCARE] {}",
                  cartes.empty() ? "QR écarté (cycle, acte récent ou refus)" : "carte QR seule (entretien non proposé)");
    }
    if (carte_scan && (historique_mc || blocked.contains(refusal_key(*carte_scan)))) {
        carte_scan.reset();
    }
    if (services.moovcare_armer) {
        if (const auto deja_au_panier = services.moovcare_armer(carte_scan)) {
            all_eligibilities.push_back(*deja_au_panier);
            log->info("[MOOVCARE] anticancéreux déjà au panier — carte QR");
        }
    }

    // Storing the result.
    const std::optional<std::string> stored_dob = patient_birth ? patient_birth : dob_iso;
    model.patient_state.set_patient_state({
        .status = std::string(all_eligibilities.empty() ? PATIENT_STATUS_IDLE : PATIENT_STATUS_FOUND),
        .nom = identity.nom,
        .prenom = identity.prenom,
        .age = effective_age,
        .ti = ti.is_null() ? std::optional<nlohmann::json>{} : std::optional<nlohmann::json>(ti),
        .dob = stored_dob,
        .label = patient_label,
        .eligibilities = all_eligibilities,
        .pending_opioid = pending_opioid,
        .opioid_promoted = false,
    });
    model.recall.note_eligibilities(nom, prenom, all_eligibilities, pending_opioid);
    if (services.trevalix_identity) {
        services.trevalix_identity(nom, prenom, patient_label, dob_iso);
    }
    if (services.bon_grippe_identite_lue) {
        services.bon_grippe_identite_lue(nom, prenom, stored_dob, patient_label);
    }

    // Follow-up question.
    if (followup_due && take_followup_slot(memory.followup_cooldown, {nom, prenom}, now)
        && services.show_bilan_followup) {
        services.show_bilan_followup(format_billed_date(core::member_or_null(bilan_info, "last_billed_at")),
                                     *patient_ref);
    }

    // Eligibility bubble.
    if (all_eligibilities.empty()) {
        return;
    }
    const std::optional<VisitKey> cle = model.visits.passage_key(nom, prenom);
    const BubblePlan plan = plan_bubble(model.visits, cle, all_eligibilities);
    if (!plan.raise()) {
        return;
    }
    model.visits.passage_mark(cle, plan.a_montrer, PASSAGE_KIND_NOTIFIED);
    log->info("[PATIENT] {} {} — emitting notification", plan.a_montrer.size(),
              plan.a_montrer.size() == 1 ? "eligibility" : "eligibilities");
    if (services.increment_stat) {
        services.increment_stat(plan.nouvelles, d::STAT_STATE_NOTIFIED);
    }
    model.visits.push_bubble_passage(cle, plan.a_montrer);
    if (services.hub) {
        services.hub->show_eligibility_notif(d::json_list(plan.a_montrer), d::json_ref(patient_ref));
    }
}

} // namespace velmora::counter
