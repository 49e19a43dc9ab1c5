#include "renewal/ui/style_renouv.h"

#include <QPushButton>

namespace velmora::renewal {

entretien::Scale echelle_ou_identite(entretien::Scale s)
{
    if (s) {
        return s;
    }
    return [](double v) { return static_cast<int>(v); };
}

QPushButton* bouton_renouv(const QString& texte, bool plein, const entretien::Scale& s, QWidget* parent)
{
    auto* bouton = new QPushButton(texte, parent);
    bouton->setCursor(Qt::PointingHandCursor);
    bouton->setMinimumHeight(s(36));
    const QString fond = plein ? QString::fromUtf8(PAL.accent) : QStringLiteral("white");
    const QString texte_c = plein ? QStringLiteral("white") : QString::fromUtf8(PAL.dark);
    const QString bord = plein ? QStringLiteral("none") : QStringLiteral("1px solid #99f6e4");
    bouton->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:%3;font-weight:800;"
                                         "border-radius:%4px;padding:0 %5px;font-size:%6px;}"
                                         "QPushButton:disabled{background:#cbd5e1;color:#fff;}")
                              .arg(fond, texte_c, bord)
                              .arg(s(9))
                              .arg(s(12))
                              .arg(s(13)));
    return bouton;
}

} // namespace velmora::renewal
