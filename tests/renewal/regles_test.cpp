// The renewal rules: the card a state gives, the scanned-label confirmation, the error texts, the enrolment
// check and the forms of the first-bag date, the phone number, the comment and the bag-label code.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <QDate>
#include <nlohmann/json.hpp>

#include "renewal/carte_comptoir.h"
#include "renewal/code_sac.h"
#include "renewal/messages.h"
#include "renewal/saisie_inscription.h"

namespace regles_test {

using namespace velmora::renewal;
using nlohmann::json;

const QDate AUJOURD_HUI(2026, 3, 10);

json etat_sac(const std::string& statut, const QDate& prevu, json extra = json::object())
{
    json sac{{"statut", statut}, {"date_prevue", prevu.toString(Qt::ISODate).toStdString()}};
    sac.update(extra);
    return {{"inscrit", true}, {"sac", sac}};
}

TEST(CarteComptoir, StateGivesTheCardOfAReadyOrDueBagAndNothingElse)
{
    struct Cas {
        const char* nom;
        json etat;
        std::optional<CounterCard> attendue;
    };
    const QDate dans7 = AUJOURD_HUI.addDays(7);
    const Cas cas[] = {
        {"no state", json(), std::nullopt},
        {"not enrolled", {{"inscrit", false}, {"sac", {{"statut", "pret"}, {"date_prevue", "2026-03-01"}}}},
         std::nullopt},
        {"enrolled without bag", {{"inscrit", true}}, std::nullopt},
        {"empty bag", {{"inscrit", true}, {"sac", json::object()}}, std::nullopt},
        {"ready without date", {{"inscrit", true}, {"sac", {{"statut", "pret"}, {"numero", 3}}}}, std::nullopt},
        {"ready, date unpadded", {{"inscrit", true}, {"sac", {{"statut", "pret"}, {"date_prevue", "2026-3-1"}}}},
         std::nullopt},
        {"ready weeks ahead, number", etat_sac("pret", AUJOURD_HUI.addDays(40), {{"numero", 3}}),
         CounterCard{"Sac prêt à remettre", "Renouvellement n° 3, prévu le 19/04.", "Sac remis"}},
        {"ready overdue, no number, time after date",
         {{"inscrit", true}, {"sac", {{"statut", "pret"}, {"date_prevue", "2026-02-01T09:30:00"}}}},
         CounterCard{"Sac prêt à remettre", "Renouvellement n° ?, prévu le 01/02.", "Sac remis"}},
        {"to prepare in 7 days", etat_sac("a_preparer", dans7),
         CounterCard{"Renouvellement à délivrer", "Prévu le 17/03, sac pas encore préparé.", "Délivré aujourd'hui"}},
        {"to prepare in 8 days", etat_sac("a_preparer", AUJOURD_HUI.addDays(8)), std::nullopt},
        {"to prepare a month late, being prepared",
         etat_sac("a_preparer", AUJOURD_HUI.addMonths(-1), {{"en_preparation", true}}),
         CounterCard{"Renouvellement à délivrer", "Prévu le 10/02, sac en cours de préparation.",
                     "Délivré aujourd'hui"}},
        {"other status", etat_sac("livre", AUJOURD_HUI), std::nullopt},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(carte(c.etat, AUJOURD_HUI), c.attendue) << c.nom;
    }
}

TEST(CarteComptoir, ScannedLabelConfirmationNeverOffersAnAction)
{
    const json suivant{{"date_prevue", "2026-04-07"}};
    EXPECT_EQ(carte_remis({{"deja", true}, {"suivant", suivant}}),
              (CounterCard{"Sac remis ✓", "Ce sac était déjà marqué remis.", std::nullopt}));
    EXPECT_EQ(carte_remis({{"ok", true}, {"suivant", suivant}}).texte,
              "Enregistré en ligne. Prochain sac le 07/04.");
    for (const json& sans_suite : {json(), json{{"suivant", {{"date_prevue", "bientôt"}}}}, json::array()}) {
        const CounterCard c = carte_remis(sans_suite);
        EXPECT_EQ(c.texte, "Enregistré en ligne. Plus de renouvellement sur cette ordonnance.") << sans_suite;
        EXPECT_FALSE(c.bouton.has_value());
    }
}

TEST(CarteComptoir, CardCrossesTheHubAsJsonUnchanged)
{
    const CounterCard avec{"T", "x", "Sac remis"};
    const CounterCard sans{"T", "x", std::nullopt};
    EXPECT_EQ(CounterCard::from_json(avec.to_json()), avec);
    EXPECT_EQ(CounterCard::from_json(sans.to_json()), sans);
    EXPECT_TRUE(sans.to_json()["bouton"].is_null());
}

TEST(Messages, KnownKeysHaveTheirTextAndOthersTheFallback)
{
    EXPECT_EQ(message("ferme"), "Tavelle n'est pas activé sur ce poste.");
    EXPECT_EQ(message("inconnu"), "Aucun sac à remettre pour ce patient.");
    EXPECT_EQ(message("telephone"), "Téléphone : 10 chiffres (06 12 34 56 78) ou un numéro international (+…).");
    EXPECT_EQ(message("http_500"), "Échec de l'enregistrement (http_500).");
    EXPECT_EQ(message("quota"), "Échec de l'enregistrement (quota).");
}

TEST(SaisieInscription, ValiderReportsTheFirstFailingCheck)
{
    struct Cas {
        const char* nom;
        std::string n, p, naissance;
        json rythme, restants;
        std::string prochaine, telephone;
        std::string attendu;
    };
    const Cas cas[] = {
        {"all empty", "", "", "", json(), json(), "", "", "identite"},
        {"blank name", "  ", "Anne", "01/02/1950", 28, 2, "", "", "identite"},
        {"unreadable birth", "Durand", "Anne", "31/02/1950", 28, 2, "", "", "identite"},
        {"rhythm 6", "Durand", "Anne", "01/02/1950", 6, 2, "", "", "reglage"},
        {"rhythm 181", "Durand", "Anne", "01/02/1950", 181, 2, "", "", "reglage"},
        {"no rhythm", "Durand", "Anne", "01/02/1950", json(), 2, "", "", "reglage"},
        {"0 renewals", "Durand", "Anne", "01/02/1950", 28, 0, "", "", "reglage"},
        {"13 renewals", "Durand", "Anne", "01/02/1950", 28, 13, "", "", "reglage"},
        {"rhythm not a number", "Durand", "Anne", "01/02/1950", "4 semaines", 2, "", "", "reglage"},
        {"bad rhythm before bad phone", "Durand", "Anne", "01/02/1950", 5, 2, "", "123", "reglage"},
        {"past first date", "Durand", "Anne", "01/02/1950", 28, 2, "09/03/2026", "", "prochaine"},
        {"bad phone", "Durand", "Anne", "01/02/1950", 28, 2, "", "06 12 34", "telephone"},
        {"lower bounds, texts with blanks", "Durand", "Anne", "1950-02-01", " 7 ", "1", "", "", ""},
        {"upper bounds, all given", "Durand", "Anne", "01/02/1950", 180, 12, "10/03/2026", "0612345678", ""},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(valider(c.n, c.p, c.naissance, c.rythme, c.restants, c.prochaine, c.telephone, AUJOURD_HUI),
                  c.attendu)
            << c.nom;
    }
}

TEST(SaisieInscription, ProchaineIsoReadsDatesInsideTheYearWindow)
{
    struct Cas {
        const char* texte;
        std::optional<std::string> attendu;
    };
    const Cas cas[] = {
        {"   ", ""},
        {"10/03/2026", "2026-03-10"},
        {"2027-03-10", "2027-03-10"}, // today + 365 days
        {"11/03/2027", std::nullopt}, // + 366
        {"09/03/2026", std::nullopt},
        {"31/04/2026", std::nullopt},
        {"29/02/2027", std::nullopt},
        {"12/03/26", std::nullopt},
        {"1-4-2026", "2026-04-01"},
        {"le 12.03.2026", "2026-03-12"},
        {"12032026", std::nullopt},
        {"12/03", std::nullopt},
        {"12/03/2026 10:00", std::nullopt},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(prochaine_iso(c.texte, AUJOURD_HUI), c.attendu) << c.texte;
    }
    // With a 29 February inside the window, the last day accepted is the day before next year's same date.
    EXPECT_EQ(prochaine_iso("2028-12-31", QDate(2028, 1, 1)), "2028-12-31");
    EXPECT_EQ(prochaine_iso("2029-01-01", QDate(2028, 1, 1)), std::nullopt);
}

TEST(SaisieInscription, TelephoneNormeTriesTheNationalRuleFirst)
{
    struct Cas {
        const char* texte;
        std::optional<std::string> attendu;
    };
    const Cas cas[] = {
        {" \t ", ""},
        {"06.12.34.56.78", "06 12 34 56 78"},
        {"06-12-34 56  78", "06 12 34 56 78"},
        {"0012345678", "00 12 34 56 78"},
        {"+33612345678", "+33612345678"},
        {"0033612345678", "+33612345678"},
        {"+0612345678", std::nullopt},
        {"(+590) 690 12 34 56", std::nullopt},
        {"06 12 34 56 7", std::nullopt},
        {"33612345678", std::nullopt},
        {"+1234567890123456", std::nullopt},
        {"+123456789012345", "+123456789012345"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(telephone_norme(c.texte), c.attendu) << c.texte;
    }
}

TEST(SaisieInscription, CommentIsCleanedLineByLineAndCutToFiveHundredCodePoints)
{
    EXPECT_EQ(nettoyer_commentaire(" \r\n \n\t "), "");
    EXPECT_EQ(nettoyer_commentaire("  passe\tle   samedi \r\n\r\n appeler sa fille\n"),
              "passe le samedi\n\nappeler sa fille");
    std::string long_texte;
    for (int i = 0; i < 120; ++i) {
        long_texte += "éé é "; // 5 code points each: the cut at 500 falls just after a blank
    }
    const std::string propre = nettoyer_commentaire(long_texte);
    EXPECT_EQ(QString::fromStdString(propre).toStdU32String().size(), 499U);
    EXPECT_TRUE(propre.ends_with("é"));
}

TEST(CodeSac, OnlyThirteenDigitsBeginningWith29WithTheirCheckDigit)
{
    EXPECT_TRUE(est_code_sac("2912345678906"));
    EXPECT_TRUE(est_code_sac(" 2912345678906\r\n"));
    for (const char* faux : {"2912345678905", "291234567890", "29123456789061", "29123456789O6", "3912345678905",
                             ""}) {
        EXPECT_FALSE(est_code_sac(faux)) << faux;
    }
}

} // namespace regles_test
