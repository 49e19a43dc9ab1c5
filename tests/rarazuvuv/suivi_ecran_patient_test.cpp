/*
 * Checks how the tracker decides who is on the screen, using made-up reads and a clock moved by
 * hand. Each read goes in through `appliquer`, which returns the happenings of that read, while
 * the recorder keeps counters and events for later checks. The tracker carries the held person
 * from one read to the next, so the reads of a test form one sequence and their order matters.
 * `oublier` clears what was recorded but leaves the tracker's state, which lets a step check its
 * own outputs exactly. The last test plays a whole sale and searches counters, journal and log for
 * traces of a person.
 */
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "rarazuvuv/ecran_thread.h"
#include "rarazuvuv/suivi_ecran.h"
#include "suivi_ecran_patient_fixture.h"
#include "support/log_capture.h"

namespace velmora::rarazuvuv {
namespace suivi_ecran_patient_test {

using suivi_test::Champs;
using suivi_test::lecture;
using suivi_test::patient;
using suivi_test::SuiviEnregistre;
using suivi_test::vide;
using Noms = std::vector<std::string>;

// One person goes through arrival, completion, a single missed read and a confirmed departure.
// Each phase starts from the state the previous one left, so a read inserted in the middle would
// shift the absence count.
TEST(SuiviEcranPatientTest, ArrivalAnnouncesOnlyCompleteNamesAndDepartureNeedsTwoEmptyReads)
{
    SuiviEnregistre s;
    // A name alone: the arrival counts, but no announcement (it would pass for another patient a second later).
    EXPECT_EQ(s.appliquer(patient("  Dupont ", "")), Noms{"patient_arrive"});
    EXPECT_EQ(s.compte("ecran_patient_vu"), 1);
    EXPECT_TRUE(s.evenements.empty());
    EXPECT_TRUE(s.suivi.patient_present());

    // The first name fills in: the same person, completed, announced with both raw names.
    s.clock.advance(0.7);
    // The returned list is empty because filling in the first name is not a happening of its own;
    // it shows up only as an event with the motif "complete".
    EXPECT_TRUE(s.appliquer(patient("Dupont", " Jean-Marc ", "01/02/1985")).empty());
    ASSERT_EQ(s.motifs(), Noms{"complete"});
    EXPECT_EQ(s.presents()[0].nom, "Dupont");
    EXPECT_EQ(s.presents()[0].prenom, "Jean-Marc");
    EXPECT_EQ(s.presents()[0].source, "patient");
    EXPECT_EQ(s.presents()[0].naissance, (BirthDate{1, 2, 1985}));
    // Still 1: completing a name must not be counted as a second arrival.
    EXPECT_EQ(s.compte("ecran_patient_vu"), 1);

    // One read without a name, then the same person again: no departure, the absence count starts over.
    s.clock.advance(0.7);
    EXPECT_TRUE(s.appliquer(vide()).empty());
    EXPECT_EQ(s.suivi.etat().absent_n, 1);
    s.clock.advance(0.7);
    // The upper-case spelling is still the same person, because names are compared in normalised
    // form. That is why the count falls back to 0 instead of a replacement being reported.
    EXPECT_TRUE(s.appliquer(patient("DUPONT", "Jean-Marc")).empty());
    EXPECT_EQ(s.suivi.etat().absent_n, 0);

    // Fields holding no letter count as empty; two such reads in a row confirm the departure.
    s.oublier();
    // The outputs are cleared just before, so the exact list checked below starts with the first
    // of the two empty reads.
    s.clock.advance(0.7);
    EXPECT_TRUE(s.appliquer(patient("12345", "--")).empty());
    s.clock.advance(0.7);
    EXPECT_EQ(s.appliquer(ScreenFields{}), Noms{"patient_parti"});
    EXPECT_FALSE(s.suivi.patient_present());
    // The prefix "c:" marks a counter and "e:" an event, in the order they were delivered. The
    // first counter appears because no OCR comparison was made while this person was held.
    EXPECT_EQ(s.sorties, (Noms{"c:ecran_patient_sans_lecture_ocr", "c:ecran_patient_parti_vide", "e:patient_parti"}));
    EXPECT_EQ(std::get<PatientParti>(s.evenements.back().info).motif, "vide");
    const auto etat = s.suivi.etat();
    // The departure must wipe the visit, the recall time and the absence count together; a
    // leftover recall time or count would act on the next person.
    EXPECT_FALSE(etat.passage);
    EXPECT_FALSE(etat.rappel_t);
    EXPECT_EQ(etat.absent_n, 0);

    // With nobody held, reads without a name count nothing.
    s.oublier();
    s.appliquer(vide());
    s.appliquer(std::nullopt);
    EXPECT_EQ(s.compte("ecran_patient_parti_vide"), 0);
}

// Leaving by emptiness and leaving by replacement are told apart by their effect on the open sale:
// the first closes it, the second keeps it for the next person.
TEST(SuiviEcranPatientTest, DepartureByEmptinessClosesTheSaleButAReplacementDoesNot)
{
    SuiviEnregistre s;
    // Takes the fields by value, so the total is written into a copy and the caller's read stays
    // as it was.
    auto avec_total = [](ScreenFields v, const char* total) {
        v[TOTAL] = total;
        return v;
    };
    // The first total only gives a starting point. The rise from 0,00 to 4,50 in the next read
    // opens the sale, and as no product is displayed it is reported as "hausse_sans_produit".
    s.appliquer(avec_total(patient("Dupont", "Jean"), "0,00"));
    s.clock.advance(0.7);
    EXPECT_EQ(s.appliquer(avec_total(patient("Dupont", "Jean"), "4,50")),
              (Noms{"vente_debut", "hausse_sans_produit"}));
    ASSERT_TRUE(s.suivi.etat().vente);
    EXPECT_TRUE(s.suivi.etat().vente->patient);

    // Another person: the departure "remplace" comes first, then the arrival, in the same read; the sale goes on.
    s.oublier();
    s.clock.advance(0.7);
    // A single read is enough here: another name is positive evidence, unlike an empty field,
    // which needs a second read to confirm it.
    EXPECT_EQ(s.appliquer(avec_total(patient("Martin", "Claire"), "4,50")), (Noms{"patient_parti", "patient_arrive"}));
    EXPECT_EQ(s.sorties, (Noms{"c:ecran_patient_sans_lecture_ocr", "c:ecran_patient_parti_remplace",
                               "e:patient_parti", "c:ecran_patient_vu", "e:patient_present"}));
    EXPECT_EQ(s.presents().back().nom, "Martin");
    EXPECT_EQ(s.presents().back().motif, "arrivee");
    EXPECT_TRUE(s.suivi.etat().vente);

    // Two reads without a name while the total stays: the departure closes the sale "patient_vide".
    s.clock.advance(0.7);
    // The total stays at 4,50, so it gives no reason of its own to close the sale; only the
    // departure can.
    s.appliquer(avec_total(vide(), "4,50"));
    s.clock.advance(0.7);
    // The clock moves only by hand, so the time taken before the read is exactly the time the
    // tracker stamps on the close.
    const double t_depart = s.clock.monotonic();
    EXPECT_EQ(s.appliquer(avec_total(vide(), "4,50")), (Noms{"patient_parti", "vente_fin"}));
    const auto etat = s.suivi.etat();
    EXPECT_FALSE(etat.vente);
    ASSERT_TRUE(etat.derniere);
    EXPECT_EQ(etat.derniere->motif, "patient_vide");
    EXPECT_EQ(etat.derniere->fin, t_depart);

    // A patient who arrives while a sale is open marks it.
    SuiviEnregistre ouverte;
    ouverte.appliquer(avec_total(vide(), "0,00"));
    ouverte.appliquer(avec_total(vide(), "3,00"));
    ASSERT_TRUE(ouverte.suivi.etat().vente);
    EXPECT_FALSE(ouverte.suivi.etat().vente->patient);
    ouverte.appliquer(avec_total(patient("Dupont", "Jean"), "3,00"));
    EXPECT_TRUE(ouverte.suivi.etat().vente->patient);
}

// The ten seconds run from the last announcement, not from the last read. After the recall at
// 20.0, the read at 29.9 is 9.9 s later and stays silent, while 30.0 is due again.
TEST(SuiviEcranPatientTest, RecallIsAnnouncedAtMostEveryTenSeconds)
{
    struct Pas {
        double t;                // seconds after the arrival
        ScreenFields lecture;
        bool rappel;
    };
    const std::vector<Pas> pas = {
        {3.0, patient("Dupont", "Jean"), false},
        {9.99, patient("Dupont", "Jean"), false},
        {10.0, patient("Dupont", "Jean"), true},   // exactly 10 s counts
        {15.0, patient("Dupont", ""), false},      // the first name empties: still the same person
        {20.0, patient("Dupont", ""), true},       // ... and the recall still carries both names
        {29.9, patient("DUPONT", "Jean"), false},
        {30.0, lecture({.nom = "Dupont"}), true},  // a read without the first-name control: the same
    };
    SuiviEnregistre s;
    const double t0 = s.clock.monotonic();
    s.appliquer(patient("Dupont", "Jean"));
    ASSERT_EQ(s.motifs(), Noms{"arrivee"});
    for (const Pas& p : pas) {
        SCOPED_TRACE(p.t);
        s.oublier();
        // The time is set from `t0` rather than advanced step by step, so `t0 + p.t` is the very
        // same double that `rappel_t` is compared with below.
        s.clock.set_monotonic(t0 + p.t);
        EXPECT_TRUE(s.appliquer(p.lecture).empty());
        if (p.rappel) {
            ASSERT_EQ(s.motifs(), Noms{"rappel"});
            EXPECT_EQ(s.presents()[0].nom, "Dupont");
            EXPECT_EQ(s.presents()[0].prenom, "Jean");
            EXPECT_EQ(s.suivi.etat().rappel_t, t0 + p.t);
        } else {
            EXPECT_TRUE(s.evenements.empty());
        }
    }
    // The key still holds both names, although the first name was shown empty and its control was
    // then missing. Partial reads must not erode the held identity.
    EXPECT_EQ(s.suivi.etat().patient->cle, (IdentityKey{"DUPONT", "JEAN"}));
}

TEST(SuiviEcranPatientTest, InsuredPersonStandsInUntilThePatientFieldsFill)
{
    // Both patient fields empty: the insured person's name is followed, without birth date or age.
    SuiviEnregistre s;
    // The read does contain a birth date and an age, but the name comes from the insured person's
    // fields. Holding them would attach one person's details to another's name.
    s.appliquer(lecture({.nom = "", .prenom = "", .naissance = "01/02/1985", .age = "40 ans",
                         .assure_nom = "Dupont", .assure_prenom = "Jean"}));
    EXPECT_EQ(s.compte("ecran_patient_panneau_assure"), 1);
    ASSERT_EQ(s.presents().size(), 1u);
    EXPECT_EQ(s.presents()[0].source, "assure");
    EXPECT_EQ(s.presents()[0].naissance, std::nullopt);
    auto etat = s.suivi.etat();
    EXPECT_EQ(etat.patient->age, std::nullopt);
    EXPECT_EQ(etat.assure, (IdentityKey{"DUPONT", "JEAN"}));

    // The patient fields now show the same person: one "complete" with source "patient"; the birth date and the
    // age are followed from then on.
    s.oublier();
    s.clock.advance(0.7);
    EXPECT_TRUE(s.appliquer(lecture({.nom = "DUPONT", .prenom = "Jean", .naissance = "01/02/1985", .age = "40 ans",
                                     .assure_nom = "Dupont", .assure_prenom = "Jean"}))
                    .empty());
    // The key is unchanged, so the switch of source is a completion and not a new arrival. The raw
    // spelling announced becomes that of the patient field.
    ASSERT_EQ(s.motifs(), Noms{"complete"});
    EXPECT_EQ(s.presents()[0].source, "patient");
    EXPECT_EQ(s.presents()[0].nom, "DUPONT");
    EXPECT_EQ(s.presents()[0].naissance, (BirthDate{1, 2, 1985}));
    EXPECT_EQ(s.suivi.etat().patient->age, 40);
    EXPECT_EQ(s.compte("ecran_patient_vu"), 0);

    // From the insured person's fields to a different patient: a replacement and an arrival in one read.
    SuiviEnregistre autre;
    autre.appliquer(lecture({.nom = "", .prenom = "", .assure_nom = "Dupont", .assure_prenom = "Jean"}));
    autre.oublier();
    autre.clock.advance(0.7);
    // The family name matches and only the first name differs, which is enough to count as another
    // person.
    EXPECT_EQ(autre.appliquer(lecture({.nom = "Dupont", .prenom = "Lea", .assure_nom = "Dupont",
                                       .assure_prenom = "Jean"})),
              (Noms{"patient_parti", "patient_arrive"}));
    EXPECT_EQ(std::get<PatientParti>(autre.evenements.at(0).info).motif, "remplace");
    EXPECT_EQ(autre.motifs(), Noms{"arrivee"});
    EXPECT_EQ(autre.presents()[0].source, "patient");
    EXPECT_EQ(autre.compte("ecran_patient_panneau_assure"), 0);

    // The insured key is read at every read, also with nobody held, and is nothing when both fields are empty.
    SuiviEnregistre seul;
    // One filled field is enough to make a key; the empty half stays an empty string.
    seul.appliquer(lecture({.assure_nom = "", .assure_prenom = "Jean"}));
    EXPECT_EQ(seul.suivi.etat().assure, (IdentityKey{"", "JEAN"}));
    seul.appliquer(patient("Martin", "Claire"));
    EXPECT_EQ(seul.suivi.etat().assure, std::nullopt);
}

// An empty field means "nothing new" and keeps the held value, while a filled one replaces it.
TEST(SuiviEcranPatientTest, HeldBirthDateAndAgeSurviveEmptyFieldsAndAgeZeroReplaces)
{
    SuiviEnregistre s;
    s.appliquer(patient("Dupont", "Jean", "01/02/1985", "40 ans"));
    s.clock.advance(0.7);
    s.appliquer(patient("Dupont", "Jean", "", ""));
    auto held = s.suivi.etat().patient;
    EXPECT_EQ(held->naissance, (BirthDate{1, 2, 1985}));
    EXPECT_EQ(held->age, 40);

    s.clock.advance(0.7);
    s.appliquer(patient("Dupont", "Jean", "03/04/85", "0 mois"));
    held = s.suivi.etat().patient;
    // The two-digit year is held as written, 85, and is not expanded to a century.
    EXPECT_EQ(held->naissance, (BirthDate{3, 4, 85}));
    // "0 mois" is a real age of zero years. Code that tested the age for truth instead of presence
    // would keep 40 here.
    EXPECT_EQ(held->age, 0);
}

TEST(SuiviEcranPatientTest, EcartAvecMeasuresAgainstTheHeldIdentity)
{
    SuiviEnregistre s;
    // With nobody held there is no distance at all, which is different from 0, a perfect match.
    EXPECT_EQ(s.suivi.ecart_avec("Dupont", "Jean"), std::nullopt);
    s.appliquer(patient("Dupont", "Jean-Marc"));
    // Case, the hyphen and the order of the two names do not count, so the swapped spelling gives
    // 0.
    EXPECT_EQ(s.suivi.ecart_avec("jean marc", "DUPONT"), 0);
    EXPECT_EQ(s.suivi.ecart_avec("Dupond", "Jean-Marc"), 1);
    // The missing first name costs 10, which agrees with the difference in length between "DUPONT
    // JEAN MARC" (16 characters) and "DUPONT" (6).
    EXPECT_EQ(s.suivi.ecart_avec("Dupont", ""), 10);
}

// Validation alone is not enough: the verdict also depends on the latest read and on the pause, so
// it can change from one read to the next.
TEST(SuiviEcranPatientTest, IdentiteFiableNeedsValidationAFreshReadAndBothNameControls)
{
    SuiviEnregistre s;
    s.appliquer(patient("Dupont", "Jean"));
    EXPECT_FALSE(s.suivi.identite_fiable());  // not validated yet

    s.clock.advance(3.0);
    ASSERT_EQ(s.suivi.comparer_patient_ocr("DUPONT", "JEAN"), "ocr_identique");
    ASSERT_TRUE(s.suivi.etat().champs_valides);

    struct Cas {
        const char* quoi;
        ScreenRead lecture;
        bool pause;
        bool fiable;
    };
    // The rows share one tracker, so their order counts. The second row empties the names once and
    // the third shows them again, which keeps the absence count below the two reads that confirm a
    // departure.
    const std::vector<Cas> cas = {
        {"validated, both controls", patient("Dupont", "Jean"), false, true},
        {"both controls present but empty", lecture({.nom = "", .prenom = ""}), false, true},
        {"during a measuring pause", patient("Dupont", "Jean"), true, false},
        {"after a read without RarAzuvuv", std::nullopt, false, false},
        {"no billing screen", ScreenFields{}, false, false},
        {"the name control missing", lecture({.prenom = "Jean"}), false, false},
        {"the first-name control missing", lecture({.nom = "Dupont"}), false, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        s.clock.advance(0.7);
        s.appliquer(c.lecture);
        // The pause starts after the read was applied and ends after the check, so the row
        // measures the pause itself and later rows are not affected.
        if (c.pause) {
            s.suivi.suspendre();
        }
        EXPECT_EQ(s.suivi.identite_fiable(), c.fiable);
        if (c.pause) {
            s.suivi.reprendre();
        }
    }
}

// An event handler must find the tracker usable and already up to date. The first event precedes
// validation and sees false; the one caused by the OCR comparison sees true, so the state changes
// before the event is delivered.
TEST(SuiviEcranPatientTest, EventConsumerMayCallBackIntoTheTracker)
{
    std::vector<bool> fiable_vu;
    // Declared before the tracker is built because the handler captures this variable by reference
    // and reads it only when an event arrives.
    std::shared_ptr<SuiviEcran> suivi;
    double t = 1000.0;
    suivi = std::make_shared<SuiviEcran>(SuiviEcranOptions{
        .clock = [&t] { return t; },
        .evenement = [&](const std::string&, const ScreenEventInfo&) {
            fiable_vu.push_back(suivi->identite_fiable());
        },
    });
    suivi->appliquer(patient("Dupont", "Jean"));
    t += 3.0;
    suivi->comparer_patient_ocr("Dupont", "Jean");
    EXPECT_EQ(fiable_vu, (std::vector<bool>{false, true}));
}

// Plays a complete sale with a patient, a different insured person, OCR comparisons, a near-miss
// name and a replacement, then looks for parts of those identities in the texts produced.
TEST(SuiviEcranPatientTest, IdentityNeverReachesCountersJournalOrLog)
{
    const velmora::testing::LogCapture log("velmora");
    std::vector<std::string> compteurs;
    std::vector<std::string> lignes;
    double t = 1000.0;
    // The journal callback keeps each line and also passes it on to this sink, so the log capture
    // sees what would be written there.
    const Journal vers_log = journal_ecran();
    SuiviEcran suivi(SuiviEcranOptions{
        .clock = [&t] { return t; },
        .compteur = [&](const std::string& nom, std::int64_t) { compteurs.push_back(nom); },
        .journal = [&](const std::string& texte) {
            lignes.push_back(texte);
            vers_log(texte);
        },
    });
    auto lire = [&](ScreenFields v) {
        suivi.appliquer(v);
        t += 0.7;
    };
    // The patient and the insured person have different names, so a leak from either set of fields
    // can be recognised.
    ScreenFields vente = lecture({.nom = "Zanetti", .prenom = "Rosalind", .naissance = "17/09/1963", .age = "61 ans",
                                  .assure_nom = "Quercy", .assure_prenom = "Ambroise", .total = "0,00"});
    lire(vente);
    vente[EAN] = "3400930000001";
    vente[LIBELLE] = "PRODUIT";
    vente[PRIX_PUBLIC] = "2,18";
    lire(vente);
    vente[TOTAL] = "2,18";
    lire(vente);
    t += 3.0;
    suivi.comparer_patient_ocr("Zanetti", "Rosalind", 61, std::string("17/09/1963"), "patient");
    // Same patient details in other forms, but with the insured person's name: the age is text and
    // the year has two digits, so the disagreeing path is covered as well.
    suivi.comparer_patient_ocr("Quercy", "Ambroise", std::string("61"), std::string("17/09/63"), "patient");
    lire(lecture({.nom = "Zanetty", .prenom = "Rosalind", .total = "2,18"}));
    lire(lecture({.nom = "Bramall", .prenom = "Odile", .total = "2,18"}));
    // Two reads without a name confirm the departure and close the sale. No code was ever noted in
    // the scan log, so the comparison finds a difference and writes a journal line.
    lire(lecture({.nom = "", .prenom = "", .total = "2,18"}));
    lire(lecture({.nom = "", .prenom = "", .total = "2,18"}));

    ASSERT_FALSE(lignes.empty());  // the closed sale differed from the scan log: its journal line was written
    std::vector<std::string> textes = compteurs;
    textes.insert(textes.end(), lignes.begin(), lignes.end());
    for (const auto& l : log.lines()) {
        textes.push_back(l.text);
    }
    // The fragments are in lower case, like the text they are searched in. "zanett" stops before
    // the last letter to catch both spellings used above, and "17/09" catches the date whether the
    // year has two or four digits.
    const char* identites[] = {"zanett", "rosalind", "quercy", "ambroise", "bramall", "odile", "1963", "17/09"};
    for (const std::string& texte : textes) {
        const std::string bas = QString::fromStdString(texte).toLower().toStdString();
        for (const char* id : identites) {
            EXPECT_EQ(bas.find(id), std::string::npos) << texte;
        }
    }
}

} // namespace
} // namespace velmora::rarazuvuv
