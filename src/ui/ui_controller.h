#pragma once

// The GUI hub: the one place where the results of the counter's worker threads become windows. It lives on the
// GUI thread for the whole run; workers only emit its signals (through the HubSignals interface), and the
// connected slots do the work on the GUI thread, queued through the event loop. It also holds the side
// controllers so that the server's switches can show or hide their screen-edge handles while the program runs,
// and it applies the font scale the server serves.

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include "main/display_scale.h"
#include "main/hub_signals.h"
#include "ui/hub_controllers.h"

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
};

class UiController final : public QObject, public counter::HubSignals {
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
    void set_trevalix(PrescriptionScanController* trevalix);

    // The basket session; written once at start-up, so other threads may read it afterwards.
    std::shared_ptr<counter::ScanSession> session() const;

    // HubSignals: each call emits the matching signal and returns at once; safe from any thread.
    void show_flow(const nlohmann::ordered_json& payload) override;
    void show_eligibilities_only(const std::string& ordonnance_id, const nlohmann::json& eligibilities,
                                 bool force_print, int force_print_delay_seconds) override;
    void show_eligibility_notif(const nlohmann::json& items, const nlohmann::json& patient_ref) override;
    void show_substitution_notif(const nlohmann::json& trigger) override;
    void apply_font_scale(double scale) override;

Q_SIGNALS:
    void showFlow(const nlohmann::ordered_json& payload);
    void showEligibilitiesOnly(const QString& ordonnance_id, const nlohmann::json& eligibilities, bool force_print,
                               int force_print_delay_seconds);
    void showEligibilityNotif(const nlohmann::json& items, const nlohmann::json& patient_ref);
    void showSubstitutionNotif(const nlohmann::json& trigger);
    void applyFontScale(double scale);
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

private:
    QApplication* _app;
    counter::DisplayScale* _display;
    StyleSheetBuilder _stylesheet;
    std::shared_ptr<counter::ScanSession> _session;
    EdgeHandleController* _ovela = nullptr;
    InterviewTabController* _entretien = nullptr;
    EdgeHandleController* _conseil = nullptr;
    PrescriptionScanController* _trevalix = nullptr;
};

// The scale the hub applies for a served one: bounded to 0.7-1.2.
double bounded_font_scale(double fs);

// Whether a bounded scale is a real change from the current one (a difference of 0.001 or more).
bool font_scale_changes(double current, double bounded);

} // namespace velmora::ui

Q_DECLARE_METATYPE(nlohmann::json)
Q_DECLARE_METATYPE(nlohmann::ordered_json)
