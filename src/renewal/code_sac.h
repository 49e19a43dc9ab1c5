#pragma once

// Bag labels: 13 digits beginning with PREFIXE_SAC whose last digit is the EAN-13 check digit.

#include <string_view>

namespace velmora::renewal {

inline constexpr std::string_view PREFIXE_SAC = "29";

// True when the code, trimmed of surrounding white space (a scanner's line end), is a bag-label code.
bool est_code_sac(std::string_view code);

} // namespace velmora::renewal
