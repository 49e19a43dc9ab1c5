#include "ui/shell/poste_style.h"

#include <QCursor>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velmora::ui::poste {

Echelle echelle_ou_identite(Echelle scale)
{
    if (scale) {
        return scale;
    }
    return [](int n) { return n; };
}

StyleOvela::StyleOvela(QDialog& hote, Echelle scale)
    : _s(echelle_ou_identite(std::move(scale)))
    , hote_(hote)
{
}

QLabel* StyleOvela::_titre(const QString& texte) const
{
    auto* label = new QLabel(texte.toUpper());
    label->setStyleSheet(QStringLiteral("color:") + qcouleur(OVELA.accent2) + QStringLiteral(";font-size:") + _px(10)
        + QStringLiteral("px;font-weight:800;letter-spacing:1px;background:transparent;"));
    return label;
}

QFrame* StyleOvela::_filet() const
{
    auto* filet = new QFrame();
    filet->setFixedHeight(1);
    filet->setStyleSheet(QStringLiteral("background:") + qcouleur(OVELA.border) + QStringLiteral(";"));
    return filet;
}

QString StyleOvela::_css_bouton(bool primaire, bool compact) const
{
    const QString police = _px(compact ? 12 : 13);
    if (primaire) {
        return QStringLiteral("QPushButton{background:") + qcouleur(OVELA.accent)
            + QStringLiteral(";color:white;border:none;border-radius:") + _px(9) + QStringLiteral("px;font-size:")
            + police + QStringLiteral("px;font-weight:700;padding:0 ") + _px(14)
            + QStringLiteral("px;}QPushButton:hover{background:") + qcouleur(OVELA.accent2)
            + QStringLiteral(";}QPushButton:disabled{background:#cfd8dc;color:#eceff1;}");
    }
    return QStringLiteral("QPushButton{background:white;color:") + qcouleur(OVELA.text)
        + QStringLiteral(";border:1px solid ") + qcouleur(OVELA.border) + QStringLiteral(";border-radius:") + _px(9)
        + QStringLiteral("px;font-size:") + police + QStringLiteral("px;font-weight:600;padding:0 ") + _px(14)
        + QStringLiteral("px;}QPushButton:hover{background:") + qcouleur(OVELA.bg)
        + QStringLiteral(";}QPushButton:disabled{color:#b0b8bf;}");
}

QPushButton* StyleOvela::_bouton(const QString& texte, bool primaire, bool compact) const
{
    auto* bouton = new QPushButton(texte);
    bouton->setFixedHeight(_s(compact ? 34 : 40));
    bouton->setMinimumWidth(_s(compact ? 104 : 112));
    bouton->setCursor(Qt::PointingHandCursor);
    bouton->setStyleSheet(_css_bouton(primaire, compact));
    return bouton;
}

QVBoxLayout* StyleOvela::_charpente(const QString& titre, int largeur, int espacement) const
{
    hote_.setWindowTitle(titre);
    hote_.setFixedWidth(largeur);
    hote_.setStyleSheet(QStringLiteral("QDialog{background:white;}"));

    auto* root = new QVBoxLayout(&hote_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _entete(root, titre);

    auto* corps = new QVBoxLayout();
    corps->setContentsMargins(_s(20), _s(14), _s(20), _s(16));
    corps->setSpacing(espacement);
    root->addLayout(corps);
    return corps;
}

void StyleOvela::_entete(QVBoxLayout* root, const QString& titre) const
{
    auto* bande = new QFrame();
    bande->setStyleSheet(QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 ")
        + qcouleur(OVELA.accent) + QStringLiteral(",stop:1 ") + qcouleur(OVELA.accent2)
        + QStringLiteral(");border:none;"));
    bande->setFixedHeight(_s(56));
    auto* ligne = new QHBoxLayout(bande);
    ligne->setContentsMargins(_s(18), 0, _s(18), 0);
    auto* label = new QLabel(titre);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color:white;font-size:") + _px(16)
        + QStringLiteral("px;font-weight:800;background:transparent;"));
    ligne->addWidget(label);
    ligne->addStretch(1);
    root->addWidget(bande);
}

void StyleOvela::_cadre_couleurs(QFrame* cadre, QLabel* label, const Couleurs& couleurs, int taille)
{
    label->setStyleSheet(QStringLiteral("color:") + qcouleur(couleurs.texte) + QStringLiteral(";font-size:")
        + QString::number(taille) + QStringLiteral("px;background:transparent;"));
    cadre->setStyleSheet(QStringLiteral("QFrame#") + cadre->objectName() + QStringLiteral("{background:")
        + qcouleur(couleurs.fond) + QStringLiteral(";border:1px solid ") + qcouleur(couleurs.bord)
        + QStringLiteral(";border-radius:") + QString::number(taille - 4) + QStringLiteral("px;}"));
}

void StyleOvela::_centrer_une_fois()
{
    if (_centre_fait) {
        return;
    }
    _centre_fait = true;
    hote_.adjustSize();
    const QScreen* ecran = QGuiApplication::primaryScreen();
    if (ecran == nullptr) {
        return;
    }
    const QRect zone = ecran->availableGeometry();
    const int x = zone.center().x() - hote_.width() / 2;
    const int y = std::max(zone.top(), zone.center().y() - hote_.height() / 2);
    hote_.move(x, y);
}

} // namespace velmora::ui::poste
