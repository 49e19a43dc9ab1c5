#pragma once

// The block "Compléments pour la fiche officielle" at the head of the step panel, right under the patient
// information: one input per administrative complement the step's forms need. Runs on the GUI thread.

#include <vector>

#include "ameli/ameli_types.h"
#include "ameli/ui/step_panel_surface.h"

namespace velmora::ameli::ui {

// Inserts the title, the note and the form of inputs after the panel's identity form (under the first item
// when there is none) and attaches the `_complements` map. Nothing without needs. When the panel's reset does
// not empty the complement inputs yet, it is extended to do so, so that no typed number carries to the next
// patient.
void inserer_complements(StepPanelSurface& panel, const std::vector<ComplementNeed>& besoins);

} // namespace velmora::ameli::ui
