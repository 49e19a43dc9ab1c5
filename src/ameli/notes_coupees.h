#pragma once

// What the step's official forms would drop of the panel's notes ("Conclusions", "Points de vigilance",
// "Conseils délivrés", ...): the steps compose those texts with others into zones of fixed length and cut what
// exceeds, so the panel says so before the forms are generated. Computed from the step module's own values.

#include <map>
#include <string>
#include <vector>

#include "ameli/ameli_types.h"

namespace velmora::ameli {

// For each key of `cles` whose text in `data.valeurs` is not blank (what shows nothing counts as blank): how many
// of its characters (blanks collapsed, as the forms print them) the step's forms leave out, 0 when every zone it
// feeds prints it whole. A zone is fed by a text when the step's value for it changes once another text of the
// same length and blanks takes its place;
// what a zone leaves out is the text's length less its longest beginning that the zone holds, and the count is
// the most any zone leaves out. Keys without text are left out; nothing for a step without a module. Throws what
// the module throws.
std::map<std::string, int> caracteres_coupes(const StepSpec& step, const Catalogue& catalogue, const StepFormData& data,
                                             const std::vector<std::string>& cles);

// What the panel says under a note the forms would cut by `n` characters (n > 0).
std::string avertissement_coupe(int n);

} // namespace velmora::ameli
