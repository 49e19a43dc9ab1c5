#pragma once

// The warning given when the OCR of the billing window never finds the patient panel's labels: one warning
// after PATIENT_PANEL_ALERT_DELAY seconds of absence, repeated every PATIENT_PANEL_ALERT_REPEAT seconds while
// it lasts, and one info line when the labels come back. An empty panel still shows its labels, so it is no
// absence. The lines carry technical values only (rectangles, flatness, text length), never patient data.
//
// Pure: the state is the monitor's, the time and the diagnostic are passed in.

#include <optional>
#include <string>

#include <spdlog/common.h>

#include "counter/panel/billing_window_capture.h"

namespace velmora::counter {

inline constexpr double PATIENT_PANEL_ALERT_DELAY = 90.0;
inline constexpr double PATIENT_PANEL_ALERT_REPEAT = 600.0;

struct PanelAlertState {
    // Wall-clock seconds since which the panel has not been seen; nothing while it is seen.
    std::optional<double> panel_missing_since{};
    // The warning was given for the current absence.
    bool panel_alert_logged = false;
    // Wall-clock seconds of the last warning.
    double panel_alert_last = 0.0;

    bool operator==(const PanelAlertState&) const = default;
};

struct PanelAlertLine {
    spdlog::level::level_enum level = spdlog::level::info;
    std::string text{};
};

// One step with the billing window present: updates the state and answers the line to log, if any. A wall
// clock that went back counts as time elapsed (the absence is old enough, the repeat is due).
std::optional<PanelAlertLine> note_panel_visibility(PanelAlertState& state, double now,
                                                    const std::optional<PanelDiagnostic>& diag);

// A step without the billing window: the absence is forgotten without a line.
void reset_panel_visibility(PanelAlertState& state);

// A rectangle as the log shows it: "(left, top, right, bottom)".
std::string rect_text(const platform::ScreenRect& rect);

} // namespace velmora::counter
