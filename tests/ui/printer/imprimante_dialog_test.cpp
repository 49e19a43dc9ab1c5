#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/printer/imprimante_dialog.h"
#include "ui/poste/poste_fixture.h"
#include "ui/shell/wrap_label.h"
#include "support/shown_tooltip.h"
#include "ui/enter_key_check.h"

namespace velmora::ui::poste {
namespace imprimante_dialog_test {

const std::string RECU = "EPSON TM-T20 Receipt";
const std::string RECU2 = "Star TSP100";
const std::string BUREAU = "HP LaserJet Pro";
const std::string AUTRE = "Brother X";
const std::string PARTAGEE = R"(\\CAISSE2\EPSON TM-T20)";

const QString BANDEAU_ERREUR_FIN = QStringLiteral(".<br>Vérifiez que l'imprimante est allumée, ou choisissez-en une autre.");

struct Banc {
    std::shared_ptr<test::Appels> appels = std::make_shared<test::Appels>();
    std::shared_ptr<settings::poste::ImprimantePoste> imp;
    std::unique_ptr<ImprimanteDialog> d;

    explicit Banc(std::shared_ptr<settings::poste::ImprimantePoste> contrat, Echelle scale = {})
        : imp(std::move(contrat))
        , d(std::make_unique<ImprimanteDialog>(imp, std::move(scale)))
    {
    }

    static Banc sur(std::vector<std::string> noms, bool actif = false, std::string nom = {}, std::string backend = {},
        settings::poste::ResultatTest resultat = {true, std::nullopt})
    {
        auto appels = std::make_shared<test::Appels>();
        Banc b(test::contrat(std::move(noms), appels, actif, std::move(nom), std::move(backend), std::move(resultat)));
        b.appels = appels;
        return b;
    }

    // Prints the test ticket on the worker and waits for its outcome on the GUI thread.
    void tester() const
    {
        QSignalSpy fini(d.get(), &ImprimanteDialog::_test_fini);
        QTest::mouseClick(d->btn_test(), Qt::LeftButton);
        ASSERT_TRUE(fini.wait(5000));
    }

    std::vector<std::string> rangees() const
    {
        std::vector<std::string> noms;
        for (int i = 0; i < d->liste()->count(); ++i) {
            noms.push_back(d->liste()->item(i)->data(Qt::UserRole).toString().toStdString());
        }
        return noms;
    }

