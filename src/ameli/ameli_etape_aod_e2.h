#pragma once

// The second interview of the direct oral anticoagulant accompaniment: observance and monitoring, its thirteen
// toggles and the values of the forms "aod/02_observance" and "aod/03_surveillance".

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_aod_e2();

} // namespace velmora::ameli
