#pragma once

// The second interview of the asthma accompaniment: the principles of the treatment, the inhalation technique and
// observance, its fourteen questions and the values of its three forms.

#include <memory>

#include "ameli/step_module.h"

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_asthme_e2();

} // namespace velmora::ameli
