#pragma once

// Interview 2 of the oral anticancer accompaniment (daily life and side effects): its questions and forms are the sequence's
// (ameli_anticancer).

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_anticancer_e2();

} // namespace velmora::ameli
