#pragma once

// The second interview of the vitamin K antagonist accompaniment: INR surveillance and observance, its fourteen
// questions and the values of the forms "avk/02_surveillance" and "avk/03_observance".

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_avk_e2();

} // namespace velmora::ameli
