#include "counter/basket/scan_promotions.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

using nlohmann::json;

namespace {

json items_json(const EligibilityItems& items)
{
    return json(items);
}

bool has_strips_category(const json& item)
{
    if (!item.is_object()) {
        return false;
    }
    const auto found = item.find("category");
    return found != item.end() && found->is_string()
        && found->get_ref<const std::string&>().starts_with(STRIPS_CATEGORY_PREFIX);
}

} // namespace

json strips_card(json item, const std::string& rationale)
{
    item["rationale"] = rationale;
    item.erase("strips_counter");
    item.erase("pending_scan_trigger");
    return item;
}

EligibilityItems strips_fusion(const json& card, const EligibilityItems& base)
{
    EligibilityItems fusion{card};
    std::copy_if(base.begin(), base.end(), std::back_inserter(fusion),
                 [](const json& item) { return !has_strips_category(item); });
    return fusion;
}

ScanPromotions::ScanPromotions(ScanPromotionsDeps deps)
    : deps_(std::move(deps))
    , log_(deps_.log ? deps_.log : core::logger(APP_LOGGER_NAME))
{
}

void ScanPromotions::maybe_promote_opioid(const std::string& cip)
{
    if (!deps_.opioids.is_opioid_cip(cip)) {
        return;
    }
    // The recall takes its own lock: read before the record's section, never inside it.
    const EligibilityItems recalled_pending = deps_.recall.recall_pending_opioid();
    const EligibilityItems recalled = deps_.recall.recall_eligibilities();

    EligibilityItems pending;
    EligibilityItems merged;
    bool promoted = false;
    deps_.patient_state.modify([&](PatientState& state) {
        pending = !state.pending_opioid.empty() ? state.pending_opioid : recalled_pending;
        if (pending.empty() || state.opioid_promoted) {
            return;
        }
        const EligibilityItems& confirmed = !state.eligibilities.empty() ? state.eligibilities : recalled;
        merged = merge_opioid_first(confirmed, pending);
        state.eligibilities = merged;
        state.pending_opioid.clear();
        state.opioid_promoted = true;
        state.status = PATIENT_STATUS_FOUND;
        promoted = true;
    });
    if (!promoted) {
        return;
    }

    log_->info("[OPIOID] 2ᵉ délivrance détectée au panier (cip={}) — promotion entretien", cip);
    deps_.usage_stats.increment_stat(items_json(pending), STAT_STATE_NOTIFIED);
    const std::optional<json> ti = deps_.patient_state.get_patient_state().ti;
    deps_.recall.note_opioid_promotion(merged);
    _emit_promotion(merged, patient_ref_of(ti));
}

void ScanPromotions::maybe_trigger_strips(const std::string& cip, long long qty)
{
    // One hold of the armed record's lock checks age and state, takes the verdict and marks the record fired.
    const std::optional<StripsFiring> firing =
        deps_.test_strips.fire_for_scan(json(cip), json(qty), ELIGIBILITIES_RECALL_TTL_S);
    if (!firing) {
        return;
    }
    const StripsVerdict& verdict = firing->verdict;
    const json card = strips_card(firing->item, verdict.rationale);

    log_->info("[STRIPS] boîte scannée au-dessus du plafond ({} unités, total {}/{})", verdict.scanned_units,
               verdict.total, core::capped_for_log(core::py_value_text(verdict.cap)));
    deps_.usage_stats.increment_stat(json::array({card}), STAT_STATE_NOTIFIED);

    const StateView view = read_state();
    const EligibilityItems base =
        !view.eligibilities.empty() ? view.eligibilities : deps_.recall.recall_eligibilities();
    const EligibilityItems fusion = strips_fusion(card, base);

    write_found(fusion);
    deps_.recall.note_eligibilities_merge(fusion);
    _emit_promotion(fusion, view.patient_ref);
}

void ScanPromotions::maybe_trigger_moovcare(const std::string& cip)
{
    if (deps_.moovcare.settings().empty()) {
        return;
    }
    const std::optional<json> card = deps_.moovcare.scan().scanner(deps_.moovcare.codes().contient(cip));
    if (!card) {
        return;
    }

    const StateView view = read_state();
    const EligibilityItems base =
        !view.eligibilities.empty() ? view.eligibilities : deps_.recall.recall_eligibilities();
    // The patient already has the QR: the card just delivered is dropped.
    if (std::any_of(base.begin(), base.end(), [this](const json& e) { return deps_.moovcare.est_moovcare(e); })) {
        return;
    }
    EligibilityItems fusion{*card};
    fusion.insert(fusion.end(), base.begin(), base.end());

    log_->info("[MOOVCARE] anticancéreux au panier (cip={}) — carte QR", cip);
    deps_.usage_stats.increment_stat(json::array({*card}), STAT_STATE_NOTIFIED);

    write_found(fusion);
    deps_.recall.note_eligibilities_merge(fusion);
    _emit_promotion(fusion, view.patient_ref);
}

void ScanPromotions::_emit_promotion(const EligibilityItems& items, const std::optional<std::string>& patient_ref)
{
    const std::optional<VisitKey> key = basket_passage_key(deps_.visit_marks, deps_.patient_state, deps_.recall);
    EligibilityItems shown = deps_.visit_marks.passage_not_proposed(key, items);
    if (shown.size() > ELIG_DISPLAY_MAX) {
        shown.resize(ELIG_DISPLAY_MAX);
    }
    if (shown.empty()) {
        return;
    }
    deps_.visit_marks.passage_mark(key, shown, PASSAGE_KIND_NOTIFIED);
    deps_.visit_marks.push_bubble_passage(key, shown);
    deps_.hub.show_eligibility_notif(items_json(shown), patient_ref ? json(*patient_ref) : json(nullptr));
}

ScanPromotions::StateView ScanPromotions::read_state() const
{
    PatientState state = deps_.patient_state.get_patient_state();
    return StateView{.eligibilities = std::move(state.eligibilities), .patient_ref = patient_ref_of(state.ti)};
}

void ScanPromotions::write_found(const EligibilityItems& merged)
{
    deps_.patient_state.set_patient_state(
        PatientStateUpdate{.status = std::string(PATIENT_STATUS_FOUND), .eligibilities = merged});
}

std::optional<std::string> ScanPromotions::patient_ref_of(const std::optional<json>& ti) const
{
    return hds_patient_ref(deps_.num_pharma, ti ? *ti : json(nullptr));
}

} // namespace velmora::counter
