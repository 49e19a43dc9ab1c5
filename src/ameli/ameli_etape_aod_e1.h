#pragma once

// The first interview of the direct oral anticoagulant accompaniment: the evaluation, its seventeen questions
// and the values of the form "aod/01_evaluation".

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_aod_e1();

} // namespace velmora::ameli
