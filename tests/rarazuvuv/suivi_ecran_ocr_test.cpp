#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rarazuvuv/suivi_ecran.h"
#include "suivi_ecran_patient_fixture.h"

namespace velmora::rarazuvuv {
namespace suivi_ecran_ocr_test {

using namespace std::chrono_literals;
using suivi_test::lecture;
using suivi_test::patient;
using suivi_test::SuiviEnregistre;
using suivi_test::vide;
using Noms = std::vector<std::string>;

const char* const VERDICTS[] = {"vide_ocr_nom_lu",  "patient_ocr_illisible", "patient_ocr_vide",
                                "patient_ocr_masque", "ocr_identique",        "ocr_une_lettre",
                                "ocr_lit_assure",   "ocr_ecart_leger",       "ocr_autre_personne"};

struct VerdictCase {
    const char* quoi;
    ScreenFields ecran;
    std::string nom;
    std::string prenom;
    std::optional<std::string> etat;
    std::optional<std::string> verdict;
};

TEST(SuiviEcranOcrTest, VerdictOfEachOcrRead)
{
    const ScreenFields lea_assure_jean = lecture(
        {.nom = "Dupont", .prenom = "Lea", .assure_nom = "Dupont", .assure_prenom = "Jean"});
    const VerdictCase cases[] = {
        {"nobody, both names read", vide(), "DUPONT", "JEAN", "patient", "vide_ocr_nom_lu"},
        {"nobody, a name alone", vide(), "DUPONT", "", "patient", std::nullopt},
        {"patient, panel state patient", patient("Dupont", "Jean"), "DUPONT", "", "patient",
         "patient_ocr_illisible"},
        {"patient, panel state vide", patient("Dupont", "Jean"), "", "", "vide", "patient_ocr_vide"},
        {"patient, panel state masque", patient("Dupont", "Jean"), "", "JEAN", "masque", "patient_ocr_masque"},
        {"patient, no panel state", patient("Dupont", "Jean"), "", "", std::nullopt, "patient_ocr_masque"},
        {"patient, unknown panel state", patient("Dupont", "Jean"), "", "", "autre", "patient_ocr_masque"},
        {"exact", patient("Dupont", "Jean"), "DUPONT", "JEAN", "patient", "ocr_identique"},
        {"swapped and accented", patient("Dupont", "Jean"), "j\u00E9an", "dupont", std::nullopt, "ocr_identique"},
        {"one letter", patient("Dupont", "Jean"), "DUPOND", "JEAN", "patient", "ocr_une_lettre"},
        {"two letters", patient("Dupont", "Jean"), "DUPONT", "JEANNE", "patient", "ocr_ecart_leger"},
        {"three letters", patient("Dupont", "Jean"), "DUPONT", "JEANNOT", "patient", "ocr_ecart_leger"},
        {"four letters", patient("Dupont", "Jean"), "DUPONT", "JEANNOTS", "patient", "ocr_autre_personne"},
        {"another person", patient("Dupont", "Jean"), "MARTIN", "CLAIRE", "patient", "ocr_autre_personne"},
        {"the insured person", lea_assure_jean, "DUPONT", "JEAN", "patient", "ocr_lit_assure"},
        {"the insured person within a letter", lea_assure_jean, "DUPONT", "JEAM", "patient", "ocr_lit_assure"},
        {"two letters from the insured person", lea_assure_jean, "DUPONT", "JEANNE", "patient",
         "ocr_autre_personne"},
        {"one letter from the patient wins over the insured person",
         lecture({.nom = "Dupont", .prenom = "Jean", .assure_nom = "Dupont", .assure_prenom = "Jeam"}), "DUPONT",
         "JEAM", "patient", "ocr_une_lettre"},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.quoi);
        SuiviEnregistre s;
        s.appliquer(c.ecran);
        s.clock.advance(3.0);
        s.oublier();
        const auto verdict = s.suivi.comparer_patient_ocr(c.nom, c.prenom, {}, {}, c.etat);
        EXPECT_EQ(verdict, c.verdict);
        std::int64_t comptes = 0;
        for (const char* v : VERDICTS) {
            comptes += s.compte(std::string("ecran_") + v);
        }
        EXPECT_EQ(comptes, c.verdict ? 1 : 0);
        if (c.verdict) {
            EXPECT_EQ(s.compte("ecran_" + *c.verdict), 1);
        }
    }
}

TEST(SuiviEcranOcrTest, NothingIsComparedInTransitionPauseOrWithoutRarAzuvuv)
{
    SuiviEnregistre s;
    // A tracker that never read RarAzuvuv compares nothing and counts nothing.
    EXPECT_EQ(s.suivi.comparer_patient_ocr("DUPONT", "JEAN"), std::nullopt);
    EXPECT_TRUE(s.sorties.empty());

    const double t0 = s.clock.monotonic();
    s.appliquer(patient("Dupont", "Jean"));
    s.oublier();

    // Less than 2 s after the arrival: a transition, the stay stays uncompared.
    s.clock.set_monotonic(t0 + 1.9);
    EXPECT_EQ(s.suivi.comparer_patient_ocr("DUPONT", "JEAN"), "transition");
    EXPECT_EQ(s.sorties, Noms{"c:ecran_ocr_transition"});
    EXPECT_FALSE(s.suivi.etat().passage->compare);
    EXPECT_FALSE(s.suivi.etat().champs_valides);

    // In a measuring pause: only the pause is counted.
    s.oublier();
    s.clock.set_monotonic(t0 + 2.0);
    s.suivi.suspendre();
    EXPECT_EQ(s.suivi.comparer_patient_ocr("DUPONT", "JEAN"), std::nullopt);
    EXPECT_EQ(s.sorties, Noms{"c:ecran_comparaison_en_pause"});
    s.suivi.reprendre();

    // Exactly 2 s after the arrival the comparison applies.
    s.oublier();
    EXPECT_EQ(s.suivi.comparer_patient_ocr("DUPONT", "JEAN"), "ocr_identique");
    EXPECT_TRUE(s.suivi.etat().passage->compare);

    // After a read without RarAzuvuv: nothing at all.
    s.appliquer(std::nullopt);
    s.oublier();
    s.clock.advance(3.0);
    EXPECT_EQ(s.suivi.comparer_patient_ocr("DUPONT", "JEAN"), std::nullopt);
    EXPECT_TRUE(s.sorties.empty());
}

TEST(SuiviEcranOcrTest, FirstExactAgreementValidatesTheScreenFieldsOnce)
{
    SuiviEnregistre s;
    const double t0 = s.clock.monotonic();
    s.appliquer(patient("Dupont", "Jean", "01/02/1985", "40 ans"));
    s.oublier();

    s.clock.set_monotonic(t0 + 7.0);
    EXPECT_EQ(s.suivi.comparer_patient_ocr("Dupont", "Jean", 40, std::string("01/02/85"), "patient"),
              "ocr_identique");
    EXPECT_EQ(s.sorties, (Noms{"c:ecran_identite_validee", "e:patient_present", "c:ecran_ocr_delai_5_15s",
                               "c:ecran_ocr_naissance_identique", "c:ecran_ocr_age_identique",
                               "c:ecran_ocr_identique"}));
    ASSERT_EQ(s.motifs(), Noms{"validation"});
    EXPECT_EQ(s.presents()[0].nom, "Dupont");
    EXPECT_EQ(s.presents()[0].naissance, (BirthDate{1, 2, 1985}));
    EXPECT_TRUE(s.suivi.etat().champs_valides);
    EXPECT_EQ(s.suivi.etat().passage->ocr_t, t0 + 7.0);
    EXPECT_EQ(s.suivi.etat().rappel_t, t0 + 7.0);  // the validation counts as an announcement

    // A later exact agreement, in this stay or another, neither validates again nor counts a delay again.
    s.oublier();
    s.clock.advance(3.0);
    s.suivi.comparer_patient_ocr("Dupont", "Jean");
    EXPECT_EQ(s.sorties, (Noms{"c:ecran_ocr_naissance_absente", "c:ecran_ocr_identique"}));
    s.appliquer(patient("Martin", "Claire"));
    s.oublier();
    s.clock.advance(3.0);
    s.suivi.comparer_patient_ocr("Martin", "Claire");
    EXPECT_EQ(s.sorties, (Noms{"c:ecran_ocr_delai_2_5s", "c:ecran_ocr_identique"}));
    EXPECT_TRUE(s.evenements.empty());

    // An exact agreement with a name taken from the insured person's fields does not validate.
    SuiviEnregistre assure;
    assure.appliquer(lecture({.nom = "", .prenom = "", .assure_nom = "Dupont", .assure_prenom = "Jean"}));
    assure.oublier();
    assure.clock.advance(3.0);
    EXPECT_EQ(assure.suivi.comparer_patient_ocr("DUPONT", "JEAN"), "ocr_identique");
    EXPECT_FALSE(assure.suivi.etat().champs_valides);
    EXPECT_EQ(assure.compte("ecran_identite_validee"), 0);
    EXPECT_TRUE(assure.evenements.empty());
}

struct SejourCase {
    const char* quoi;
    std::vector<std::pair<double, std::pair<std::string, std::string>>> lectures_ocr;  // (s after arrival, names)
    std::string compteur_depart;
};

TEST(SuiviEcranOcrTest, DepartureCountsWhetherTheOcrReadTheStay)
{
    const SejourCase cases[] = {
        {"never compared", {}, "ecran_patient_sans_lecture_ocr"},
        {"only a transition", {{1.0, {"DUPONT", "JEAN"}}}, "ecran_patient_sans_lecture_ocr"},
        {"compared, never within a letter", {{3.0, {"MARTIN", "CLAIRE"}}, {6.0, {"", ""}}},
         "ecran_patient_jamais_lu_ocr"},
        {"within a letter once", {{3.0, {"MARTIN", "CLAIRE"}}, {6.0, {"DUPOND", "JEAN"}}},
         "ecran_patient_lu_par_ocr"},
    };
    for (const SejourCase& c : cases) {
        SCOPED_TRACE(c.quoi);
        SuiviEnregistre s;
        const double t0 = s.clock.monotonic();
        s.appliquer(patient("Dupont", "Jean"));
        for (const auto& [apres, noms] : c.lectures_ocr) {
            s.clock.set_monotonic(t0 + apres);
            s.suivi.comparer_patient_ocr(noms.first, noms.second);
        }
        s.clock.advance(0.7);
        s.appliquer(vide());
        s.oublier();
        s.clock.advance(0.7);
        s.appliquer(vide());
        EXPECT_EQ(s.sorties.at(0), "c:" + c.compteur_depart);
        EXPECT_EQ(s.compte("ecran_patient_sans_lecture_ocr") + s.compte("ecran_patient_jamais_lu_ocr") +
                      s.compte("ecran_patient_lu_par_ocr"),
                  1);
    }
}

struct DateAgeCase {
    const char* quoi;
    std::string naissance_ecran;
    std::string age_ecran;
    DateValue dob;
    AgeValue age;
    std::optional<std::string> naissance;  // the birth-date counter, after "ecran_ocr_naissance_"
    std::optional<std::string> age_compte; // the age counter, after "ecran_ocr_age_"
};

TEST(SuiviEcranOcrTest, BirthDateAndAgeAgreement)
{
    const DateAgeCase cases[] = {
        {"two-digit OCR year", "01/02/1985", "40 ans", std::string("01/02/85"), 40, "identique", "identique"},
        {"a date value and an age text", "01/02/1985", "40 ans", std::chrono::year_month_day{1985y / 2 / 1},
         std::string(" 40 "), "identique", "identique"},
        {"two-digit screen year", "01/02/85", "40 ans", std::chrono::year_month_day{1985y / 2 / 1},
         std::string("+40"), "identique", "identique"},
        {"day and month swapped", "01/02/1985", "40 ans", std::string("02/01/1985"), 41, "differente",
         "different"},
        {"no OCR date", "01/02/1985", "40 ans", std::monostate{}, std::string("40 ans"), "absente", "different"},
        {"unreadable OCR date", "01/02/1985", "40 ans", std::string("1985"), std::string(""), "absente",
         "different"},
        {"no OCR age", "01/02/1985", "40 ans", std::string("01/02/1985"), std::monostate{}, "identique",
         std::nullopt},
        {"no screen date", "", "40 ans", std::string("01/02/1985"), 40, std::nullopt, "identique"},
        {"no screen age", "01/02/1985", "", std::string("01/02/1985"), 40, "identique", std::nullopt},
    };
    for (const DateAgeCase& c : cases) {
        SCOPED_TRACE(c.quoi);
        SuiviEnregistre s;
        s.appliquer(patient("Dupont", "Jean", c.naissance_ecran, c.age_ecran));
        s.clock.advance(3.0);
        s.oublier();
        s.suivi.comparer_patient_ocr("DUPONT", "JEAN", c.age, c.dob, "patient");
        for (const char* n : {"identique", "differente", "absente"}) {
            EXPECT_EQ(s.compte(std::string("ecran_ocr_naissance_") + n), c.naissance == n ? 1 : 0) << n;
        }
        for (const char* a : {"identique", "different"}) {
            EXPECT_EQ(s.compte(std::string("ecran_ocr_age_") + a), c.age_compte == a ? 1 : 0) << a;
        }
    }
}

} // namespace
} // namespace velmora::rarazuvuv
