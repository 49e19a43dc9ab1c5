// The enrolment panel: sizes, the rhythm and date input rules, the prefill with the state read in the background
// (a stale answer dropped), the local check, the enrolment and its banners, and the consent form printed.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "core/http.h"
#include "renewal/ui/renouvellement_panel.h"
#include "renewal/ui/style_renouv.h"
#include "support/fake_hds_server.h"
#include "support/fake_server.h"

namespace renouvellement_panel_test {

using namespace velmora;
using namespace velmora::renewal;
using nlohmann::json;

const QDate AUJOURD_HUI(2026, 3, 10);

class RenouvellementPanelTest : public ::testing::Test {
protected:
    fakes::FakeHdsServer hds;
    fakes::FakeServer main_server;
    std::shared_ptr<Comptoir> comptoir = std::make_shared<Comptoir>(ComptoirOptions{
        .hds_url = hds.base_url(),
        .render_url = main_server.base_url(),
        .api_key = [] { return std::string(fakes::FAKE_HDS_KEY); },
        .num_pharma = [] { return std::string("1"); },
        .source = "wp",
        .ref_fn = [](const std::string& nom, const std::string& prenom, const std::string& naissance)
            -> std::optional<std::string> {
            if (nom.empty() || prenom.empty() || naissance.size() != 10) {
                return std::nullopt;
            }
            return nom + "|" + prenom + "|" + naissance;
        },
        .http = std::make_shared<core::HttpClient>(),
        .aujourd_hui = [] { return AUJOURD_HUI; },
    });
    nlohmann::ordered_json contexte{{"nom", " Durand "}, {"prenom", "Anne"}, {"naissance", "01/02/1950"}};
    std::vector<std::function<void()>> fils;
    std::vector<std::string> imprimes;
    QTemporaryDir dossier;

    std::unique_ptr<RenouvellementPanel> panneau(entretien::Scale s = {})
    {
        comptoir->set_actif(true);
        return std::make_unique<RenouvellementPanel>(
            comptoir, entretien::PanelArgs{.scale = s, .context_provider = [this] { return contexte; }},
            RenouvServices{.imprimeur = [this](const std::string& chemin, QWidget*) {
                               imprimes.push_back(chemin);
                               return true;
                           },
                           .aujourd_hui = [] { return AUJOURD_HUI; },
                           .starter = [this](const std::string&, std::function<void()> corps) {
                               fils.push_back(std::move(corps));
                           },
                           .out_dir_accord = std::filesystem::path(dossier.path().toStdString())});
    }

