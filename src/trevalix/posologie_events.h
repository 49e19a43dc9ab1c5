#pragma once

// The anonymous usage statistics of the POSOLOGIE tab: names only, never a patient, a medicine or a posology.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

// The statistic of opening the tab, from the sources of its lines ("ordonnance", "panier", "manuel").
std::string evenement_ouverture(const std::vector<std::string>& sources);

// The statistics of one line sent to the printer: "print_failed" (and "print_failed_<kind>") on a failure;
// otherwise "printed", its source, whether it was edited, shortened or abbreviated, and "poso_etiquette" once per
// physical label. `detail` may be null.
std::vector<std::string> evenements_impression(bool ok, const nlohmann::json& detail);

// A pixel size rounded half to even: the scale of the posology widgets when none is given.
int noop_scale(double pixels);

} // namespace velmora::trevalix
