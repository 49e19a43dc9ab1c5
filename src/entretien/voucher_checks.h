#pragma once

// Whether the other-vaccine voucher can be offered in the interview menu. The voucher module has no
// availability test of its own: making it ready is the whole check. The host hands what makes it ready.

#include <functional>

namespace velmora::entretien::detail {

// Runs `preparer_bon_vaccin` (which throws when the voucher module cannot be made ready) and answers true when
// it returns. A failure, or no preparer at all, logs "[ENTRETIEN] bon vaccin indisponible : <error>" at debug
// level and answers false; the next call tries again.
bool _bon_vaccin_actif(const std::function<void()>& preparer_bon_vaccin);

} // namespace velmora::entretien::detail
