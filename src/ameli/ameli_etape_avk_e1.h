#pragma once

// The first interview of the vitamin K antagonist accompaniment: the evaluation, its twenty questions and the
// values of the form "avk/01_evaluation".

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_avk_e1();

} // namespace velmora::ameli
