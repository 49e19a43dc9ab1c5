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

std::vector<std::string> StepModuleTable::noms() const
{
    std::vector<std::string> out;
    for (const auto& [nom, factory] : factories_) {
        out.push_back(nom);
    }
    return out;
}

std::string step_module_name(const std::string& cle, int num)
{
    return "ameli_etape_" + cle + "_e" + std::to_string(num);
}

std::vector<FreeInput> free_inputs(const StepModuleTable& table)
{
    std::vector<FreeInput> out;
    for (const std::string& nom : table.noms()) {
        const StepSpec step = (*table.trouver(nom))()->construire_etape();
        for (const StepItems& group : step._ouinon) {
            for (const StepItemRef& item : group) {
                if (item->ouvert && item->champ && !item->champ->empty()) {
                    out.push_back({nom, item->cle, item->fiche, item->zone.value_or(*item->champ), item->longueur_max});
                }
            }
        }
    }
    return out;
}

} // namespace velmora::ameli
