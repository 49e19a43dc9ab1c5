#include "ameli/ameli_etape_anticancer_e1.h"

#include "ameli/ameli_anticancer.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_anticancer_e1()
{
    return anticancer::module_etape(1);
}

} // namespace velmora::ameli
