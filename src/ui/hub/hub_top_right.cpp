// The GUI hub's substitution notices: the violet card or the contract generic cascade at the top right, the
// amber reminder at the bottom right, the barcode put on the clipboard, the journal of shown notices, the floor
// under the top-right stack for the prescription-scan feature's QR notice, and the notice's re-show.
// GUI thread only.

#include "ui/hub/ui_controller.h"

#include <algorithm>
#include <string>
#include <utility>

#include <QString>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "ui/cards/eligibility_bubble.h"
#include "ui/cards/generic_cascade.h"
#include "ui/cards/qr_popup.h" // completes the card's guarded QR window pointer
#include "ui/cards/substitution_card.h"
#include "ui/cards/substitution_forms.h"
#include "ui/hub/hub_cards.h"

namespace velmora::ui {
namespace {

using detail::card_open;
using detail::field;
using detail::hub_log;

// Gap between the lowest top-right notice and what sits under it, before scaling.
constexpr int TOP_RIGHT_FLOOR_GAP = 10;

} // namespace

void UiController::_show_substitution_notification(const nlohmann::json& trigger)
{
    core::run_guarded("UiController._show_substitution_notification", [&] {
        if (auto* violet = qobject_cast<SubstitutionNotificationWidget*>(_subst_notif.data()); violet != nullptr) {
            violet->_close();
        } else if (auto* amber = qobject_cast<EligibilityNotificationWidget*>(_subst_notif.data());
                   amber != nullptr) {
            amber->close_bubble();
        }
        _close_generique_cascade();
        _last_subst = trigger;

        const int timeout_ms = _services.substitution_display_ms ? _services.substitution_display_ms(trigger)
                                                                 : SUBSTITUTION_DISPLAY_MS_DEFAULT;
        const bool amber = substitution_is_amber(trigger);

        std::string copied_cip;
        if (!amber && _services.substitution_clipboard_enabled && _services.substitution_clipboard_enabled(trigger)) {
            const nlohmann::json target = _services.substitution_copy_target
                                              ? _services.substitution_copy_target(trigger)
                                              : nlohmann::json::object();
            if (_services.copy_barcode_to_clipboard) {
                copied_cip = _services.copy_barcode_to_clipboard(field(target, "cip13"));
            }
            if (!copied_cip.empty()) {
                hub_log()->info("[SUBSTITUTION] Code-barres {} copié dans le presse-papiers", copied_cip);
            }
        }
        const auto journal = [this, &trigger](std::string_view render) {
            if (_services.journal_record) {
                _services.journal_record(trigger, render);
            }
        };

        if (substitution_is_cascade(trigger)) {
            const CascadeEnvironment env{.font_scale = _display->font_scale(),
                                         .logos = &_logos,
                                         .available_geometry = _services.cascade_geometry,
                                         .schedule = _services.cascade_schedule};
            _generique_cascade = detail::_spawn_generique_cascade(trigger, timeout_ms,
                                                                  QString::fromStdString(copied_cip), env);
            _subst_notif = nullptr;
            std::vector<QWidget*> popups;
            for (const auto& popup : _generique_cascade) {
                popups.push_back(popup.data());
            }
            _suivre_pile_haut_droite(popups);
            journal("cascade");
            const nlohmann::json badge = field(trigger, "badge");
            hub_log()->info("[UI] Generique cascade shown: {} ({} popups, badge={})",
                            core::capped_for_log(core::py_value_text(field(trigger, "scanned_brand"))),
                            _generique_cascade.size(),
                            core::truthy(badge) ? core::capped_for_log(core::py_value_text(badge)) : std::string("-"));
            return;
        }

        if (amber) {
            // A top-level card: it deletes itself once closed.
            auto* card = new EligibilityNotificationWidget(*_display, {amber_substitution_item(trigger)},
                                                           {.timeout_ms = timeout_ms});
            _subst_notif = card;
            EligibilityNotificationWidget* above = card_open(_elig_notif.data()) ? _elig_notif.data() : nullptr;
            card->show_bottom_right(24, 84, above);
        } else {
            auto* card = new SubstitutionNotificationWidget(trigger,
                {.timeout_ms = timeout_ms,
                 .copied_cip = QString::fromStdString(copied_cip),
                 .font_scale = _display->font_scale(),
                 .url_opener = _services.url_opener});
            _subst_notif = card;
            card->show_top_right();
            _suivre_pile_haut_droite({card});
        }
        journal(amber ? "amber" : "violet");

        const nlohmann::json render = field(trigger, "render");
        hub_log()->info("[UI] Substitution notification shown: {} {} ({}, render={})",
                        core::capped_for_log(core::py_value_text(field(trigger, "category"))),
                        core::capped_for_log(core::py_value_text(field(trigger, "scanned_brand"))),
                        core::capped_for_log(core::py_value_text(field(trigger, "trigger_type"))),
                        core::truthy(render) ? core::capped_for_log(core::py_value_text(render))
                                             : std::string("violet"));
    }, hub_log());
}

void UiController::_close_generique_cascade()
{
    for (const auto& popup : _generique_cascade) {
        if (popup != nullptr) {
            popup->_close();
        }
    }
    _generique_cascade.clear();
}

std::optional<int> UiController::top_right_floor() const
{
    std::vector<const QWidget*> open;
    for (const auto& popup : _generique_cascade) {
        // Popups count from their creation, before their staggered appearance: their place is fixed.
        if (popup != nullptr && !popup->is_closed()) {
            open.push_back(popup.data());
        }
    }
    if (auto* violet = qobject_cast<SubstitutionNotificationWidget*>(_subst_notif.data());
        violet != nullptr && !violet->is_closed()) {
        open.push_back(violet);
    }
    if (open.empty()) {
        return std::nullopt;
    }
    int lowest = open.front()->y() + open.front()->height();
    for (const QWidget* w : open) {
        lowest = std::max(lowest, w->y() + w->height());
    }
    return lowest + _display->s(TOP_RIGHT_FLOOR_GAP);
}

void UiController::_restack_trevalix_qr()
{
    const std::shared_ptr<PrescriptionScanController> trevalix = _trevalix.lock();
    if (!trevalix) {
        return;
    }
    core::run_fail_open(hub_log(), spdlog::level::debug, [&trevalix] { trevalix->restack_qr(); },
                        "[TREVALIX] rangement QR : {}");
}

void UiController::_suivre_pile_haut_droite(const std::vector<QWidget*>& widgets)
{
    for (QWidget* w : widgets) {
        if (auto* card = qobject_cast<SubstitutionNotificationWidget*>(w); card != nullptr) {
            connect(card, &SubstitutionNotificationWidget::closed, this, &UiController::_restack_trevalix_qr);
        } else if (auto* popup = qobject_cast<GeneriqueCascadePopup*>(w); popup != nullptr) {
            connect(popup, &GeneriqueCascadePopup::closed, this, &UiController::_restack_trevalix_qr);
        }
    }
    _restack_trevalix_qr();
}

void UiController::reshow_last_top_right()
{
    if (!_last_subst.has_value() || _last_subst->empty()) {
        return;
    }
    // A copy: the show replaces the re-show memory with this same trigger.
    const nlohmann::json trigger = *_last_subst;
    _show_substitution_notification(trigger);
    hub_log()->info("[UI] Reshow last top-right (substitution) notification");
}

} // namespace velmora::ui
