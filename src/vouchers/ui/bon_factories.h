#pragma once

// The factories of the two voucher panels, for the interview controller to build each at its first opening.

#include "entretien/ui/interview_panel.h"
#include "vouchers/ui/bon_services.h"

namespace velmora::vouchers {

// `factories` with its `bon_grippe` and `bon_vaccin` members set; the panels share `services`.
entretien::InterviewPanelFactories avec_panneaux_bons(entretien::InterviewPanelFactories factories,
                                                      BonServices services = {});

} // namespace velmora::vouchers
