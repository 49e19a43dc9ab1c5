#include <memory>
#include <string>
#include <vector>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ui/poste/poste_fixture.h"
#include "ui/poste/poste_settings_dialog.h"
#include "ui/shell/wrap_label.h"

namespace velmora::ui::poste {
namespace poste_settings_dialog_test {

std::unique_ptr<PosteSettingsDialog> ouvrir(long long comptoir, const char* pris, Echelle scale = test::echelle_09())
{
    return std::make_unique<PosteSettingsDialog>(QStringLiteral("12345"), QStringLiteral("POSTE-1"),
        QStringLiteral("1.2.3"),
        PosteSettingsOptions{.comptoir = comptoir, .pris = nlohmann::json::parse(pris), .scale = std::move(scale)});
}

// The state the number section shows, read from its widgets.
struct Vue {
    int valeur;
    QString banniere;
    QString liste;
    bool liste_visible;
    bool sugg_visible;
    QString save;
    bool save_actif;
};

Vue vue(const PosteSettingsDialog& d)
{
    return {d.spin()->value(), d.banniere()->text(), d.lbl_pris()->text(), !d.lbl_pris()->isHidden(),
        !d.sugg()->isHidden(), d.save()->text(), d.save()->isEnabled()};
}

TEST(PosteSettingsDialog, OpensWithoutNumberWarningAndAllowsSavingZero)
{
    auto d = ouvrir(0, "[1, 2]");
    const Vue v = vue(*d);
    EXPECT_EQ(v.valeur, 0);
    EXPECT_EQ(v.banniere, QStringLiteral("⚠ Poste non numéroté — il est confondu avec les autres."));
    EXPECT_EQ(v.liste, QStringLiteral("Déjà pris : <b>1</b>  ·  <b>2</b>"));
    EXPECT_TRUE(v.liste_visible);
    EXPECT_TRUE(v.sugg_visible);
    EXPECT_EQ(d->sugg()->text(), QStringLiteral("Utiliser 3"));
    EXPECT_EQ(v.save, QStringLiteral("Enregistrer quand même"));
    EXPECT_TRUE(v.save_actif);
    // Scaled at 0.9, each number on its own: s(9) = 8, s(20) = 18, s(8) = 7, s(12) = 11; the 2 px border is not.
    EXPECT_EQ(d->spin()->styleSheet(), QStringLiteral("QSpinBox{border:2px solid #fcd34d;border-radius:8px;"
                                                      "font-size:18px;font-weight:800;color:#1f2933;background:white;}"));
    EXPECT_EQ(d->cadre()->styleSheet(),
        QStringLiteral("QFrame#Banner{background:#fffbeb;border:1px solid #fcd34d;border-radius:7px;}"));
    EXPECT_EQ(d->banniere()->styleSheet(), QStringLiteral("color:#92400e;font-size:11px;background:transparent;"));
    EXPECT_EQ(d->identite()->text(), QStringLiteral("Pharmacie 12345  ·  POSTE-1  ·  Velmora 1.2.3"));
    EXPECT_EQ(d->width(), 387);

    QSignalSpy saved(d.get(), &PosteSettingsDialog::saved);
    QTest::mouseClick(d->save(), Qt::LeftButton);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toInt(), 0);
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST(PosteSettingsDialog, OwnNumberInTheTakenListOpensOnTheConflict)
{
    auto d = ouvrir(2, "[1, 2]");
    Vue v = vue(*d);
    EXPECT_EQ(v.banniere, QStringLiteral("✕ Le numéro <b>2</b> est déjà pris — choisissez-en un autre."));
    EXPECT_EQ(v.liste, QStringLiteral("Déjà pris : <b>1</b>  ·  <b style='color:#be123c;'>2</b>"));
    EXPECT_TRUE(v.sugg_visible);
    EXPECT_EQ(v.save, QStringLiteral("Enregistrer"));
    EXPECT_FALSE(v.save_actif);
    EXPECT_EQ(d->cadre()->styleSheet(),
        QStringLiteral("QFrame#Banner{background:#fff1f2;border:1px solid #fda4af;border-radius:7px;}"));

    QTest::mouseClick(d->plus(), Qt::LeftButton);
    v = vue(*d);
    EXPECT_EQ(v.valeur, 3);
    EXPECT_EQ(v.banniere, QStringLiteral("✓ Ce poste devient le <b>comptoir 3</b>."));
    EXPECT_EQ(v.liste, QStringLiteral("Déjà pris : <b>1</b>  ·  <b>2</b>"));
    EXPECT_FALSE(v.sugg_visible);
    EXPECT_TRUE(v.save_actif);
    EXPECT_EQ(d->spin()->styleSheet(), QStringLiteral("QSpinBox{border:2px solid #bbf7d0;border-radius:8px;"
                                                      "font-size:18px;font-weight:800;color:#1f2933;background:white;}"));

    // Back to the clash, then the suggestion.
    d->spin()->setValue(1);
    EXPECT_FALSE(d->save()->isEnabled());
    QTest::mouseClick(d->sugg(), Qt::LeftButton);
    EXPECT_EQ(d->spin()->value(), 3);
    EXPECT_TRUE(d->save()->isEnabled());
}

TEST(PosteSettingsDialog, EnterKeepsTheTypedNumberAndItsConflict)
{
    auto d = ouvrir(0, "[1, 2, 4]");
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    d->spin()->setFocus();
    d->spin()->selectAll();
    QTest::keyClicks(d->spin(), "2");
    QTest::keyClick(d->spin(), Qt::Key_Return);
    QTest::keyClick(d->spin(), Qt::Key_Enter);
    const Vue v = vue(*d);
    EXPECT_EQ(v.valeur, 2);
    EXPECT_EQ(v.banniere, QStringLiteral("✕ Le numéro <b>2</b> est déjà pris — choisissez-en un autre."));
    EXPECT_TRUE(v.sugg_visible);
    EXPECT_FALSE(v.save_actif);
    EXPECT_TRUE(d->isVisible());
}

TEST(PosteSettingsDialog, NumberStaysWithinItsBounds)
{
    struct Case {
        long long comptoir;
        int attendu;
    };
    for (const Case c : {Case{150, 99}, Case{-4, 0}, Case{42, 42}}) {
        EXPECT_EQ(ouvrir(c.comptoir, "[]")->spin()->value(), c.attendu) << c.comptoir;
    }
    auto zero = ouvrir(0, "[]");
    QSignalSpy change_zero(zero->spin(), &QSpinBox::valueChanged);
    QTest::mouseClick(zero->moins(), Qt::LeftButton);
    EXPECT_EQ(change_zero.count(), 0);
    EXPECT_FALSE(zero->lbl_pris()->isVisibleTo(zero.get()));
    EXPECT_EQ(zero->sugg()->text(), QStringLiteral("Utiliser 1"));

    auto max = ouvrir(99, "[]");
    QSignalSpy change_max(max->spin(), &QSpinBox::valueChanged);
    QTest::mouseClick(max->plus(), Qt::LeftButton);
    EXPECT_EQ(change_max.count(), 0);
    EXPECT_EQ(max->moins()->focusPolicy(), Qt::NoFocus);
}

TEST(PosteSettingsDialog, SavedPrecedesAcceptanceEvenUnchangedAndCancelEmitsNothing)
{
    auto d = ouvrir(4, "[1]");
    std::vector<int> resultat_pendant;
    QObject::connect(d.get(), &PosteSettingsDialog::saved, d.get(), [&](int) { resultat_pendant.push_back(d->result()); });
    QSignalSpy saved(d.get(), &PosteSettingsDialog::saved);
    QTest::mouseClick(d->save(), Qt::LeftButton);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toInt(), 4);
    EXPECT_EQ(resultat_pendant, std::vector<int>{QDialog::Rejected});
    EXPECT_EQ(d->result(), QDialog::Accepted);

