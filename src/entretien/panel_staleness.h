#pragma once

// When a reopened panel starts afresh: the cystitis test, the colorectal kit and the vaccination vouchers are
// reset when they are reopened STALE_RESET_SECONDS or more after they were closed.

#include <optional>

#include "core/clock.h"
#include "entretien/interview_constants.h"

namespace velmora::entretien {

// `closed_at`: the wall time (seconds) the panel was closed, nothing when it has not been closed since it was
// built or last reopened. Stale when now minus `closed_at` is at least STALE_RESET_SECONDS; a closing time in
// the future (the clock was set back) is not stale.
bool _panel_is_stale(std::optional<double> closed_at, const core::Clock& clock);

} // namespace velmora::entretien
