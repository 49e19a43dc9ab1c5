#include "counter/model/eligibility_recall.h"

#include <utility>

#include "core/log.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace {

bool named(const std::optional<std::string>& text)
{
    return text.has_value() && !text->empty();
}

EligibilityItems first_items(const EligibilityItems& items, std::size_t count)
{
    const auto end = items.size() > count ? items.begin() + static_cast<std::ptrdiff_t>(count) : items.end();
    return EligibilityItems(items.begin(), end);
}

} // namespace

bool recall_is_fresh(double ts, double now)
{
    return core::elapsed_seconds(ts, now) <= ELIGIBILITIES_RECALL_TTL_S;
}

LastEligibilities::LastEligibilities(const core::Clock& clock)
    : clock_(clock)
{
}

void LastEligibilities::note_eligibilities(const std::optional<std::string>& nom,
                                           const std::optional<std::string>& prenom, EligibilityItems eligibilities,
                                           EligibilityItems pending_opioid)
{
    if (!named(nom) || !named(prenom)) {
        return;
    }
    auto entry = std::make_shared<const EligibilityRecall>(EligibilityRecall{
        .nom = *nom,
        .prenom = *prenom,
        .eligibilities = std::move(eligibilities),
        .pending = std::move(pending_opioid),
        .ts = clock_.monotonic(),
    });
    const std::lock_guard lock(last_eligibilities_lock_);
    last_eligibilities_ = std::move(entry);
}

void LastEligibilities::touch_eligibilities(const std::string& nom, const std::string& prenom)
{
    const double now = clock_.monotonic();
    const std::lock_guard lock(last_eligibilities_lock_);
    if (!last_eligibilities_ || last_eligibilities_->nom != nom || last_eligibilities_->prenom != prenom) {
        return;
    }
    auto touched = *last_eligibilities_;
    touched.ts = now;
    last_eligibilities_ = std::make_shared<const EligibilityRecall>(std::move(touched));
}

void LastEligibilities::reset_eligibilities()
{
    const std::lock_guard lock(last_eligibilities_lock_);
    last_eligibilities_.reset();
}

EligibilityItems LastEligibilities::recall_eligibilities() const
{
    const auto entry = fresh_entry();
    return entry ? entry->eligibilities : EligibilityItems{};
}

EligibilityItems LastEligibilities::recall_pending_opioid() const
{
    const auto entry = fresh_entry();
    return entry ? entry->pending : EligibilityItems{};
}

void LastEligibilities::note_opioid_promotion(const EligibilityItems& merged)
{
    replace_after_promotion(merged, true);
}

void LastEligibilities::note_eligibilities_merge(const EligibilityItems& merged)
{
    replace_after_promotion(merged, false);
}

void LastEligibilities::replace_after_promotion(const EligibilityItems& merged, bool clear_pending)
{
    const double now = clock_.monotonic();
    const std::lock_guard lock(last_eligibilities_lock_);
    if (!last_eligibilities_) {
        return;
    }
    auto promoted = *last_eligibilities_;
    promoted.eligibilities = merged;
    if (clear_pending) {
        promoted.pending.clear();
    }
    promoted.ts = now;
    last_eligibilities_ = std::make_shared<const EligibilityRecall>(std::move(promoted));
}

std::shared_ptr<const EligibilityRecall> LastEligibilities::current() const
{
    const std::lock_guard lock(last_eligibilities_lock_);
    return last_eligibilities_;
}

std::optional<EligibilityRecall> LastEligibilities::last_eligibilities() const
{
    const auto entry = current();
    if (!entry) {
        return std::nullopt;
    }
    return *entry;
}

std::optional<EligibilityRecall> LastEligibilities::fresh_entry() const
{
    const auto entry = current();
    if (!entry || !recall_is_fresh(entry->ts, clock_.monotonic())) {
        return std::nullopt;
    }
    return *entry;
}

EligibilityItems eligibilities_for_basket(const PatientStateHolder& patient_state, const LastEligibilities& recall)
{
    const auto live = patient_state.get_patient_state().eligibilities;
    if (!live.empty()) {
        return first_items(live, ELIG_DISPLAY_MAX);
    }
    auto recalled = first_items(recall.recall_eligibilities(), ELIG_DISPLAY_MAX);
    if (!recalled.empty()) {
        core::logger(APP_LOGGER_NAME)
            ->info("[PATIENT] Éligibilités reprises du cache (encart illisible à l'envoi) — {}", recalled.size());
    }
    return recalled;
}

} // namespace velmora::counter
