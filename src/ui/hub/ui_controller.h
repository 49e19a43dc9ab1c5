#pragma once

// The GUI hub: the one place where the results of the counter's worker threads become windows. It lives on the
// GUI thread for the whole run; workers only emit its signals (through the HubSignals interface), and the
// connected slots do the work on the GUI thread, queued through the event loop. It also holds the side
// controllers so that the server's switches can show or hide their screen-edge handles while the program runs,
// and it applies the font scale the server serves.
//
// Screen corners it keeps: at the bottom right the eligibility bubble, the check-up question and the amber
// substitution card share one anchor and stack (question lowest, bubble above it, amber card above the bubble);
// at the top right the violet substitution card or the generic cascade column, with the prescription-scan
// feature's QR notice always under them (`top_right_floor`); the renewal bag card near the top right, outside
// that stack. Each card closes itself; the hub keeps a closed card (through a guarded pointer, so a deleted
// one reads as ended) until the next card of its kind, and remembers what it last showed in each corner for the
// assistant panel's re-show menu.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include "counter/process/display_scale.h"
#include "counter/basket/hub_signals.h"
#include "counter/station/settings_block.h"
#include "counter/model/patient_state.h"
#include "ui/cards/bilan_followup_card.h"
#include "ui/cards/eligibility_bubble.h"
#include "ui/cards/generic_cascade.h"
#include "ui/cards/generic_makers.h"
#include "ui/shell/hub_controllers.h"
#include "ui/shell/json_metatypes.h"
#include "ui/hub/hub_services.h"
#include "ui/hub/hub_advice_flow.h"

class QApplication;

namespace velmora::counter {
class ScanSession;
}

namespace velmora::ui {

// The application style sheet for a font scale.
using StyleSheetBuilder = std::function<QString(double font_scale)>;

struct UiControllerOptions {
    // The application whose style sheet follows the font scale; may be null in tests.
    QApplication* app = nullptr;
    // The process's font scale and bubble display time; must outlive the hub.
    counter::DisplayScale* display = nullptr;
    // Builds the style sheet applied when the scale changes; the application's own builder by default.
    StyleSheetBuilder stylesheet{};
    std::shared_ptr<counter::ScanSession> session{};
    // What the corner cards use of the rest of the program (see hub_services.h).
    HubServices services{};
    // What the advice flow uses (see hub_advice_flow.h).
    AdviceFlowServices advice{};
};

class UiController final : public QObject, public counter::HubSignals, public counter::SettingsBlockSignals {
    Q_OBJECT

public:
    explicit UiController(UiControllerOptions options);
    ~UiController() override;

    UiController(const UiController&) = delete;
    UiController& operator=(const UiController&) = delete;

    // Attachment by the start-up, on the GUI thread, before any worker emits. The hub does not own the
    // controllers: they live as long as the program.
    void set_session(std::shared_ptr<counter::ScanSession> session);
    void set_ovela(EdgeHandleController* ovela);
    void set_entretien(InterviewTabController* entretien);
    void set_conseil(EdgeHandleController* conseil);
    // Observed, not held: once its owner resets it (the shutdown does, before the hub goes), the hub leaves it.
    void set_trevalix(std::weak_ptr<PrescriptionScanController> trevalix);

    // The basket session; written once at start-up, so other threads may read it afterwards.
    std::shared_ptr<counter::ScanSession> session() const;

    // HubSignals: each call emits the matching signal on the GUI thread (queued from another thread) and returns at
    // once; safe from any thread.
    void show_flow(const nlohmann::ordered_json& payload) override;
    void show_eligibilities_only(const std::string& ordonnance_id, const nlohmann::json& eligibilities,
                                 bool force_print, int force_print_delay_seconds) override;
    void show_eligibility_notif(const nlohmann::json& items, const nlohmann::json& patient_ref) override;
    void show_substitution_notif(const nlohmann::json& trigger) override;
    void apply_font_scale(double scale) override;
    void show_bilan_followup(const std::string& last_billed, const std::string& patient_ref) override;
    void show_renouv_sac(const std::string& patient_ref, const nlohmann::json& contenu) override;

    // SettingsBlockSignals: the server's switches, emitted from the thread that applies a settings block.
    void ovela_visibility_changed(bool visible) override;
    void conseil_visibility_changed(bool visible) override;
    void entretien_visibility_changed(bool visible) override;
    void trevalix_flags_changed(const nlohmann::ordered_json& flags) override;

    // The y just under the lowest top-right notice still open (violet card or cascade popup) plus s(10), or
    // nothing when that corner is free. Handed to the prescription-scan controller; GUI thread.
    std::optional<int> top_right_floor() const;