    QString bandeau() const { return d->cadre()->isHidden() ? QString() : d->banniere()->text(); }
    QString badge(int rangee) const
    {
        const auto* badge = d->liste()->itemWidget(d->liste()->item(rangee))->findChild<QLabel*>(
            QStringLiteral("Recommandee"));
        return badge == nullptr ? QString() : badge->text();
    }
};

TEST(ImprimanteDialog, ListHeightsFollowTheRowCountScaledNumberByNumber)
{
    const std::vector<std::string> noms = {"A", "B", "C", "D", "E"};
    for (std::size_t n = 1; n <= 5; ++n) {
        const Banc b(test::contrat({noms.begin(), noms.begin() + static_cast<long>(n)}, std::make_shared<test::Appels>()));
        const std::vector<int> hauteurs = {58, 106, 154, 202, 202};
        EXPECT_EQ(b.d->liste()->height(), hauteurs[n - 1]) << n;
    }
    const Banc quatre(test::contrat({"A", "B", "C", "D"}, std::make_shared<test::Appels>()), test::echelle_09());
    EXPECT_EQ(quatre.d->liste()->height(), 4 * (41 + 2) + 9);
}

TEST(ImprimanteDialog, RanksRecommendsAndSelectsTheFirstRow)
{
    Banc reco = Banc::sur({BUREAU, AUTRE, RECU, RECU2});
    EXPECT_EQ(reco.rangees(), (std::vector<std::string>{RECU, RECU2, AUTRE, BUREAU}));
    EXPECT_EQ(reco.badge(0), QStringLiteral("Recommandée"));
    EXPECT_EQ(reco.badge(1), QString());
    EXPECT_EQ(reco.d->nom_choisi(), RECU);
    EXPECT_EQ(reco.bandeau(), QString());
    EXPECT_EQ(reco.d->liste()->itemWidget(reco.d->liste()->item(3))->findChildren<QLabel*>().at(1)->text(),
        QStringLiteral("Bureau ou virtuelle — pas pour les tickets"));

    Banc actif = Banc::sur({BUREAU, AUTRE, RECU}, true, AUTRE);
    EXPECT_EQ(actif.d->nom_choisi(), AUTRE);

    Banc disparue = Banc::sur({BUREAU, RECU}, true, "Ancienne");
    EXPECT_EQ(disparue.d->nom_choisi(), "");
    EXPECT_EQ(disparue.bandeau(), QStringLiteral("Choisissez l'imprimante qui sort les tickets <b>à ce comptoir</b>."));
    EXPECT_FALSE(disparue.d->btn_test()->isEnabled());
    EXPECT_EQ(disparue.d->btn_test()->text(), QStringLiteral("Imprimer un ticket test"));
    EXPECT_FALSE(disparue.d->btn_activer()->isEnabled());
    EXPECT_TRUE(disparue.d->question()->isHidden());

    Banc bureaux = Banc::sur({BUREAU, "Microsoft Print to PDF"});
    EXPECT_EQ(bureaux.d->nom_choisi(), "");
    EXPECT_EQ(bureaux.badge(0), QString());
}

TEST(ImprimanteDialog, NoPrinterShowsTheMessage)
{
    auto lister_en_panne = test::contrat({}, std::make_shared<test::Appels>());
    lister_en_panne->lister = []() -> std::vector<std::string> { throw std::runtime_error("spooler"); };
    for (auto& imp : {test::contrat({}, std::make_shared<test::Appels>()), lister_en_panne}) {
        const Banc b(imp);
        EXPECT_TRUE(b.d->liste()->isHidden());
        EXPECT_FALSE(b.d->message_vide()->isHidden());
        EXPECT_EQ(b.d->message_vide()->text(), QStringLiteral("Aucune imprimante installée dans Windows sur ce PC. "
                                                              "Ajoutez-la d'abord dans les paramètres Windows."));
        EXPECT_EQ(b.d->nom_choisi(), "");
    }
}

TEST(ImprimanteDialog, SharedPrinterTravelsByItsRawNameAndNamesItsHostEscaped)
{
    Banc b = Banc::sur({PARTAGEE, R"(\\<b>X\TM-T88 ticket)"}, true, PARTAGEE);
    EXPECT_EQ(b.bandeau(),
        QStringLiteral("Imprimante partagée : les tickets de ce poste sortiront au poste <b>CAISSE2</b>."));
    EXPECT_EQ(velmora::testing::shown_tooltip(*b.d->liste()->itemWidget(b.d->liste()->item(0))),
              QString::fromStdString(PARTAGEE));
    EXPECT_EQ(velmora::testing::shown_tooltip(*b.d->liste()->itemWidget(b.d->liste()->item(1))),
              QStringLiteral(R"(\\<b>X\TM-T88 ticket)"));
    b.d->liste()->setCurrentRow(1);
    EXPECT_EQ(b.bandeau(),
        QStringLiteral("Imprimante partagée : les tickets de ce poste sortiront au poste <b>&lt;b&gt;X</b>."));
    b.d->liste()->setCurrentRow(0);

    b.tester();
    QTest::mouseClick(b.d->btn_oui(), Qt::LeftButton);
    QTest::mouseClick(b.d->btn_activer(), Qt::LeftButton);
    EXPECT_EQ(b.appels->tests.at(0), std::make_pair(PARTAGEE, std::string("escpos")));
    EXPECT_EQ(b.appels->activations.at(0), std::make_pair(PARTAGEE, std::string("escpos")));
    EXPECT_EQ(b.d->choix, std::make_optional(std::make_pair(PARTAGEE, std::string("escpos"))));
    EXPECT_EQ(b.d->result(), QDialog::Accepted);
}

TEST(ImprimanteDialog, BackendHandlersFollowTheirTable)
{
    struct Case {
        std::string depart;
        std::string apres_rangee;
        std::string apres_lien;
    };
    const std::vector<Case> cases = {
        {"escpos", "escpos", "gdi"},
        {"gdi", "gdi", "escpos"},
        {"escpos_legacy", "escpos", "escpos"},
        {"", "escpos", "gdi"},
        {"autre", "autre", "gdi"},
    };
    for (const auto& c : cases) {
        Banc rangee = Banc::sur({RECU, RECU2}, false, {}, c.depart);
        EXPECT_EQ(rangee.d->compat_qr()->isChecked(), c.depart == "escpos_legacy") << c.depart;
        rangee.d->liste()->setCurrentRow(1);
        EXPECT_EQ(rangee.d->backend(), c.apres_rangee) << c.depart;

        Banc lien = Banc::sur({RECU}, false, {}, c.depart);
        Q_EMIT lien.d->lien_mode()->linkActivated(QStringLiteral("#"));
        EXPECT_EQ(lien.d->backend(), c.apres_lien) << c.depart;

        Banc boite = Banc::sur({RECU}, false, {}, c.depart);
        boite.d->compat_qr()->setChecked(true);
        EXPECT_EQ(boite.d->backend(), "escpos_legacy") << c.depart;
        EXPECT_EQ(boite.d->lien_mode()->text(),
            QStringLiteral("QR Epson  ·  <a href='#' style='color:#2f8c80;'>mode standard</a>"));
        boite.d->compat_qr()->setChecked(false);
        EXPECT_EQ(boite.d->backend(), "escpos") << c.depart;
    }
}

TEST(ImprimanteDialog, TestCycleRunsOffTheGuiThreadAndSwitchesToImageAfterAnUnreadableTicket)
{
    Banc b = Banc::sur({RECU, RECU2});
    {
        QSignalSpy fini(b.d.get(), &ImprimanteDialog::_test_fini);
        QTest::mouseClick(b.d->btn_test(), Qt::LeftButton);
        // Until the outcome is back the choice is locked; cancelling stays possible.
        EXPECT_EQ(b.d->btn_test()->text(), QStringLiteral("Impression…"));
        EXPECT_FALSE(b.d->btn_test()->isEnabled());
        EXPECT_FALSE(b.d->liste()->isEnabled());
        EXPECT_FALSE(b.d->compat_qr()->isEnabled());
        EXPECT_FALSE(b.d->lien_mode()->isEnabled());
        EXPECT_EQ(b.bandeau(), QString());
        ASSERT_TRUE(fini.wait(5000));
    }
    EXPECT_FALSE(b.appels->test_sur_le_fil_gui);
    EXPECT_EQ(b.d->etat_test(), std::make_optional<std::string>("question"));
    EXPECT_FALSE(b.d->question()->isHidden());
    EXPECT_EQ(b.d->btn_test()->text(), QStringLiteral("Réimprimer le test"));
    EXPECT_FALSE(b.d->btn_activer()->isEnabled());

    QTest::mouseClick(b.d->btn_non(), Qt::LeftButton);
    EXPECT_EQ(b.d->backend(), "gdi");
    EXPECT_EQ(b.d->etat_test(), std::make_optional<std::string>("essai_image"));
    EXPECT_EQ(b.bandeau(), QStringLiteral("Cette imprimante ne comprend sans doute pas le mode standard. Le <b>mode "
                                          "Image</b> est choisi : réimprimez le test."));
    EXPECT_EQ(b.d->cadre()->styleSheet(),
        QStringLiteral("QFrame#Banner{background:#fffbeb;border:1px solid #fcd34d;border-radius:8px;}"));
    EXPECT_EQ(b.d->lien_mode()->text(),
        QStringLiteral("Mode Image  ·  <a href='#' style='color:#2f8c80;'>revenir au mode standard</a>"));
    EXPECT_FALSE(b.d->compat_qr()->isChecked());

    b.tester();
    QTest::mouseClick(b.d->btn_non(), Qt::LeftButton);
    EXPECT_EQ(b.bandeau(), QStringLiteral("✕ Toujours illisible. Vérifiez le papier et le câble, ou choisissez une "
                                          "autre imprimante."));
    EXPECT_EQ(b.d->backend(), "gdi");

    b.tester();
    QTest::mouseClick(b.d->btn_oui(), Qt::LeftButton);
    EXPECT_EQ(b.bandeau(), QStringLiteral("✓ Imprimante validée. Cliquez sur <b>Activer l'impression</b>."));
    EXPECT_TRUE(b.d->btn_activer()->isEnabled());
    EXPECT_EQ(b.d->btn_test()->text(), QStringLiteral("Imprimer un ticket test"));
    EXPECT_EQ(b.d->btn_test()->styleSheet(),
        QStringLiteral("QPushButton{background:white;color:#1f2933;border:1px solid #e6eaec;border-radius:9px;"
                       "font-size:13px;font-weight:600;padding:0 14px;}QPushButton:hover{background:#eef2f4;}"
                       "QPushButton:disabled{color:#b0b8bf;}"));
    EXPECT_EQ(b.appels->tests,
        (std::vector<std::pair<std::string, std::string>>{{RECU, "escpos"}, {RECU, "gdi"}, {RECU, "gdi"}}));

    // Another printer throws the judgement away; the image mode stays.
    b.d->liste()->setCurrentRow(1);
    EXPECT_EQ(b.d->etat_test(), std::nullopt);
    EXPECT_FALSE(b.d->btn_activer()->isEnabled());
    EXPECT_EQ(b.d->backend(), "gdi");
}

TEST(ImprimanteDialog, EpsonQrModeAsksAboutTheQrAndFailsWithoutSwitching)
{
    Banc b = Banc::sur({RECU}, true, RECU, "escpos_legacy");
    b.tester();
    EXPECT_EQ(b.d->question_texte()->text(), QStringLiteral("<b>Le ticket et son QR sont-ils sortis correctement ?"
                                                            "</b><br>Vérifiez aussi la lecture du QR avec un téléphone."));
    QTest::mouseClick(b.d->btn_non(), Qt::LeftButton);
    EXPECT_EQ(b.bandeau(), QStringLiteral("✕ Le ticket ou le QR n'est pas lisible. Vérifiez la file choisie et "
                                          "l'imprimante, puis refaites le test."));
    EXPECT_TRUE(b.d->compat_qr()->isChecked());
    EXPECT_EQ(b.d->backend(), "escpos_legacy");
}

TEST(ImprimanteDialog, FailedSendingShowsTheTrimmedEscapedFirstLineOfTheCause)
{
    struct Case {
        settings::poste::ResultatTest resultat;
        QString attendu;
    };
    const std::vector<Case> cases = {
        {{false, "  \n Imprimante <hors ligne>\nDétails du pilote  "},
            QStringLiteral("✕ Le ticket n'est pas parti : Imprimante &lt;hors ligne&gt;") + BANDEAU_ERREUR_FIN},
        {{false, std::nullopt}, QStringLiteral("✕ Le ticket n'est pas parti") + BANDEAU_ERREUR_FIN},
        {{false, std::string(200, 'x')},
            QStringLiteral("✕ Le ticket n'est pas parti : ") + QString(120, QLatin1Char('x')) + BANDEAU_ERREUR_FIN},
    };
    for (const auto& c : cases) {
        Banc b = Banc::sur({RECU}, false, {}, {}, c.resultat);
        b.tester();
        EXPECT_EQ(b.d->etat_test(), std::make_optional<std::string>("erreur"));
        EXPECT_EQ(b.bandeau(), c.attendu);
        EXPECT_EQ(b.d->btn_test()->text(), QStringLiteral("Imprimer un ticket test"));
        EXPECT_TRUE(b.d->btn_test()->isEnabled());
    }

    // A tester that throws counts as not sent, with the exception's text.
    Banc leve = Banc::sur({RECU});
    leve.imp->tester = [](const std::string&, const std::string&) -> settings::poste::ResultatTest {
        throw std::runtime_error("Spouleur arrêté\nligne 2");
    };
    leve.tester();
    EXPECT_EQ(leve.bandeau(), QStringLiteral("✕ Le ticket n'est pas parti : Spouleur arrêté") + BANDEAU_ERREUR_FIN);
}

TEST(ImprimanteDialog, FailedActivationKeepsTheDialogOpen)
{
    Banc b = Banc::sur({RECU});
    b.imp->activer = [](const std::string&, const std::string&) { throw std::runtime_error("config illisible"); };
    b.tester();
    QTest::mouseClick(b.d->btn_oui(), Qt::LeftButton);
    QTest::mouseClick(b.d->btn_activer(), Qt::LeftButton);
    EXPECT_EQ(b.bandeau(),
        QStringLiteral("✕ Le ticket n'est pas parti : enregistrement impossible (config illisible)") + BANDEAU_ERREUR_FIN);
    EXPECT_FALSE(b.d->btn_activer()->isEnabled());
    EXPECT_EQ(b.d->choix, std::nullopt);
    EXPECT_NE(b.d->result(), QDialog::Accepted);
}

TEST(ImprimanteDialog, LateTestResultAfterCancelChangesNothing)
{
    auto appels = std::make_shared<test::Appels>();
    auto imp = test::contrat({RECU}, appels);
    auto relache = std::make_shared<std::promise<void>>();
    auto attente = relache->get_future().share();
    imp->tester = [attente](const std::string&, const std::string&) {
        attente.wait();
        return settings::poste::ResultatTest{true, std::nullopt};
    };
    Banc b(imp);
    b.d->show();
    QSignalSpy fini(b.d.get(), &ImprimanteDialog::_test_fini);
    QTest::mouseClick(b.d->btn_test(), Qt::LeftButton);
    b.d->reject();
    relache->set_value();
    ASSERT_TRUE(fini.wait(5000));
    EXPECT_EQ(b.d->etat_test(), std::make_optional<std::string>("envoi"));
    EXPECT_TRUE(b.d->question()->isHidden());
    EXPECT_EQ(b.d->choix, std::nullopt);
}

TEST(ImprimanteDialog, RefreshResizesOnlyAfterTheFirstShow)
{
    Banc b = Banc::sur({RECU});
    EXPECT_FALSE(b.d->centre_fait());
    b.d->show();
    EXPECT_TRUE(b.d->centre_fait());
    const int hauteur = b.d->height();
    b.tester();
    // The question shows: the next turn of the event loop fits the window to it.
    QCoreApplication::processEvents();
    EXPECT_GT(b.d->height(), hauteur);
}

TEST(ImprimanteDialog, EnterInTheDialogPressesNoButton)
{
    Banc b = Banc::sur({BUREAU, RECU});
    EXPECT_EQ(ui::test::buttons_pressed_by_enter(*b.d, b.d->compat_qr()), QStringList());
    b.tester();
    ASSERT_FALSE(b.d->question()->isHidden());
    EXPECT_EQ(ui::test::buttons_pressed_by_enter(*b.d, b.d->compat_qr()), QStringList());
    EXPECT_EQ(b.d->choix, std::nullopt);
}

// Every widget shown as a window of its own while it is watched, the watched dialog apart.
class FenetresMontrees : public QObject {
public:
    FenetresMontrees() { QCoreApplication::instance()->installEventFilter(this); }
    ~FenetresMontrees() override { QCoreApplication::instance()->removeEventFilter(this); }
    FenetresMontrees(const FenetresMontrees&) = delete;
    FenetresMontrees& operator=(const FenetresMontrees&) = delete;

