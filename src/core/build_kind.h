#pragma once

// Whether this executable is the packaged build (the one the installer ships), which its build marks with the
// VELMORA_FROZEN_BUILD definition; any other build (a development or test build from the source tree) is not.
// The one answer every diagnostic gives, so that two lines of one start never disagree on it.

namespace velmora::core {

#ifdef VELMORA_FROZEN_BUILD
inline constexpr bool PACKAGED_BUILD = true;
#else
inline constexpr bool PACKAGED_BUILD = false;
#endif

} // namespace velmora::core