    void executer()
    {
        auto en_attente = std::move(fils);
        fils.clear();
        for (auto& corps : en_attente) {
            corps();
        }
        QCoreApplication::processEvents();
    }
};

TEST_F(RenouvellementPanelTest, BaseAndScaledSizes)
{
    const auto base = panneau();
    EXPECT_EQ(base->size(), QSize(430, 840));
    EXPECT_EQ(base->entete()->height(), 58);
    EXPECT_EQ(base->tel()->minimumHeight(), 32);
    const auto reduit = panneau([](double v) { return static_cast<int>(std::lround(v * 0.9)); });
    EXPECT_EQ(reduit->size(), QSize(387, 756));
    EXPECT_EQ(reduit->entete()->height(), 52);
}

TEST_F(RenouvellementPanelTest, RhythmButtonsAndFreeDaysClearEachOther)
{
    const auto p = panneau();
    p->bouton_rythme(56)->click();
    EXPECT_EQ(p->rythme(), 56);
    p->libre()->setFocus();
    p->libre()->selectAll();
    QTest::keyClicks(p->libre(), "4");
    EXPECT_EQ(p->rythme(), 4);
    QTest::keyClicks(p->libre(), "5");
    EXPECT_EQ(p->rythme(), 45);
    EXPECT_FALSE(p->bouton_rythme(56)->isChecked());
    p->bouton_rythme(30)->click();
    p->bouton_rythme(30)->click();
    EXPECT_TRUE(p->bouton_rythme(30)->isChecked());
    EXPECT_EQ(p->rythme(), 30);
    EXPECT_EQ(p->libre()->value(), 0);
    p->libre()->setValue(12);
    p->libre()->setValue(0);
    EXPECT_EQ(p->rythme(), 12);
    EXPECT_FALSE(p->bouton_rythme(30)->isChecked());
}

TEST_F(RenouvellementPanelTest, DateAndPhoneAreMarkedNeverRewrittenOrRefused)
{
    const auto p = panneau();
    p->prochaine()->setFocus();
    QTest::keyClicks(p->prochaine(), "1203202");
    EXPECT_EQ(p->prochaine()->text(), QStringLiteral("12/03/202"));
    EXPECT_FALSE(p->prochaine()->styleSheet().contains(QString::fromUtf8(STYLE_DOUTEUX)));
    QTest::keyClicks(p->prochaine(), "7");
    EXPECT_EQ(p->prochaine()->text(), QStringLiteral("12/03/2027"));
    EXPECT_TRUE(p->prochaine()->styleSheet().contains(QString::fromUtf8(STYLE_DOUTEUX))); // more than 365 days
    QTest::keyClick(p->prochaine(), Qt::Key_Backspace);
    EXPECT_FALSE(p->prochaine()->styleSheet().contains(QString::fromUtf8(STYLE_DOUTEUX)));

    p->tel()->setFocus();
    QTest::keyClicks(p->tel(), "+061234567");
    EXPECT_FALSE(p->tel()->styleSheet().contains(QString::fromUtf8(STYLE_DOUTEUX))); // nine digits
    QTest::keyClicks(p->tel(), "8");
    EXPECT_TRUE(p->tel()->styleSheet().contains(QString::fromUtf8(STYLE_DOUTEUX)));
    QTest::keyClicks(p->tel(), "9");
    EXPECT_FALSE(p->tel()->styleSheet().contains(QString::fromUtf8(STYLE_DOUTEUX)));
    EXPECT_EQ(p->tel()->text(), QStringLiteral("+06123456789"));
}

TEST_F(RenouvellementPanelTest, KnownEnrolledPatientIsShownAndAStaleAnswerDropped)
{
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_ETAT,
                    {{"ok", true}, {"inscrit", true}, {"telephone", "06 99 88 77 66"}, {"accord_le", "2025-11-02"},
                     {"ordonnances_suivies", 3}, {"livraison", true}, {"sac", {{"date_prevue", "2026-03-14"}}}});
    const auto p = panneau();
    EXPECT_EQ(p->champ("nom")->text(), QStringLiteral("Durand"));
    executer();
    EXPECT_EQ(hds.bodies(fakes::HDS_ROUTE_RENOUV_ETAT).at(0)["detail"], true);
    EXPECT_EQ(p->tel()->text(), QStringLiteral("06 99 88 77 66"));
    EXPECT_TRUE(p->accord()->isChecked());
    EXPECT_FALSE(p->accord()->isEnabled());
    EXPECT_EQ(p->accord()->text(), QStringLiteral("Accord signé le 02/11/2025"));
    EXPECT_TRUE(p->livraison()->isChecked());
    EXPECT_EQ(p->bandeau()->text(),
              QStringLiteral("Déjà inscrit — 3 ordonnances suivies, prochain sac le 14/03. L'ordonnance du jour "
                             "s'ajoute, à son propre rythme ; elle ne remplace que celle du même traitement."));
    EXPECT_EQ(p->bouton_valider()->text(), QStringLiteral("Ajouter l'ordonnance du jour"));

    p->prefill(); // the next opening: reset, then a new read whose identity is edited before it answers
    EXPECT_TRUE(p->bandeau()->isHidden());
    EXPECT_TRUE(p->accord()->isEnabled());
    EXPECT_EQ(p->tel()->text(), QString());
    p->champ("nom")->setText(QStringLiteral("Durant"));
    executer();
    EXPECT_TRUE(p->bandeau()->isHidden());
    EXPECT_EQ(p->bouton_valider()->text(), QStringLiteral("Inscrire à Tavelle"));
}

TEST(TelephoneDuDossier, TheServedNumberFitsThePhoneFieldOnOneLine)
{
    struct Cas {
        std::string servi;
        QString attendu;
    };
    const std::vector<Cas> cas = {
        {"06 99 88 77 66", QStringLiteral("06 99 88 77 66")},
        {"+33 6 99 88 77 66 12", QStringLiteral("+33 6 99 88 77 66 12")},
        {"06\n\u202E" + std::string(5000, '7'), QStringLiteral("06\\n\\u202E777777777…")},
        // Two bytes a character: nine of them, then the mark.
        {[] {
             std::string e;
             for (int i = 0; i < 30; ++i) {
                 e += "\u00e9";
             }
             return e;
         }(),
         QStringLiteral("ééééééééé…")},
        {std::string(30, 'x'), QStringLiteral("xxxxxxxxxxxxxxxxxxx…")},
    };
    for (const Cas& c : cas) {
        const QString champ = telephone_du_dossier(c.servi);
        SCOPED_TRACE(champ.toStdString());
        EXPECT_LE(champ.size(), TELEPHONE_MAX_CHARS);
        EXPECT_FALSE(champ.contains(QLatin1Char('\n')));
        EXPECT_FALSE(champ.contains(QChar(0x202E)));
        EXPECT_EQ(champ, c.attendu);
    }
}

