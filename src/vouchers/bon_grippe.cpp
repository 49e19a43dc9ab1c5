#include "vouchers/bon_grippe.h"

namespace velmora::vouchers {

bool actif(std::optional<QDate> aujourdhui)
{
    return aujourdhui.value_or(QDate::currentDate()) <= VALIDE_JUSQUA;
}

} // namespace velmora::vouchers
