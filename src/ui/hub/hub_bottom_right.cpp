// The GUI hub's bottom-right corner and the renewal bag card: the eligibility bubble with its print button and
// refusal toggles, the check-up follow-up question, and the bubble's re-show. GUI thread only; printing runs on
// a background thread and the refusal records are sent in the background by the health-data client.

#include "ui/hub/ui_controller.h"

#include <utility>

#include "core/exception_barrier.h"
#include "core/threads.h"
#include "core/values.h"
#include "counter/model/checkup_gate.h"
#include "counter/hds/hds_refusals.h"
#include "counter/stats/usage_stats.h"
#include "counter/ticket/printing_default.h"
#include "counter/model/visit_marks.h"
#include "ui/cards/bilan_followup_card.h"
#include "ui/cards/eligibility_bubble.h"
#include "ui/hub/hub_cards.h"

namespace velmora::ui {
namespace {

using detail::card_open;
using detail::hub_log;

// The one statistics record of the check-up question.
nlohmann::json bilan_followup_stat_items()
{
    return nlohmann::json::array({{{"category", counter::BILAN_FOLLOWUP_STAT_CATEGORY},
                                   {"label", counter::BILAN_FOLLOWUP_STAT_LABEL}}});
}

counter::EligibilityItems items_of(const nlohmann::json& eligibilities)
{
    if (!eligibilities.is_array()) {
        return {};
    }
    return {eligibilities.begin(), eligibilities.end()};
}

} // namespace

bool UiController::_printing_enabled() const
{
    return _services.ticket_printing_enabled ? _services.ticket_printing_enabled()
                                             : counter::TICKET_PRINTING_ENABLED_DEFAULT;
}

bool UiController::_printing_possible() const
{
    return _services.has_win32ui && _printing_enabled();
}

void UiController::_on_eligibility_signal(const nlohmann::json& eligibilities, const nlohmann::json& patient_ref)
{
    core::run_guarded("UiController._on_eligibility_signal", [&] {
        const counter::EligibilityItems items = items_of(eligibilities);
        // The emitting thread queued the visit key just before emitting; a queue out of order gives none, so
        // nothing is marked on another patient.
        std::optional<std::string> passage;
        if (_services.visit_marks != nullptr) {
            passage = _services.visit_marks->pop_bubble_passage(items);
        }
        _show_eligibility_notification(items, patient_ref, passage);
    }, hub_log());
}

void UiController::_show_eligibility_notification(const counter::EligibilityItems& eligibilities,
                                                  const nlohmann::json& patient_ref,
                                                  const std::optional<std::string>& passage)
{
    if (_elig_notif != nullptr) {
        // Replaced, not ended: nothing chained to its end runs.
        QObject::disconnect(_elig_notif, &EligibilityNotificationWidget::closed, nullptr, nullptr);
        _elig_notif->close_bubble();
    }

    _last_elig = eligibilities;
    _last_elig_ref = patient_ref;
    _last_elig_passage = passage;

    counter::VisitMarks* const marks = _services.visit_marks;
    EligibilityBubbleOptions options{.timeout_ms = _display->notif_display_ms()};
    if (detail::patient_ref_text(patient_ref).has_value()) {
        options.on_refuse = [this, marks, patient_ref, passage](const nlohmann::json& e, bool refused) {
            // A refused item counts as proposed for this visit; un-refusing takes that back.
            if (marks != nullptr) {
                if (refused) {
                    marks->passage_mark(passage, {e}, counter::PASSAGE_KIND_PROPOSED);
                } else {
                    marks->passage_unmark(passage, {e}, counter::PASSAGE_KIND_PROPOSED);
                }
            }
            _record_patient_refusal(patient_ref, e, refused);
        };
    }

    auto holder = std::make_shared<QPointer<EligibilityNotificationWidget>>();
    const bool with_print = _printing_possible();
    if (with_print) {
        options.on_print = [this, marks, snapshot = eligibilities, passage, holder] {
            const counter::EligibilityItems to_print = *holder != nullptr ? (*holder)->printable() : snapshot;
            _print_eligibilities(to_print);
            // Every item shown, refused ones included, counts as proposed for the visit.
            if (marks != nullptr) {
                marks->passage_mark(passage, snapshot, counter::PASSAGE_KIND_PROPOSED);
            }
        };
    }

    // A top-level card: it deletes itself once closed.
    auto* bubble = new EligibilityNotificationWidget(*_display, eligibilities, std::move(options));
    _elig_notif = bubble;
    *holder = bubble;
    bubble->show_bottom_right();

    // An open amber substitution card goes just above the new bubble.
    if (auto* amber = qobject_cast<EligibilityNotificationWidget*>(_subst_notif.data()); card_open(amber)) {
        amber->move_above(*bubble);
    }
    hub_log()->info("[UI] Eligibility notification shown ({} {}, print={})", eligibilities.size(),
                    eligibilities.size() == 1 ? "item" : "items", core::py_bool(with_print));
    if (auto* question = bilan_followup(); card_open(question)) {
        bubble->move_above(*question);
    }
}

void UiController::_print_eligibilities(const counter::EligibilityItems& eligibilities)
{
    if (eligibilities.empty() || !_printing_possible() || !_services.print_ticket_safe) {
        return;
    }
    if (_services.count_ticket_printed) {
        _services.count_ticket_printed();
    }
    hub_log()->info("[UI] Impression directe éligibilités : {}", eligibilities.size());
    const counter::CounterTicketContent content{.eligibilities = eligibilities};
    auto body = [print = _services.print_ticket_safe, content] {
        print(content, std::string(counter::STAT_STATE_PRINTED));
    };
    if (_services.run_detached) {
        _services.run_detached("elig-direct-print", std::move(body));
    } else {
        core::run_detached("elig-direct-print", std::move(body), {.logger = hub_log()});
    }
}

void UiController::_record_patient_refusal(const nlohmann::json& patient_ref, const nlohmann::json& e, bool refused)
{
    if (!_services.record_refusal) {
        return;
    }
    _services.record_refusal(detail::patient_ref_text(patient_ref), counter::refusal_key(e),
                             counter::refusal_block_days_for(e), refused, counter::REFUSAL_SOURCE_WP);
}

void UiController::_show_bilan_followup(const QString& last_billed_label, const QString& patient_ref)
{
    core::run_guarded("UiController._show_bilan_followup", [&] {
        if (auto* previous = bilan_followup(); previous != nullptr) {
            previous->_close();
        }
        auto* question = new BilanFollowupWidget(*_display,
            {.last_billed_label = last_billed_label,
             .on_answer = [this, patient_ref](bool answered_yes) { _record_bilan_followup(patient_ref, answered_yes); }});
        _bilan_followup = question;
        question->show_bottom_right();
        if (card_open(_elig_notif.data())) {
            _elig_notif->move_above(*question);
        }
        if (_services.increment_stat) {
            _services.increment_stat(bilan_followup_stat_items(), counter::STAT_STATE_NOTIFIED);
        }
        hub_log()->info("[BILAN] Question « résultats récupérés » affichée");
    }, hub_log());
}

void UiController::_record_bilan_followup(const QString& patient_ref, bool answered_yes)
{
    if (_services.increment_stat) {
        _services.increment_stat(bilan_followup_stat_items(),
                                 answered_yes ? counter::STAT_STATE_ANSWERED_YES : counter::STAT_STATE_ANSWERED_NO);
    }
    hub_log()->info("[BILAN] Résultats du bilan récupérés : {}", answered_yes ? "oui" : "non");
    if (!answered_yes || patient_ref.isEmpty() || !_services.record_refusal) {
        return;
    }
    const long long block_days = _services.bilan_followup_block_days ? _services.bilan_followup_block_days()
                                                                     : counter::BILAN_FOLLOWUP_BLOCK_DAYS_DEFAULT;
    _services.record_refusal(patient_ref.toStdString(), counter::BILAN_FOLLOWUP_REFUSAL_KEY, block_days, true,
                             counter::REFUSAL_SOURCE_WP);
}

void UiController::_show_renouv_sac(const QString& patient_ref, const nlohmann::json& contenu)
{
    if (!_services.bag_card) {
        return;
    }
    core::run_guarded("UiController._show_renouv_sac", [&] {
        if (_renouv_carte != nullptr) {
            _renouv_carte->close();
        }
        _renouv_carte = _services.bag_card(patient_ref, contenu);
        hub_log()->info("[RENOUV] carte sac affichée");
    }, hub_log());
}

void UiController::reshow_last_bottom_right()
{
    if (!_last_elig.has_value() || _last_elig->empty()) {
        return;
    }
    core::run_guarded("UiController.reshow_last_bottom_right", [&] {
        // Copies: the show replaces the re-show memory with these same values.
        const counter::EligibilityItems items = *_last_elig;
        const nlohmann::json ref = _last_elig_ref;
        const std::optional<std::string> passage = _last_elig_passage;
        _show_eligibility_notification(items, ref, passage);
        hub_log()->info("[UI] Reshow last bottom-right (eligibility) notification");
    }, hub_log());
}

} // namespace velmora::ui
