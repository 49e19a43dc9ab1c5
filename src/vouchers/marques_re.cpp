#include "vouchers/marques_re.h"

#include <QString>

namespace velmora::vouchers {

QRegularExpression marques_re(std::span<const std::string_view> marques)
{
    QString alternatives;
    for (const std::string_view marque : marques) {
        if (!alternatives.isEmpty()) {
            alternatives.append(u'|');
        }
        alternatives.append(QString::fromUtf8(marque.data(), static_cast<qsizetype>(marque.size())));
    }
    QRegularExpression re(QStringLiteral("\\b(%1)").arg(alternatives),
                          QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

} // namespace velmora::vouchers