    QStringList autres_que(const QWidget* dialogue) const
    {
        QStringList noms;
        for (const auto& [fenetre, nom] : montrees) {
            if (fenetre != dialogue) {
                noms << nom;
            }
        }
        return noms;
    }

protected:
    bool eventFilter(QObject* objet, QEvent* event) override
    {
        if (event->type() == QEvent::Show && objet->isWidgetType() && static_cast<QWidget*>(objet)->isWindow()) {
            montrees.emplace_back(objet, QString::fromUtf8(objet->metaObject()->className()));
        }
        return false;
    }

private:
    std::vector<std::pair<const QObject*, QString>> montrees;
};

TEST(ImprimanteDialog, OpensWithoutAnyOtherWindowShowingOnItsOwn)
{
    for (const std::vector<std::string>& noms : {std::vector<std::string>{RECU, BUREAU}, std::vector<std::string>{}}) {
        const FenetresMontrees fenetres;
        Banc b = Banc::sur(noms);
        b.d->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(fenetres.autres_que(b.d.get()).join(QStringLiteral(", ")).toStdString(), "") << noms.size();
    }
}

TEST(ImprimanteDialog, TheTestButtonAndTheModeLinkStayWholeInEveryMode)
{
    for (const Echelle& echelle : {Echelle{}, test::echelle_09()}) {
        for (const std::string& backend : {std::string(), std::string(settings::poste::BACKEND_IMAGE),
                                           std::string(settings::poste::BACKEND_EPSON_QR)}) {
            SCOPED_TRACE(backend);
            Banc b(test::contrat({RECU}, std::make_shared<test::Appels>(), true, RECU, backend), echelle);
            b.d->show();
            QCoreApplication::processEvents();
            const QPushButton* bouton = b.d->btn_test();
            const QLabel* lien = b.d->lien_mode();
            EXPECT_GE(bouton->width(), bouton->sizeHint().width()) << bouton->text().toStdString();
            const int hauteur = lien->hasHeightForWidth() ? lien->heightForWidth(lien->width())
                                                          : lien->minimumSizeHint().height();
            EXPECT_GE(lien->height(), hauteur);
            if (!lien->wordWrap()) {
                EXPECT_GE(lien->width(), lien->minimumSizeHint().width());
            }
            const QRect dans_le_dialogue(lien->mapTo(b.d.get(), QPoint(0, 0)), lien->size());
            EXPECT_LE(dans_le_dialogue.right(), b.d->width());
        }
    }
}

TEST(ImprimanteDialog, TheTestButtonStaysWholeAfterATestTicketWentOutAndWasConfirmed)
{
    // While the ticket is sent the button reads the shorter "Impression…": the link beside it must not keep the
    // width it was given then, or the button is cut once it reads "Imprimer un ticket test" again.
    Banc b = Banc::sur({RECU});
    b.d->show();
    QCoreApplication::processEvents();
    b.tester();
    QCoreApplication::processEvents();
    QTest::mouseClick(b.d->btn_oui(), Qt::LeftButton);
    QCoreApplication::processEvents();
    const QPushButton* bouton = b.d->btn_test();
    EXPECT_EQ(bouton->text(), QStringLiteral("Imprimer un ticket test"));
    EXPECT_GE(bouton->width(), bouton->sizeHint().width());
    const QLabel* lien = b.d->lien_mode();
    EXPECT_LE(QRect(lien->mapTo(b.d.get(), QPoint(0, 0)), lien->size()).right(), b.d->width());
}

} // namespace imprimante_dialog_test
} // namespace velmora::ui::poste
