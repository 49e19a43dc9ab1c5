#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/poste/poste_fixture.h"
#include "ui/poste/poste_settings_dialog.h"
#include "ui/shell/wrap_label.h"
#include "support/shown_tooltip.h"

namespace velmora::ui::poste {
namespace poste_imprimante_card_test {

using Choix = std::optional<std::pair<std::string, std::string>>;

struct Carte {
    std::shared_ptr<test::Appels> appels = std::make_shared<test::Appels>();
    std::shared_ptr<settings::poste::ImprimantePoste> imp;
    Choix reponse{};
    int ouvertures = 0;
    std::unique_ptr<PosteSettingsDialog> d;

    Carte(bool actif, std::string nom, bool avec_retrait = true)
        : imp(test::contrat({}, appels, actif, std::move(nom), "escpos"))
    {
        if (!avec_retrait) {
            imp->retirer = {};
        }
        d = std::make_unique<PosteSettingsDialog>(QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("1"),
            PosteSettingsOptions{
                .imprimante = imp,
                .ouvrir_imprimante = [this](const auto&, const Echelle&, QWidget*) {
                    ++ouvertures;
                    return reponse;
                },
            });
    }

    QString texte() const { return d->imp_texte()->text(); }
    bool lien() const { return !d->imp_lien_retirer()->isHidden(); }
    bool garder() const { return !d->imp_btn2()->isHidden(); }
    void retirer_demande() const { Q_EMIT d->imp_lien_retirer()->linkActivated(QStringLiteral("#")); }
};

TEST(PosteImprimanteCard, DescribesThePrinterOfTheContract)
{
    Carte local(true, "EPSON TM-T20");
    EXPECT_EQ(local.texte(), QStringLiteral("<b>EPSON TM-T20</b><br>Branchée sur ce poste"));
    EXPECT_EQ(local.d->imp_cadre()->styleSheet(),
        QStringLiteral("QFrame#ImpCard{background:#f6f8f9;border:1px solid #e6eaec;border-radius:8px;}"));
    EXPECT_EQ(local.d->imp_btn()->text(), QStringLiteral("Changer"));
    EXPECT_TRUE(local.lien());
    EXPECT_FALSE(local.garder());

    Carte partagee(true, R"(\\caisse2\EPSON)");
    EXPECT_EQ(partagee.texte(), QStringLiteral("<b>EPSON</b><br>Partagée par caisse2"));
    EXPECT_EQ(velmora::testing::shown_tooltip(*partagee.d->imp_texte()), QStringLiteral(R"(\\caisse2\EPSON)"));

    Carte balisee(false, "<i>EPSON</i> & TM");
    EXPECT_EQ(velmora::testing::shown_tooltip(*balisee.d->imp_texte()), QStringLiteral("<i>EPSON</i> & TM"));

    Carte aucune(false, "EPSON TM-T20");
    EXPECT_EQ(aucune.texte(),
        QStringLiteral("<b>Aucune imprimante</b><br>Ce poste n'imprime ni les conseils ni les éligibilités."));
    EXPECT_EQ(aucune.d->imp_btn()->text(), QStringLiteral("Configurer"));
    EXPECT_EQ(aucune.d->imp_btn()->styleSheet(),
        QStringLiteral("QPushButton{background:#3aa99a;color:white;border:none;border-radius:9px;font-size:12px;"
                       "font-weight:700;padding:0 14px;}QPushButton:hover{background:#2f8c80;}"
                       "QPushButton:disabled{background:#cfd8dc;color:#eceff1;}"));
    EXPECT_FALSE(aucune.lien());

    Carte avec_retrait(true, "EPSON");
    Carte sans_lien(true, "EPSON", false);
    EXPECT_TRUE(avec_retrait.lien());
    EXPECT_FALSE(sans_lien.lien());
}

TEST(PosteImprimanteCard, NamesThatLookLikeMarkupShowAsWritten)
{
    Carte c(true, R"(\\<i>hote\<b>EPSON</b>)");
    EXPECT_EQ(c.texte(), QStringLiteral("<b>&lt;b&gt;EPSON&lt;/b&gt;</b><br>Partagée par &lt;i&gt;hote"));

    // A name of any length, line breaks included: each part cut on one line, the whole in the tooltip.
    const std::string longue = std::string(5000, 'h') + "\n[X]";
    Carte longs(true, "\\\\" + longue + "\\" + longue);
    EXPECT_TRUE(longs.texte().startsWith(QStringLiteral("<b>") + QString(80, QLatin1Char('h')) + QChar(0x2026)
                                         + QStringLiteral("</b><br>Partagée par hhh")))
        << longs.texte().toStdString();
    EXPECT_EQ(longs.texte().count(QChar(0x2026)), 2);
    EXPECT_LT(longs.texte().size(), 200);
    EXPECT_EQ(velmora::testing::shown_tooltip(*longs.d->imp_texte()).size(), TOOLTIP_MAX_CHARS + 1);
}

TEST(PosteImprimanteCard, RemovalAsksThenActsThroughTheContract)
{
    Carte c(true, "EPSON TM-T20");
    c.retirer_demande();
    EXPECT_EQ(c.texte(), QStringLiteral("<b>Retirer l'imprimante ?</b><br>Plus aucun ticket ne sortira de ce poste."));
    EXPECT_TRUE(c.garder());
    EXPECT_FALSE(c.lien());
    EXPECT_EQ(c.d->imp_btn()->styleSheet(),
        QStringLiteral("QPushButton{background:#be123c;color:white;border:none;border-radius:9px;font-size:12px;"
                       "font-weight:700;padding:0 14px;}QPushButton:hover{background:#9f1239;}"));

    QTest::mouseClick(c.d->imp_btn2(), Qt::LeftButton);
    EXPECT_EQ(c.texte(), QStringLiteral("<b>EPSON TM-T20</b><br>Branchée sur ce poste"));
    EXPECT_EQ(c.appels->retraits, 0);

    c.retirer_demande();
    QTest::mouseClick(c.d->imp_btn(), Qt::LeftButton);
    EXPECT_EQ(c.appels->retraits, 1);
    EXPECT_FALSE(c.imp->actif);
    EXPECT_EQ(c.imp->nom, "EPSON TM-T20");
    EXPECT_EQ(c.texte(),
        QStringLiteral("<b>Imprimante retirée</b><br>Ce poste n'imprime plus. Vous pourrez en remettre une ici."));
    EXPECT_EQ(velmora::testing::shown_tooltip(*c.d->imp_texte()), QStringLiteral("EPSON TM-T20"));
    EXPECT_EQ(c.d->imp_btn()->text(), QStringLiteral("Configurer"));
    EXPECT_EQ(c.ouvertures, 0);

    // Cancelling the settings dialog undoes nothing.
    c.d->reject();
    EXPECT_FALSE(c.imp->actif);
}

TEST(PosteImprimanteCard, FailedRemovalLeavesThePrinterActive)
{
    Carte c(true, "EPSON TM-T20");
    c.imp->retirer = [] { throw std::runtime_error("disque plein"); };
    c.retirer_demande();
    QTest::mouseClick(c.d->imp_btn(), Qt::LeftButton);
    EXPECT_TRUE(c.imp->actif);
    EXPECT_EQ(c.texte(), QStringLiteral("<b>EPSON TM-T20</b><br>Branchée sur ce poste"));
    EXPECT_TRUE(c.lien());
}

TEST(PosteImprimanteCard, AcceptedPrinterDialogActivatesTheCardAndCancelChangesNothing)
{
    Carte c(false, "");
    c.d->show();
    const QSize avant = c.d->size();
    QTest::mouseClick(c.d->imp_btn(), Qt::LeftButton);
    EXPECT_EQ(c.ouvertures, 1);
    EXPECT_FALSE(c.imp->actif);
    EXPECT_EQ(c.d->size(), avant);

    c.reponse = std::make_pair(std::string(R"(\\caisse2\EPSON)"), std::string("gdi"));
    QTest::mouseClick(c.d->imp_btn(), Qt::LeftButton);
    EXPECT_TRUE(c.imp->actif);
    EXPECT_EQ(c.imp->nom, R"(\\caisse2\EPSON)");
    EXPECT_EQ(c.imp->backend, "gdi");
    EXPECT_EQ(c.texte(), QStringLiteral("✓ <b>EPSON</b><br>Impression activée. Partagée par caisse2."));
    EXPECT_EQ(c.d->imp_cadre()->styleSheet(),
        QStringLiteral("QFrame#ImpCard{background:#ecfdf5;border:1px solid #bbf7d0;border-radius:8px;}"));
    EXPECT_EQ(c.d->imp_btn()->text(), QStringLiteral("Changer"));
    EXPECT_TRUE(c.lien());
    // The card never activates by itself: the printer dialog does.
    EXPECT_TRUE(c.appels->activations.empty());
}

} // namespace poste_imprimante_card_test
} // namespace velmora::ui::poste
