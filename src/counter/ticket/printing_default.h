#pragma once

// The station's ticket printing switch when nothing says otherwise: the settings file's default for
// `ticket_printing_enabled`. Every reader that is handed no switch (the hub's corner cards, the end-of-sale
// window, the basket send) falls back to this one value, so a station never prints from one screen and refuses
// from another.

namespace velmora::counter {

inline constexpr bool TICKET_PRINTING_ENABLED_DEFAULT = true;

} // namespace velmora::counter
