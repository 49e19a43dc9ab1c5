#pragma once

// The third interview of the vitamin K antagonist accompaniment: effects, daily life and the close of the annual
// sequence, its twenty questions and the values of "avk/04_effets", "avk/05_vie_quotidienne" and
// "avk/06_conclusion", every field named exactly as the forms spell it.

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_avk_e3();

} // namespace velmora::ameli
