#pragma once

// Interview 1 of the oral anticancer accompaniment (the collection of the treatment and its intake schedule): its questions and forms are the sequence's
// (ameli_anticancer).

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_anticancer_e1();

} // namespace velmora::ameli
