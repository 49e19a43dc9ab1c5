#include "ui/printer/ligne_imprimante.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "settings/poste_rules.h"
#include "ui/shell/plain_label.h"

namespace velmora::ui::poste {

namespace sp = settings::poste;

LigneImprimante::LigneImprimante(
    const std::string& nom, std::string_view genre, bool recommandee, const Echelle& s, int largeur)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const auto [lisible, origine] = sp::nom_affiche(nom);
    const bool bureau = genre == sp::GENRE_BUREAU;
    const auto px = [&s](int n) { return QString::number(s(n)); };

    auto* ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(s(12), s(6), s(10), s(6));
    ligne->setSpacing(s(8));
    auto* colonne = new QVBoxLayout();
    colonne->setSpacing(0);
    ligne->addLayout(colonne, 1);

    auto* premiere = new QLabel();
    premiere->setTextFormat(Qt::PlainText);
    premiere->setStyleSheet(QStringLiteral("color:") + qcouleur(bureau ? OVELA.muted : OVELA.text)
        + QStringLiteral(";font-size:") + px(13) + QStringLiteral("px;font-weight:")
        + (bureau ? QStringLiteral("500") : QStringLiteral("650")) + QStringLiteral(";background:transparent;"));
    // Elided with the font the style sheet gives the label.
    premiere->ensurePolished();
    premiere->setText(premiere->fontMetrics().elidedText(
        QString::fromStdString(lisible), Qt::ElideRight, largeur - s(150)));
    colonne->addWidget(premiere);

    QString seconde_texte;
    if (bureau) {
        seconde_texte = QStringLiteral("Bureau ou virtuelle — pas pour les tickets");
    } else if (!origine.empty()) {
        seconde_texte = QString::fromStdString(sp::detail::_majuscule(origine));
    } else {
        seconde_texte = genre == sp::GENRE_TICKET ? QStringLiteral("Imprimante ticket")
                                                  : QStringLiteral("Branchée sur ce poste");
    }
    auto* seconde = new QLabel(seconde_texte);
    seconde->setTextFormat(Qt::PlainText);
    seconde->setStyleSheet(QStringLiteral("color:") + qcouleur(OVELA.muted) + QStringLiteral(";font-size:") + px(11)
        + QStringLiteral("px;background:transparent;"));
    colonne->addWidget(seconde);

    if (recommandee) {
        auto* badge = new QLabel(QStringLiteral("Recommandée"));
        badge->setObjectName(QStringLiteral("Recommandee"));
        badge->setStyleSheet(QStringLiteral("color:") + qcouleur(OVELA.accent2)
            + QStringLiteral(";background:#dff3ef;border-radius:") + px(8) + QStringLiteral("px;font-size:") + px(10)
            + QStringLiteral("px;font-weight:800;padding:") + px(3) + QStringLiteral("px ") + px(8)
            + QStringLiteral("px;"));
        ligne->addWidget(badge, 0, Qt::AlignVCenter);
    }
    setToolTip(plain_tooltip(QString::fromStdString(nom)));
}

} // namespace velmora::ui::poste
