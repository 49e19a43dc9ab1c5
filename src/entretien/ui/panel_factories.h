#pragma once

// The factories of this package's interview and test panels, for the controller to build each kind at its first
// opening: the interview panel for either description, the sore-throat, cystitis and colorectal kit panels.

#include "entretien/ui/interview_panel.h"
#include "entretien/ui/panel_services.h"

namespace velmora::entretien {

// `factories` with its `entretien`, `mcisaac`, `cystite` and `kit_colorectal` members set; the panels they build
// share `services` (empty members: the workstation's own).
InterviewPanelFactories avec_panneaux_entretien(InterviewPanelFactories factories, PanelServices services = {});

} // namespace velmora::entretien
