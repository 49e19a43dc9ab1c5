#include "ameli/ameli_etape_anticancer_e2.h"

#include "ameli/ameli_anticancer.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_anticancer_e2()
{
    return anticancer::module_etape(2);
}

} // namespace velmora::ameli
