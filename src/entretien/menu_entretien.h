#pragma once

// What the interview menu offers at one opening: the entries in their fixed order, each with its label,
// colours, section and the opening it runs, from what the switches, vouchers, links and renewal service say at
// that moment. Pure: the controller gathers the inputs and turns each entry into a button.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "entretien/panel_palettes.h"

namespace velmora::entretien {

enum class ActionMenu {
    femme_enceinte,
    opioides,
    bon_grippe,
    bon_vaccin,
    mcisaac,
    cystite,
    kit_colorectal,
    bilan,
    orthese_genou,
    mad,
    renouvellement,
};

struct EntreeMenu {
    std::string_view label;
    PanelPalette palette;
    std::string_view section;
    ActionMenu action;
};

// The inputs of one opening. The links are read only when needed, so they are callables.
struct EtatMenu {
    bool femme_enceinte = true;
    bool opioides = true;
    bool bon_grippe = false;
    bool bon_vaccin = false;
    bool trod_cystite = true;
    bool orthese_genou = false;
    bool mad = false;
    bool tavelle_actif = false;
};

// The entries whose condition holds, in menu order. `lien` answers the current link of the check-up
// (ActionMenu::bilan), the knee orthosis map and the home-support guide; the two latter are asked only when
// their switch is on.
std::vector<EntreeMenu> entrees_menu(const EtatMenu& etat, const std::function<std::string(ActionMenu)>& lien);

} // namespace velmora::entretien