TEST_F(RenouvellementPanelTest, TheFilesPhoneNumberIsCutToThePhoneFieldOnOneLine)
{
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_ETAT,
                    {{"ok", true}, {"inscrit", false}, {"telephone", "06\n\u202E<b>" + std::string(5000, '7')}});
    const auto p = panneau();
    executer();
    EXPECT_EQ(p->tel()->maxLength(), TELEPHONE_MAX_CHARS);
    EXPECT_EQ(p->tel()->text(), QStringLiteral("06\\n\\u202E<b>777777…"));
}

TEST_F(RenouvellementPanelTest, EnrolmentIsCheckedThenSentAndItsOutcomeShown)
{
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_ETAT, {{"ok", true}, {"inscrit", false}, {"accord_le", "2025-11-02"}});
    const auto p = panneau();
    executer();
    p->bouton_valider()->click();
    EXPECT_EQ(p->bandeau()->text(), QStringLiteral("Indiquez le rythme et le nombre de renouvellements."));
    EXPECT_TRUE(p->bouton_valider()->isEnabled());
    EXPECT_TRUE(fils.empty());

    p->bouton_rythme(28)->click();
    p->commentaire()->setPlainText(QStringLiteral("appeler  sa fille"));
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_INSCRIRE, {{"ok", true}, {"sac", {{"date_prevue", "2026-03-20"}}}});
    p->bouton_valider()->click();
    EXPECT_FALSE(p->bouton_valider()->isEnabled());
    EXPECT_EQ(p->bouton_valider()->text(), QStringLiteral("Enregistrement…"));
    executer();
    const json corps = hds.bodies(fakes::HDS_ROUTE_RENOUV_INSCRIRE).at(0);
    EXPECT_EQ(corps["rythme_jours"], 28);
    EXPECT_EQ(corps["renouvellements"], 2);
    EXPECT_EQ(corps["commentaire"], "appeler sa fille");
    EXPECT_FALSE(corps.contains("accord")); // the consent on file is locked: not sent again
    EXPECT_EQ(p->bandeau()->text(), QStringLiteral("✓ Inscrit. Premier sac prévu le 20/03/2026. L'ordonnance du jour "
                                                   "arrivera du logiciel dans quelques minutes."));
    // Enrolled: the button says so and sends nothing more until the next opening.
    EXPECT_FALSE(p->bouton_valider()->isEnabled());
    EXPECT_EQ(p->bouton_valider()->text(), QStringLiteral("✓ Inscrit à Tavelle"));

    p->prefill();
    executer();
    EXPECT_TRUE(p->bouton_valider()->isEnabled());
    EXPECT_EQ(p->bouton_valider()->text(), QStringLiteral("Inscrire à Tavelle"));
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_INSCRIRE, {{"error", "quota"}}, 409);
    p->bouton_valider()->click();
    executer();
    EXPECT_EQ(p->bandeau()->text(), QStringLiteral("Échec de l'enregistrement (quota)."));
    EXPECT_EQ(p->bouton_valider()->text(), QStringLiteral("Inscrire à Tavelle"));
}

TEST_F(RenouvellementPanelTest, AServiceErrorOfAnyLengthIsShownOnOneLineAndCutInTheBanner)
{
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_ETAT, {{"ok", true}, {"inscrit", false}});
    const auto p = panneau();
    executer();
    p->bouton_rythme(28)->click();
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_INSCRIRE, {{"error", std::string(5000, 'e') + "\n[RENOUV] forged"}}, 400);
    p->bouton_valider()->click();
    executer();
    const QString bandeau = p->bandeau()->text();
    EXPECT_TRUE(bandeau.startsWith(QStringLiteral("Échec de l'enregistrement (eee"))) << bandeau.toStdString();
    EXPECT_FALSE(bandeau.contains(QLatin1Char('\n')));
    EXPECT_LT(bandeau.size(), 160);
    EXPECT_EQ(p->bandeau()->textFormat(), Qt::PlainText);
}

