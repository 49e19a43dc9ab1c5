#pragma once

// The side panel of the other-vaccines voucher (form CNAM 611, worth the pharmacist's prescription): the flu
// voucher's panel with its own fields (the vaccine scanned last, the prescription date, the pharmacy line and
// the prescriber), no injection option, its own PDF and counting. The prescriber is remembered on the
// workstation at each generation, before the PDF is written. GUI thread only.

#include "vouchers/ui/bon_grippe_panel.h"

namespace velmora::vouchers {

class BonVaccinPanel : public BonGrippePanel {
    Q_OBJECT

public:
    // `services.prescripteur_path` none: the standard prescriber file; `services.out_dir` none: the
    // "Bons vaccination" folder.
    explicit BonVaccinPanel(const entretien::PanelArgs& args, BonServices services = {}, QWidget* parent = nullptr);
};

} // namespace velmora::vouchers
