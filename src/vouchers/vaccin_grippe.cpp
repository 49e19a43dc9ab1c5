#include "vouchers/vaccin_grippe.h"

#include <QRegularExpression>

#include "vouchers/marques_re.h"
#include "vouchers/texte_normalise.h"

namespace velmora::vouchers {

namespace {

const QRegularExpression& vaccin_flu_re()
{
    static const QRegularExpression re = marques_re(VACCINS_GRIPPE);
    return re;
}

} // namespace

std::optional<std::string> vaccin_grippe(std::string_view libelle)
{
    const QString normalise = majuscules_reduites(depuis_utf8(libelle));
    if (normalise.isEmpty() || !vaccin_flu_re().match(normalise).hasMatch()) {
        return std::nullopt;
    }
    return normalise.toStdString();
}

} // namespace velmora::vouchers