TEST_F(RenouvellementPanelTest, UnsignedConsentIsWarnedAndTheFormPrintsWhatThePanelHolds)
{
    contexte = nlohmann::ordered_json::object();
    const auto p = panneau();
    EXPECT_TRUE(fils.empty()); // no identity, no state read
    p->champ("nom")->setText(QStringLiteral("Durand"));
    p->champ("prenom")->setText(QStringLiteral("Anne"));
    p->champ("naissance")->setText(QStringLiteral("01/02/1950"));
    p->tel()->setText(QStringLiteral("0612345678"));
    p->imprimer_accord_btn()->click();
    ASSERT_EQ(imprimes.size(), 1U);
    EXPECT_TRUE(QString::fromStdString(imprimes[0]).contains(QStringLiteral("Accord_Tavelle_Durand_Anne_")));
    EXPECT_TRUE(std::filesystem::exists(imprimes[0]));
    EXPECT_TRUE(p->bandeau()->text().startsWith(QStringLiteral("Formulaire d'accord envoyé.")));
    EXPECT_FALSE(p->bandeau()->isHidden());

    p->bouton_rythme(84)->click();
    p->bouton_valider()->click();
    executer();
    EXPECT_TRUE(p->bandeau()->text().endsWith(QStringLiteral(" Accord non coché : pas de SMS tant qu'il ne l'est pas.")));
    EXPECT_EQ(hds.bodies(fakes::HDS_ROUTE_RENOUV_INSCRIRE).at(0)["telephone"], "06 12 34 56 78");
}

} // namespace renouvellement_panel_test

namespace renouvellement_panel_test {

// Where `w` stands in the coordinates of `ancetre`.
QRect place_dans(const QWidget* w, const QWidget* ancetre)
{
    return QRect(w->mapTo(ancetre, QPoint(0, 0)), w->size());
}

TEST_F(RenouvellementPanelTest, TickingTheSignedConsentAnswersTheFormsHintOnly)
{
    const auto p = panneau();
    executer();
    p->imprimer_accord_btn()->click();
    ASSERT_FALSE(p->bandeau()->isHidden());
    p->accord()->click();
    EXPECT_TRUE(p->bandeau()->isHidden());

    // Another message stays when the box is ticked.
    p->accord()->click();
    p->bouton_valider()->click();
    ASSERT_EQ(p->bandeau()->text(), QStringLiteral("Indiquez le rythme et le nombre de renouvellements."));
    p->accord()->click();
    EXPECT_FALSE(p->bandeau()->isHidden());
}

TEST_F(RenouvellementPanelTest, EveryFieldStandsWholeAndApartAtTheProgramsSizes)
{
    // An enrolled patient: the banner of three lines shows too.
    hds.answer_json(
        fakes::HDS_ROUTE_RENOUV_ETAT,
        {{"ok", true}, {"inscrit", true}, {"ordonnances_suivies", 3}, {"sac", {{"date_prevue", "2026-03-14"}}}});
    for (const double echelle : {1.0, 0.9}) {
        SCOPED_TRACE(echelle);
        const auto p = panneau([echelle](double v) { return static_cast<int>(std::lround(v * echelle)); });
        p->show();
        executer();
        ASSERT_FALSE(p->bandeau()->isHidden());
        QCoreApplication::processEvents();
        const std::vector<QWidget*> suite
            = {p->champ("nom"),      p->champ("prenom"), p->champ("naissance"), p->tel(),
               p->bouton_rythme(28), p->libre(),         p->prochaine(),        p->restants(),
               p->livraison(),       p->accord(),        p->commentaire(),      p->bandeau()};
        const QWidget* contenu = p->defilement()->widget();
        for (std::size_t i = 0; i < suite.size(); ++i) {
            const QRect r = place_dans(suite[i], contenu);
            EXPECT_TRUE(contenu->rect().contains(r)) << i;
            const int voulue = suite[i]->minimumHeight() == suite[i]->maximumHeight()
                ? suite[i]->minimumHeight()
                : std::max(suite[i]->minimumHeight(), suite[i]->minimumSizeHint().height());
            EXPECT_GE(r.height(), voulue) << i;
            if (i > 0) {
                EXPECT_GT(r.top(), place_dans(suite[i - 1], contenu).bottom()) << i;
            }
        }
        // Opened on the patient's identity; an enrolment's outcome scrolls into view. The enrol button stands
        // whole at the foot of the panel.
        const QWidget* vue = p->defilement()->viewport();
        EXPECT_TRUE(vue->rect().contains(place_dans(p->champ("nom"), vue)));
        p->_sur_fin({std::nullopt, "quota"});
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(vue->rect().contains(place_dans(p->bandeau(), vue)));
        EXPECT_TRUE(p->rect().contains(place_dans(p->bouton_valider(), p.get())));
        EXPECT_GE(p->bouton_valider()->height(), p->bouton_valider()->minimumSizeHint().height());
    }
}

} // namespace renouvellement_panel_test
