#pragma once

// The colour records of the interview panels, of the chooser's entries and of the ENTRETIEN tab. Each colour is
// "#rrggbb" in lower case; `danger` is the same red in all seven.

namespace velmora::entretien {

struct PanelPalette {
    const char* accent;  // main colour
    const char* accent2; // lighter variant
    const char* dark;    // darker variant
    const char* bg;      // pale background tint
    const char* text;    // dark text colour
    const char* danger;  // alarm colour
};

// The tab, the chooser's header, the OUI/NON toggle, the opioid interview; menu entries of the opioid
// interview, home support and the renewal enrolment.
inline constexpr PanelPalette TEAL{"#0d9488", "#14b8a6", "#0f766e", "#f0fdfa", "#134e4a", "#dc2626"};
// The pregnant-woman interview.
inline constexpr PanelPalette ROSE{"#db2777", "#ec4899", "#9d174d", "#fdf2f8", "#831843", "#dc2626"};
// Menu entries of the prevention check-up and of orthopaedics.
inline constexpr PanelPalette SLATE{"#475569", "#64748b", "#334155", "#f1f5f9", "#1e293b", "#dc2626"};
// The sore-throat test.
inline constexpr PanelPalette AMBER{"#d97706", "#f59e0b", "#b45309", "#fffbeb", "#78350f", "#dc2626"};
// The cystitis test.
inline constexpr PanelPalette VIOLET{"#7c3aed", "#8b5cf6", "#5b21b6", "#f5f3ff", "#4c1d95", "#dc2626"};
// The colorectal screening kit.
inline constexpr PanelPalette BLUE{"#2563eb", "#3b82f6", "#1e40af", "#eff6ff", "#1e3a8a", "#dc2626"};
// Both vaccination vouchers.
inline constexpr PanelPalette SKY{"#0369a1", "#0ea5e9", "#075985", "#f0f9ff", "#0c4a6e", "#dc2626"};

} // namespace velmora::entretien
