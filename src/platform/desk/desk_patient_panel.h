#pragma once

// RarAzuvuv's billing screen with its patient panel, as the simulated desk shows it: the heading "Patient", the
// "Nom" and "Prenom" lines and the affiliation line (link, birth date, the beneficiary's rank, the age), drawn in
// the TrueType font of the workstation where the program reads it. On request the panel carries what the real
// window adds around the values, each drawn as it looks there, so that the engine reads it as it does on a
// workstation: an icon before each label, the drop-down arrow right of the name field, the "EP" badge before the
// first name, a "Nom" label whose m has lost its last leg, a birth year cut to two digits, the rank glued to the age.

#include <optional>
#include <string>

#include <QDate>
#include <QImage>

#include "platform/window_types.h"

namespace velmora::platform {

// The billing window on the desk's 1920 x 1080 screen, above the task bar.
inline constexpr ScreenRect DESK_BILLING_WINDOW_RECT {0, 0, 1920, 1040};

struct PanelPatient {
    std::string nom {};
    std::string prenom {};
    QDate birth {};
    // The beneficiary's rank on the insured person's card.
    int rank = 1;
};

// What the real window adds to the panel, each on its own.
struct PanelNoise {
    bool label_icons = false; // what is left of a field icon before each label
    bool field_arrow = false; // the drop-down arrow right of the name's field
    bool badge = false; // the "EP" badge before the first name
    bool worn_label = false; // the "Nom" label with the last leg of its m gone ("Non")
    bool short_year = false; // the birth date's year in two digits
    bool glued_rank = false; // the rank and the age with no space between ("147 ans")

    // Every one of them.
    static PanelNoise all();
    bool operator==(const PanelNoise&) const = default;
};

// The whole screen: the billing window with the panel where the program reads it; without a patient, its heading
// and its labels with nothing after them, as the real window shows it between two patients.
QImage billing_screen(const std::optional<PanelPatient>& patient, const QDate& today, const PanelNoise& noise = {});

} // namespace velmora::platform
