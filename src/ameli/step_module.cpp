#include "ameli/step_module.h"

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
    // The interview steps of the four accompaniments register here as they are written.
    return {};
}

std::string step_module_name(const std::string& cle, int num)
{
    return "ameli_etape_" + cle + "_e" + std::to_string(num);
}

} // namespace velmora::ameli
