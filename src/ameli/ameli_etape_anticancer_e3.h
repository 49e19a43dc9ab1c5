#pragma once

// Interview 3 of the oral anticancer accompaniment (adherence and coordination with the hospital): its questions and forms are the sequence's
// (ameli_anticancer).

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_anticancer_e3();

} // namespace velmora::ameli
