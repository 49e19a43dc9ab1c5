#include "entretien/ui/panel_factories.h"

#include "entretien/ui/cystite_panel.h"
#include "entretien/ui/entretien_panel.h"
#include "entretien/ui/kit_colorectal_panel.h"
#include "entretien/ui/mcisaac_panel.h"

namespace velmora::entretien {

InterviewPanelFactories avec_panneaux_entretien(InterviewPanelFactories factories, PanelServices services)
{
    factories.entretien = [services](const InterviewSpec& spec, const PanelArgs& args) -> std::unique_ptr<InterviewPanel> {
        return std::make_unique<EntretienPanel>(spec, args, services);
    };
    factories.mcisaac = [services](const PanelArgs& args) -> std::unique_ptr<InterviewPanel> {
        return std::make_unique<McIsaacPanel>(args, services);
    };
    factories.cystite = [services](const PanelArgs& args) -> std::unique_ptr<InterviewPanel> {
        return std::make_unique<CystitePanel>(args, services);
    };
    factories.kit_colorectal = [services](const PanelArgs& args) -> std::unique_ptr<InterviewPanel> {
        return std::make_unique<KitColorectalPanel>(args, services);
    };
    return factories;
}

} // namespace velmora::entretien
