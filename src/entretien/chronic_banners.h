#pragma once

// The live status banners of the chronic-care step panel: the INR verdict of the vitamin K antagonists, the
// missed-dose rule of the direct oral anticoagulants and the therapeutic-class banner of the oral anticancer
// drugs. Each reads one typed text, keeps no state and touches neither disk nor network.

#include <optional>
#include <string>
#include <string_view>

#include "entretien/fiche_types.h"

namespace velmora::entretien {


// The verdict on the first number of the text ("2,50" reads 2.5); nothing without a number.
std::optional<StatusBanner> avk_inr_status(std::string_view value);
// The missed-dose rule of the anticoagulant named (brand or DCI), the general rule for any other text, nothing
// for a blank text.
std::optional<StatusBanner> aod_oubli_status(std::string_view value);
// The kinase-inhibitor or long-course banner by keyword, kinase first; nothing without a keyword.
std::optional<StatusBanner> cancer_class_status(std::string_view value);

// A number as printf's "%g" writes it, "." as separator whatever the locale.
std::string format_g(double value);
// Lower case over the whole of Unicode (simple mappings), as UTF-8.
std::string lower_utf8(std::string_view text);

} // namespace velmora::entretien
