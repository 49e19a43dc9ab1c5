#pragma once

// The coverage period of the flu-vaccination voucher: the voucher is offered up to and including the last day
// covered by the form template in use.

#include <optional>

#include <QDate>

namespace velmora::vouchers {

// Last day covered by the flu voucher template.
inline const QDate VALIDE_JUSQUA{2027, 1, 31};

// True when `aujourdhui` (today's local date when not given) is on or before VALIDE_JUSQUA.
bool actif(std::optional<QDate> aujourdhui = std::nullopt);

} // namespace velmora::vouchers