    // The cards now held (null before the first one, or once the card has deleted itself).
    EligibilityNotificationWidget* elig_notif() const { return _elig_notif; }
    BilanFollowupWidget* bilan_followup() const { return _bilan_followup; }
    QWidget* subst_notif() const { return _subst_notif; }
    QWidget* renouv_carte() const { return _renouv_carte; }
    const std::vector<QPointer<GeneriqueCascadePopup>>& generique_cascade() const { return _generique_cascade; }

public Q_SLOTS:
    // The assistant panel's re-show menu, entries "bottom_right" and "top_right": the last bubble (with its
    // reference and visit key, all cards un-refused) and the last substitution trigger. Nothing before the first.
    void reshow_last_bottom_right();
    void reshow_last_top_right();
    // The entry "top_left": the last advice card again, its end chained to nothing. Nothing before the first.
    void reshow_last_top_left();

Q_SIGNALS:
    void showFlow(const nlohmann::ordered_json& payload);
    void showEligibilitiesOnly(const QString& ordonnance_id, const nlohmann::json& eligibilities, bool force_print,
                               int force_print_delay_seconds);
    void showEligibilityNotif(const nlohmann::json& items, const nlohmann::json& patient_ref);
    void showBilanFollowup(const QString& last_billed_label, const QString& patient_ref);
    void showRenouvSac(const QString& patient_ref, const nlohmann::json& contenu);
    void showSubstitutionNotif(const nlohmann::json& trigger);
    void applyFontScale(double scale);
    // The advice card's values once its picture is fetched (or failed); emitted on the GUI thread.
    void readyNotification(const velmora::ui::AdviceNotification& notification);
    void ovelaVisibilityChanged(bool visible);
    void entretienVisibilityChanged(bool visible);
    void conseilVisibilityChanged(bool visible);
    void trevalixFlagsChanged(const nlohmann::json& flags);

private Q_SLOTS:
    void _on_ovela_visibility(bool visible);
    void _on_entretien_visibility(bool visible);
    void _on_conseil_visibility(bool visible);
    void _on_trevalix_flags(const nlohmann::json& flags);
    void _apply_font_scale(double fs);
    // Bottom right (hub_bottom_right.cpp).
    void _on_eligibility_signal(const nlohmann::json& eligibilities, const nlohmann::json& patient_ref);
    void _show_bilan_followup(const QString& last_billed_label, const QString& patient_ref);
    void _show_renouv_sac(const QString& patient_ref, const nlohmann::json& contenu);
    // Top right (hub_top_right.cpp).
    void _show_substitution_notification(const nlohmann::json& trigger);
    void _restack_trevalix_qr();
    // Advice flow (hub_advice_flow.cpp).
    void _on_show_flow(const nlohmann::ordered_json& payload);
    void _show_notification(const velmora::ui::AdviceNotification& notification);
    void _open_selection(const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& all_gratuit,
                         const std::vector<nlohmann::json>& all_payant, bool force_print = false,
                         int force_print_delay = ADVICE_FLOW_DEFAULT_SECONDS,
                         const std::optional<std::vector<nlohmann::json>>& eligibilities = std::nullopt);
    void _show_eligibilities_only(const QString& ordonnance_id, const nlohmann::json& eligibilities,
                                  bool force_print, int force_print_delay);
    void _on_ui_flow_complete();

private:
    // Emits a signal on the hub's thread: at once when called there, else through the GUI hand-off, so that the
    // values a worker hands over reach the slots in order and ordered after the worker's writes.
    template <class Emit>
    void _emit_on_own_thread(Emit emit_signal);
    void _show_eligibility_notification(const counter::EligibilityItems& eligibilities,
                                        const nlohmann::json& patient_ref = nullptr,
                                        const std::optional<std::string>& passage = std::nullopt);
    void _print_eligibilities(const counter::EligibilityItems& eligibilities);
    void _record_patient_refusal(const nlohmann::json& patient_ref, const nlohmann::json& e, bool refused);
    void _record_bilan_followup(const QString& patient_ref, bool answered_yes);
    void _close_generique_cascade();
    void _suivre_pile_haut_droite(const std::vector<QWidget*>& widgets);
    // TICKET_PRINTING_ENABLED now, or the station default when the hub was given no switch.
    bool _printing_enabled() const;
    bool _printing_possible() const;
    // The ticket window's services: the ones given, with the hub's printing switch when they carry none.
    SelectionServices _selection_services() const;

    QApplication* _app;
    // The display settings given, or the hub's own when none was given.
    std::unique_ptr<counter::DisplayScale> _own_display;
    counter::DisplayScale* _display;
    StyleSheetBuilder _stylesheet;
    std::shared_ptr<counter::ScanSession> _session;
    EdgeHandleController* _ovela = nullptr;
    InterviewTabController* _entretien = nullptr;
    EdgeHandleController* _conseil = nullptr;
    std::weak_ptr<PrescriptionScanController> _trevalix;

    HubServices _services;
    GeneriqueurLogoCache _logos;
    QPointer<EligibilityNotificationWidget> _elig_notif;
    QPointer<BilanFollowupWidget> _bilan_followup;
    // The violet SubstitutionNotificationWidget or the amber EligibilityNotificationWidget.
    QPointer<QWidget> _subst_notif;
    QPointer<QWidget> _renouv_carte;
    std::vector<QPointer<GeneriqueCascadePopup>> _generique_cascade;
    std::optional<nlohmann::json> _last_subst;
    std::optional<counter::EligibilityItems> _last_elig;
    nlohmann::json _last_elig_ref;
    std::optional<std::string> _last_elig_passage;
    // Advice flow: its services, the advice card held, the ticket window held, the last card shown.
    AdviceFlowServices _advice;
    QPointer<NotificationWidget> _notif;
    QPointer<SelectionDialog> _sel;
    std::optional<LastTopLeft> _last_topleft;
};

// The scale the hub applies for a served one: bounded to 0.7-1.2.
double bounded_font_scale(double fs);

// Whether a bounded scale is a real change from the current one (a difference of 0.001 or more).
bool font_scale_changes(double current, double bounded);

} // namespace velmora::ui
