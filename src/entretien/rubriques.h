#pragma once

// The sections of the interview menu and the menu entries that fill them.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "entretien/panel_palettes.h"

namespace velmora::entretien {

// One menu entry: its button text (shown unchanged), its colours (`accent`, and `accent2` under the mouse),
// what a click runs, and its section key (empty: none).
struct ChooserOption {
    QString label{};
    PanelPalette palette{TEAL};
    std::function<void()> cb{};
    std::string section{};
};

struct Rubrique {
    std::string_view key;
    std::string_view title; // UTF-8
};

// The main menu's sections, in the order they are shown.
inline constexpr std::array<Rubrique, 6> RUBRIQUES{{
    {"entretiens", "Entretiens pharmaceutiques"},
    {"bilan", "Bilan de prévention"},
    {"depistage", "Vaccination, TROD & dépistage"},
    {"renouvellement", "Tavelle"},
    {"orthopedie", "Orthopédie & orthèses"},
    {"mad", "Maintien à domicile"},
}};

// Title of the last section, which gathers the entries without a known section.
inline constexpr std::string_view RUBRIQUE_AUTRES = "Autres";

struct GroupeRubrique {
    QString title{};
    std::vector<ChooserOption> options{};
};

// The options grouped by section, in the order of RUBRIQUES, sections without options left out, the options of
// a section in their given order; an option whose section is empty or unknown goes to a last section "Autres".
std::vector<GroupeRubrique> grouper_par_rubrique(const std::vector<ChooserOption>& options);

} // namespace velmora::entretien
