#pragma once

// The third interview of the asthma accompaniment: the effects of the treatment and the triggering factors, its
// twenty-two questions and the values of its effects, factors and conclusions forms.

#include <memory>
#include <string>

#include "ameli/step_module.h"

namespace velmora::ameli {

// The site of the national stop-smoking information service, given to a smoker with its telephone number.
inline constexpr const char* ADRESSE_ARRET_TABAC = "https://www.tabac-info-service.fr";

std::shared_ptr<const StepModule> etape_asthme_e3(const std::string& adresse_arret_tabac = ADRESSE_ARRET_TABAC);

} // namespace velmora::ameli
