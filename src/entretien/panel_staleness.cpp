#include "entretien/panel_staleness.h"

namespace velmora::entretien {

bool _panel_is_stale(std::optional<double> closed_at, const core::Clock& clock)
{
    if (!closed_at) {
        return false;
    }
    return clock.wall() - *closed_at >= STALE_RESET_SECONDS;
}

} // namespace velmora::entretien
