#include "ameli/step_module.h"

#include "ameli/ameli_etape_anticancer_e1.h"
#include "ameli/ameli_etape_anticancer_e2.h"
#include "ameli/ameli_etape_anticancer_e3.h"
#include "ameli/ameli_etape_aod_e1.h"
#include "ameli/ameli_etape_aod_e2.h"
#include "ameli/ameli_etape_aod_e3.h"
#include "ameli/ameli_etape_asthme_e1.h"
#include "ameli/ameli_etape_asthme_e2.h"
#include "ameli/ameli_etape_asthme_e3.h"
#include "ameli/ameli_etape_avk_e1.h"
#include "ameli/ameli_etape_avk_e2.h"
#include "ameli/ameli_etape_avk_e3.h"

#include <utility>

namespace velmora::ameli {

void StepModuleTable::enregistrer(const std::string& nom, StepModuleFactory factory)
{
    factories_[nom] = std::move(factory);
}

const StepModuleFactory* StepModuleTable::trouver(const std::string& nom) const
{
    const auto it = factories_.find(nom);
    return it == factories_.end() ? nullptr : &it->second;
}

StepModuleTable compiled_step_modules()
{
    StepModuleTable table;
    table.enregistrer(step_module_name("aod", 1), [] { return etape_aod_e1(); });
    table.enregistrer(step_module_name("aod", 2), [] { return etape_aod_e2(); });
    table.enregistrer(step_module_name("aod", 3), [] { return etape_aod_e3(); });
    table.enregistrer(step_module_name("avk", 1), [] { return etape_avk_e1(); });
    table.enregistrer(step_module_name("avk", 2), [] { return etape_avk_e2(); });
    table.enregistrer(step_module_name("avk", 3), [] { return etape_avk_e3(); });
    table.enregistrer(step_module_name("asthme", 1), [] { return etape_asthme_e1(); });
    table.enregistrer(step_module_name("asthme", 2), [] { return etape_asthme_e2(); });
    table.enregistrer(step_module_name("asthme", 3), [] { return etape_asthme_e3(); });
    table.enregistrer(step_module_name("anticancer", 1), [] { return etape_anticancer_e1(); });
    table.enregistrer(step_module_name("anticancer", 2), [] { return etape_anticancer_e2(); });
    table.enregistrer(step_module_name("anticancer", 3), [] { return etape_anticancer_e3(); });
    return table;
}

std::string step_module_name(const std::string& cle, int num)
{
    return "ameli_etape_" + cle + "_e" + std::to_string(num);
}

} // namespace velmora::ameli
