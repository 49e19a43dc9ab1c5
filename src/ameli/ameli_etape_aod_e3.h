#pragma once

// The third interview of the direct oral anticoagulant accompaniment: effects, daily life and the conclusions of
// the year, its twenty questions and the values of "aod/04_effets", "aod/05_vie_quotidienne" and
// "aod/06_conclusion", the fields found by their readable names.

#include <memory>
#include <string>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_aod_e3();

// The comparison key of a field name: typographic apostrophe made straight, lower case, accents dropped, runs
// of white space made one blank, trimmed.
std::string cle_nom_lisible(const std::string& nom);

} // namespace velmora::ameli