    auto annule = ouvrir(4, "[1]");
    QSignalSpy rien(annule.get(), &PosteSettingsDialog::saved);
    annule->show();
    QTest::keyClick(annule.get(), Qt::Key_Escape);
    EXPECT_EQ(annule->result(), QDialog::Rejected);
    EXPECT_FALSE(annule->isVisible());
    EXPECT_EQ(rien.count(), 0);
}

TEST(PosteSettingsDialog, BannerKeepsOneHeightThatFitsEveryMessage)
{
    auto d = ouvrir(0, "[5]");
    d->show();
    const int hauteur = d->banniere()->height();
    for (const int v : {0, 5, 99}) {
        d->spin()->setValue(v);
        EXPECT_EQ(d->banniere()->height(), hauteur) << v;
        EXPECT_GE(hauteur, d->banniere()->heightForWidth(d->banniere()->width())) << v;
    }
}

TEST(PosteSettingsDialog, WithoutScaleOrPrinterTheSizesAreAsWritten)
{
    auto d = ouvrir(3, "[]", {});
    EXPECT_EQ(d->width(), 430);
    EXPECT_EQ(d->imp_cadre(), nullptr);
    EXPECT_EQ(d->spin()->styleSheet(), QStringLiteral("QSpinBox{border:2px solid #bbf7d0;border-radius:9px;"
                                                      "font-size:20px;font-weight:800;color:#1f2933;background:white;}"));
    EXPECT_EQ(d->moins()->text(), QStringLiteral("−"));
    EXPECT_EQ(d->moins()->styleSheet(),
        QStringLiteral("QToolButton{background:#eef2f4;color:#2f8c80;border:none;border-radius:9px;font-size:20px;"
                       "font-weight:800;padding-bottom:3px;}QToolButton:hover{background:#dfe8eb;}"));
    EXPECT_EQ(d->sugg()->styleSheet(),
        QStringLiteral("QPushButton{background:#eef2f4;color:#2f8c80;border:none;border-radius:8px;font-size:12px;"
                       "font-weight:700;padding:0 14px;}QPushButton:hover{background:#e2ebee;}"));
}

} // namespace poste_settings_dialog_test
} // namespace velmora::ui::poste
