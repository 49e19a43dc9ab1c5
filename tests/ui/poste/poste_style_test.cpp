#include <memory>

#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/poste/poste_fixture.h"
#include "ui/shell/poste_style.h"
#include "ui/shell/wrap_label.h"

namespace velmora::ui::poste {
namespace poste_style_test {

class Hote : public QDialog, public StyleOvela {
public:
    explicit Hote(Echelle scale)
        : StyleOvela(*this, std::move(scale))
    {
    }
    using StyleOvela::_bouton;
    using StyleOvela::_centre_fait;
    using StyleOvela::_centrer_une_fois;
    using StyleOvela::_entete;
    using StyleOvela::_filet;
    using StyleOvela::_titre;
};

TEST(PosteStyle, BricksScaleEachNumberOnItsOwn)
{
    Hote hote(test::echelle_09());
    const std::unique_ptr<QFrame> filet(hote._filet());
    EXPECT_EQ(filet->minimumHeight(), 1);
    EXPECT_EQ(filet->maximumHeight(), 1);
    EXPECT_EQ(filet->styleSheet(), QStringLiteral("background:#e6eaec;"));

    const std::unique_ptr<QLabel> titre(hote._titre(QStringLiteral("Numéro de comptoir")));
    EXPECT_EQ(titre->text(), QStringLiteral("NUMÉRO DE COMPTOIR"));
    EXPECT_EQ(titre->styleSheet(),
        QStringLiteral("color:#2f8c80;font-size:9px;font-weight:800;letter-spacing:1px;background:transparent;"));

    const std::unique_ptr<QPushButton> compact(hote._bouton(QStringLiteral("Garder"), false, true));
    EXPECT_EQ(compact->height(), 31);
    EXPECT_EQ(compact->minimumWidth(), 94);
    EXPECT_EQ(compact->styleSheet(),
        QStringLiteral("QPushButton{background:white;color:#1f2933;border:1px solid #e6eaec;border-radius:8px;"
                       "font-size:11px;font-weight:600;padding:0 13px;}QPushButton:hover{background:#eef2f4;}"
                       "QPushButton:disabled{color:#b0b8bf;}"));
    const std::unique_ptr<QPushButton> primaire(hote._bouton(QStringLiteral("Enregistrer"), true));
    EXPECT_EQ(primaire->height(), 36);
    EXPECT_EQ(primaire->minimumWidth(), 101);
    EXPECT_EQ(primaire->styleSheet(),
        QStringLiteral("QPushButton{background:#3aa99a;color:white;border:none;border-radius:8px;font-size:12px;"
                       "font-weight:700;padding:0 13px;}QPushButton:hover{background:#2f8c80;}"
                       "QPushButton:disabled{background:#cfd8dc;color:#eceff1;}"));

    auto* root = new QVBoxLayout(&hote);
    hote._entete(root, QStringLiteral("Réglages du poste"));
    const auto* bande = qobject_cast<QFrame*>(root->itemAt(0)->widget());
    ASSERT_NE(bande, nullptr);
    EXPECT_EQ(bande->height(), 50);
    EXPECT_EQ(bande->styleSheet(), QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #3aa99a,"
                                                  "stop:1 #2f8c80);border:none;"));
    EXPECT_EQ(bande->findChild<QLabel*>()->text(), QStringLiteral("Réglages du poste"));
}

TEST(PosteStyle, ColouredFrameRadiusIsFourLessThanTheSize)
{
    QFrame cadre;
    cadre.setObjectName(QStringLiteral("ImpCard"));
    QLabel label(&cadre);
    StyleOvela::_cadre_couleurs(&cadre, &label, ERR, 11);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("color:#be123c;font-size:11px;background:transparent;"));
    EXPECT_EQ(cadre.styleSheet(),
        QStringLiteral("QFrame#ImpCard{background:#fff1f2;border:1px solid #fda4af;border-radius:7px;}"));
}

TEST(PosteStyle, DialogIsSizedAndCentredOnItsFirstShowOnly)
{
    Hote hote({});
    auto* root = new QVBoxLayout(&hote);
    root->addWidget(new QLabel(QStringLiteral("contenu")));
    hote.resize(10, 10);
    hote._centrer_une_fois();
    EXPECT_TRUE(hote._centre_fait);
    EXPECT_NE(hote.size(), QSize(10, 10));
    const QRect zone = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(hote.x(), zone.center().x() - hote.width() / 2);
    EXPECT_EQ(hote.y(), std::max(zone.top(), zone.center().y() - hote.height() / 2));

    hote.move(3, 4);
    hote.resize(300, 300);
    hote._centrer_une_fois();
    EXPECT_EQ(hote.pos(), QPoint(3, 4));
    EXPECT_EQ(hote.size(), QSize(300, 300));
}

TEST(PosteStyle, WrapLabelHeightFollowsItsRealWidth)
{
    const QString texte = QStringLiteral("Un numéro par poste, jamais deux fois le même dans l'officine, "
                                         "et encore quelques mots pour couvrir plusieurs lignes à coup sûr.");
    WrapLabel indice(texte, 120);
    EXPECT_EQ(indice.sizeHint().width(), 120);
    EXPECT_EQ(indice.minimumSizeHint(), QSize(0, indice.heightForWidth(120)));

    WrapLabel sans_indice(texte);
    QLabel simple(texte);
    simple.setWordWrap(true);
    EXPECT_EQ(sans_indice.sizeHint().width(), simple.sizeHint().width());

    indice.resize(100, 10);
    const int etroit = indice.minimumSizeHint().height();
    indice.resize(400, 10);
    const int large = indice.minimumSizeHint().height();
    EXPECT_GT(etroit, large);
    EXPECT_EQ(etroit, indice.heightForWidth(100));
}

} // namespace poste_style_test
} // namespace velmora::ui::poste
