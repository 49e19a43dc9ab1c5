#include "ui/hub/ui_controller.h"

#include <cmath>

#include <QApplication>
#include <QThread>

#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "core/log.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "ui/hub/app_stylesheet.h"
#include "ui/cards/bilan_followup_card.h"
#include "ui/cards/eligibility_bubble.h"
#include "ui/cards/generic_cascade.h"
#include "ui/cards/qr_popup.h" // completes the card's guarded QR window pointer
#include "ui/cards/substitution_card.h"
#include "ui/hub/hub_cards.h"

namespace velmora::ui {
namespace {

constexpr double FONT_SCALE_CHANGE_THRESHOLD = 0.001;

const char* shown_or_hidden(bool visible)
{
    return visible ? "affichée" : "masquée";
}

void register_payload_types()
{
    qRegisterMetaType<nlohmann::json>("nlohmann::json");
    qRegisterMetaType<nlohmann::ordered_json>("nlohmann::ordered_json");
}

} // namespace

double bounded_font_scale(double fs)
{
    return core::clamp_value(fs, counter::FONT_SCALE_MIN, counter::FONT_SCALE_MAX);
}

bool font_scale_changes(double current, double bounded)
{
    return !(std::abs(bounded - current) < FONT_SCALE_CHANGE_THRESHOLD);
}

UiController::UiController(UiControllerOptions options)
    : QObject(nullptr)
    , _app(options.app)
    , _own_display(options.display == nullptr ? std::make_unique<counter::DisplayScale>() : nullptr)
    , _display(options.display != nullptr ? options.display : _own_display.get())
    , _stylesheet(options.stylesheet ? std::move(options.stylesheet) : StyleSheetBuilder(&qt_stylesheet))
    , _session(std::move(options.session))
    , _services(std::move(options.services))
    , _logos(_services.logos)
    , _advice(std::move(options.advice))
{
    register_payload_types();
    // Automatic connections: a slot runs on the GUI thread, queued when a worker emits.
    connect(this, &UiController::showEligibilityNotif, this, &UiController::_on_eligibility_signal);
    connect(this, &UiController::showBilanFollowup, this, &UiController::_show_bilan_followup);
    connect(this, &UiController::showRenouvSac, this, &UiController::_show_renouv_sac);
    connect(this, &UiController::showSubstitutionNotif, this, &UiController::_show_substitution_notification);
    connect(this, &UiController::applyFontScale, this, &UiController::_apply_font_scale);
    connect(this, &UiController::ovelaVisibilityChanged, this, &UiController::_on_ovela_visibility);
    connect(this, &UiController::entretienVisibilityChanged, this, &UiController::_on_entretien_visibility);
    connect(this, &UiController::conseilVisibilityChanged, this, &UiController::_on_conseil_visibility);
    connect(this, &UiController::trevalixFlagsChanged, this, &UiController::_on_trevalix_flags);
    // Advice flow (hub_advice_flow.cpp).
    qRegisterMetaType<AdviceNotification>("velmora::ui::AdviceNotification");
    connect(this, &UiController::showFlow, this, &UiController::_on_show_flow);
    connect(this, &UiController::readyNotification, this, &UiController::_show_notification);
    connect(this, &UiController::showEligibilitiesOnly, this, &UiController::_show_eligibilities_only);
}

UiController::~UiController()
{
    // The cards' callbacks and `closed` connections point at the hub: cut them, then close what is still open
    // (each card deletes itself once closed).
    std::vector<QPointer<QWidget>> cards{_elig_notif.data(), _bilan_followup.data(), _subst_notif, _renouv_carte};
    for (const auto& popup : _generique_cascade) {
        cards.emplace_back(popup.data());
    }
    for (const auto& card : cards) {
        if (card == nullptr) {
            continue;
        }
        QObject::disconnect(card, nullptr, this, nullptr);
        if (auto* bubble = qobject_cast<EligibilityNotificationWidget*>(card.data()); bubble != nullptr) {
            bubble->close_bubble();
        } else if (auto* question = qobject_cast<BilanFollowupWidget*>(card.data()); question != nullptr) {
            question->_close();
        } else if (auto* violet = qobject_cast<SubstitutionNotificationWidget*>(card.data()); violet != nullptr) {
            violet->_close();
        } else if (auto* popup = qobject_cast<GeneriqueCascadePopup*>(card.data()); popup != nullptr) {
            popup->_close();
        } else {
            card->close();
            card->deleteLater();
        }
    }
}

template <class Emit>
void UiController::_emit_on_own_thread(Emit emit_signal)
{
    if (QThread::currentThread() == thread()) {
        emit_signal();
    } else {
        core::post_to_gui(this, std::move(emit_signal));
    }
}

void UiController::set_session(std::shared_ptr<counter::ScanSession> session)
{
    _session = std::move(session);
}

void UiController::set_ovela(EdgeHandleController* ovela)
{
    _ovela = ovela;
}

void UiController::set_entretien(InterviewTabController* entretien)
{
    _entretien = entretien;
}

void UiController::set_conseil(EdgeHandleController* conseil)
{
    _conseil = conseil;
}

void UiController::set_trevalix(std::weak_ptr<PrescriptionScanController> trevalix)
{
    _trevalix = std::move(trevalix);
}

std::shared_ptr<counter::ScanSession> UiController::session() const
{
    return _session;
}

void UiController::show_flow(const nlohmann::ordered_json& payload)
{
    _emit_on_own_thread([this, payload] { Q_EMIT showFlow(payload); });
}

void UiController::show_eligibilities_only(const std::string& ordonnance_id, const nlohmann::json& eligibilities,
                                           bool force_print, int force_print_delay_seconds)
{
    _emit_on_own_thread([this, id = QString::fromStdString(ordonnance_id), eligibilities, force_print,
                         force_print_delay_seconds] {
        Q_EMIT showEligibilitiesOnly(id, eligibilities, force_print, force_print_delay_seconds);
    });
}

void UiController::show_eligibility_notif(const nlohmann::json& items, const nlohmann::json& patient_ref)
{
    _emit_on_own_thread([this, items, patient_ref] { Q_EMIT showEligibilityNotif(items, patient_ref); });
}

void UiController::show_substitution_notif(const nlohmann::json& trigger)
{
    _emit_on_own_thread([this, trigger] { Q_EMIT showSubstitutionNotif(trigger); });
}

void UiController::apply_font_scale(double scale)
{
    _emit_on_own_thread([this, scale] { Q_EMIT applyFontScale(scale); });
}

void UiController::show_bilan_followup(const std::string& last_billed, const std::string& patient_ref)
{
    _emit_on_own_thread([this, label = QString::fromStdString(last_billed), ref = QString::fromStdString(patient_ref)] {
        Q_EMIT showBilanFollowup(label, ref);
    });
}

void UiController::show_renouv_sac(const std::string& patient_ref, const nlohmann::json& contenu)
{
    _emit_on_own_thread(
        [this, ref = QString::fromStdString(patient_ref), contenu] { Q_EMIT showRenouvSac(ref, contenu); });
}

void UiController::ovela_visibility_changed(bool visible)
{
    _emit_on_own_thread([this, visible] { Q_EMIT ovelaVisibilityChanged(visible); });
}

void UiController::conseil_visibility_changed(bool visible)
{
    _emit_on_own_thread([this, visible] { Q_EMIT conseilVisibilityChanged(visible); });
}

void UiController::entretien_visibility_changed(bool visible)
{
    _emit_on_own_thread([this, visible] { Q_EMIT entretienVisibilityChanged(visible); });
}

void UiController::trevalix_flags_changed(const nlohmann::ordered_json& flags)
{
    _emit_on_own_thread([this, flags = nlohmann::json(flags)] { Q_EMIT trevalixFlagsChanged(flags); });
}

void UiController::_on_ovela_visibility(bool visible)
{
    if (_ovela == nullptr) {
        return;
    }
    core::run_guarded("UiController._on_ovela_visibility", [&] {
        if (visible) {
            _ovela->start();
            detail::hub_log()->info("[OVELA] Poignée affichée (réglage serveur)");
        } else {
            _ovela->hide();
            detail::hub_log()->info("[OVELA] Poignée masquée (réglage serveur)");
        }
    }, detail::hub_log());
}

void UiController::_on_conseil_visibility(bool visible)
{
    if (_conseil == nullptr) {
        return;
    }
    core::run_guarded("UiController._on_conseil_visibility", [&] {
        if (visible) {
            _conseil->start();
            detail::hub_log()->info("[CONSEIL] Poignée affichée (réglage serveur)");
        } else {
            _conseil->hide();
            detail::hub_log()->info("[CONSEIL] Poignée masquée (réglage serveur)");
        }
    }, detail::hub_log());
}

void UiController::_on_entretien_visibility(bool visible)
{
    if (_entretien == nullptr) {
        return;
    }
    core::run_guarded("UiController._on_entretien_visibility", [&] {
        _entretien->set_enabled(visible);
        detail::hub_log()->info("[ENTRETIEN] Poignée {} (réglage serveur)", shown_or_hidden(visible));
    }, detail::hub_log());
}

void UiController::_on_trevalix_flags(const nlohmann::json& flags)
{
    const std::shared_ptr<PrescriptionScanController> trevalix = _trevalix.lock();
    if (!trevalix) {
        return;
    }
    core::run_fail_open(detail::hub_log(), spdlog::level::warn, [&] { trevalix->apply_flags(flags); },
                        "[TREVALIX] drapeaux non appliqués : {}");
}

void UiController::_apply_font_scale(double fs)
{
    if (_display == nullptr || !std::isfinite(fs)) {
        return;
    }
    const double bounded = bounded_font_scale(fs);
    if (!font_scale_changes(_display->font_scale(), bounded)) {
        return;
    }
    _display->set_font_scale(bounded);
    if (_app != nullptr) {
        core::run_guarded("UiController._apply_font_scale",
                          [&] { _app->setStyleSheet(_stylesheet(bounded)); }, detail::hub_log());
    }
}

} // namespace velmora::ui
