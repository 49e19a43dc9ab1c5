#include "ameli/ameli_etape_anticancer_e3.h"

#include "ameli/ameli_anticancer.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_anticancer_e3()
{
    return anticancer::module_etape(3);
}

} // namespace velmora::ameli
