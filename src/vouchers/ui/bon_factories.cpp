#include "vouchers/ui/bon_factories.h"

#include "vouchers/ui/bon_vaccin_panel.h"

namespace velmora::vouchers {

entretien::InterviewPanelFactories avec_panneaux_bons(entretien::InterviewPanelFactories factories, BonServices services)
{
    factories.bon_grippe = [services](const entretien::PanelArgs& args) -> std::unique_ptr<entretien::InterviewPanel> {
        return std::make_unique<BonGrippePanel>(args, services);
    };
    factories.bon_vaccin = [services](const entretien::PanelArgs& args) -> std::unique_ptr<entretien::InterviewPanel> {
        return std::make_unique<BonVaccinPanel>(args, services);
    };
    return factories;
}

} // namespace velmora::vouchers
