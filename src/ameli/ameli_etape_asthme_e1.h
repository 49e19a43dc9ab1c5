#pragma once

// The first interview of the asthma accompaniment: the evaluation, its fifteen questions and the values of the
// form "asthme/01_evaluation".

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_asthme_e1();

} // namespace velmora::ameli
