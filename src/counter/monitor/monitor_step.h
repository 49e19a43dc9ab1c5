#pragma once

// One step of the patient monitor: looks for RarAzuvuv's billing window, reads its patient panel, decides who
// is at the counter and, for an identity read whole that was not asked yet, hands over to the eligibility
// query (monitor_query.h).
//
// - A billing window closed for more than PATIENT_ABSENT_CLEAR_DELAY while a patient is held clears the patient
//   once: the state, the basket ("patient_window_closed"), the recall and the prescription-scan identity.
// - An unchanged panel capture (same MD5 of non-empty pixels) only confirms the presence; a card identity that
//   replaces the OCR reading is never short-cut this way.
// - An unreadable, empty or masked panel resets the patient state (the recall stays); an occupied but unreadable
//   panel flushes the basket only when a visit has just opened, a new identity only when the tracker reports
//   another person.
// - Without a server the identity is counted once ("dossier_sans_serveur") and asked as soon as one appears.
//
// Times are wall-clock seconds of the injected clock. No identity value is logged.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "counter/monitor/monitor_memory.h"
#include "counter/monitor/monitor_services.h"

namespace velmora::counter {

inline constexpr double PATIENT_ABSENT_CLEAR_DELAY = 30.0;

// How the reset line names the panel that caused it, from the panel's state ("patient", "vide", "masque"; nothing
// without a diagnosis): "Encart illisible" when a patient is loaded but cannot be read, "Encart vide" when both
// labels are read with nothing behind them, else "Encart sans patient lisible" (no label read: the panel emptied
// as the patient left, or something covers it; the program cannot tell which).
std::string_view panel_reset_subject(const std::optional<std::string>& etat);

class MonitorStep {
public:
    // `clock` (its wall time) must be given. `stop` is the owner's stop event, handed to the discovery so that a
    // step in progress when the owner stops does not wait out the network listen; it must outlive the step.
    MonitorStep(MonitorServices services, MonitorModel model, std::shared_ptr<const core::Clock> clock,
                const core::Event& stop);

    // One monitoring step. Exceptions of the services reach the caller (the thread logs them).
    void tick();

    // Asks the basket session to send the basket being collected; nothing without a session. Never throws.
    void flush_basket(const std::string& reason) const;

    const MonitorMemory& memory() const { return memory_; }

private:
    // Stage B with the window absent.
    void window_absent(double now);
    // Stages E to G for the identity of this step; the query follows when the server is to be asked.
    void classify_and_ask(const MonitorIdentity& identity, const std::optional<PanelDiagnostic>& diag,
                          bool serveur, double now);
    void mesure(const std::string& name) const;

    const MonitorServices services_;
    MonitorModel model_;
    const std::shared_ptr<const core::Clock> clock_;
    const core::Event& stop_;
    MonitorMemory memory_{};
};

} // namespace velmora::counter
