// The screen sale against the workstation's codes: the code comparison, the scan-log memory, the basket sent
// for analysis and RarAzuvuv's delivery check.

#include "rarazuvuv/suivi_ecran.h"

#include <gtest/gtest.h>

#include "suivi_ecran_banc.h"

namespace velmora::rarazuvuv {
namespace suivi_ecran_codes_test {

using banc::Banc;
using banc::Caisse;
using Compteurs = std::vector<std::pair<std::string, std::int64_t>>;
using Liste = std::vector<std::string>;

// Both codes keep all 13 digits because comparisons are on text. The billing screen helper builds
// the product label from the last three, so A shows as "PRODUIT 011" and B as "PRODUIT 028".
constexpr const char* A = "3400930000011";
constexpr const char* B = "3400930000028";

// The comparison is a plain function of three lists, so this test needs no tracker or clock.
TEST(EcranCodesTest, ComparerCodes)
{
    struct Case {
        const char* nom;
        CodesPoste poste;
        Liste ecran;
        Liste retires;
        // Lists left out of the designated initialisers are empty, and equality covers the whole
        // struct, so a case also fails if a code lands in a list it does not mention.
        CodeComparison attendu;
    };
    // In the first case " 222 " is trimmed and the empty and null entries are dropped. 333 is on
    // the workstation and in the removed list, so it goes to poste_retire. 444 is also in the
    // removed list but still on screen, so it stays in ecran_seul.
    const Case cases[] = {
        {"each list",
         {"111", " 222 ", "", std::nullopt, "333"},
         {"111", "444"},
         {"333", "444"},
         {.commun = {"111"}, .poste_retire = {"333"}, .poste_seul = {"222"}, .ecran_seul = {"444"}}},
        {"nothing on either side", {}, {}, {}, {}},
        {"scanned three times, shown once", {"111", "111", "111"}, {"111"}, {}, {.commun = {"111"}}},
        {"a leading zero is another code",
         {"03400930000011"},
         {"3400930000011"},
         {},
         {.poste_seul = {"03400930000011"}, .ecran_seul = {"3400930000011"}}},
        {"sorted, without repeats",
         {"9", "10", "9"},
         {"2", "1", "2"},
         {"", "3"},
         {.poste_seul = {"10", "9"}, .ecran_seul = {"1", "2"}}},
        {"screen codes are not trimmed", {"111"}, {" 111"}, {}, {.poste_seul = {"111"}, .ecran_seul = {" 111"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(comparer_codes(c.poste, c.ecran, c.retires), c.attendu);
    }
}

TEST(EcranCodesTest, ScanLogMemoryKeepsTheLatestFourHundredTrimmedCodes)
{
    Banc b;
    // Empty, blank and null codes must leave no entry, otherwise they would use up places in the
    // bounded memory.
    b.suivi->noter_zevevidaz("");
    b.suivi->noter_zevevidaz("  ");
    b.suivi->noter_zevevidaz(std::nullopt);
    EXPECT_TRUE(b.suivi->etat().zevevidaz.empty());

    b.suivi->noter_zevevidaz(" 3400930000011\t");
    // The clock has not moved since the code was noted, so this is exactly that entry's time. The
    // check on the front entry uses it to prove that this first code is gone.
    const double t = b.t();
    // With the code above this makes 401 notes, one past the limit. The 400 kept entries span 399
    // x 0.4 = 159.6 s, so none of them may be dropped for its age within that span.
    for (int i = 1; i <= 400; ++i) {
        b.clock->advance(0.4);
        b.suivi->noter_zevevidaz(std::to_string(i));
    }
    const auto memoire = b.suivi->etat().zevevidaz;
    ASSERT_EQ(memoire.size(), 400u);
    EXPECT_EQ(memoire.front().second, "1");  // the 401st code dropped the first
    EXPECT_EQ(memoire.back().second, "400");
    // Exact equality of the times holds because the clock moves before each note and not after the
    // last one.
    EXPECT_EQ(memoire.back().first, b.t());
    EXPECT_GT(memoire.front().first, t);
    // Noting a code is silent: no counter, journal line or event.
    EXPECT_TRUE(b.sorties.empty());

    // The trimmed text is checked on a second bench, since the first has already dropped that
    // code.
    Banc autre;
    autre.suivi->noter_zevevidaz(" 3400930000011\t");
    EXPECT_EQ(autre.suivi->etat().zevevidaz.front(), std::make_pair(autre.t(), std::string(A)));
}

// The screens the basket send and the delivery check meet.
enum class Scene {
    pause,             // a measuring pause is on
    absent,            // RarAzuvuv not found at the last read
    patient_sans_vente,
    personne_sans_vente,
    vente_a_b,         // nobody on screen; an open sale with the lines A and B
    patient_vente_a,   // a patient and an open sale with the line A
    vente_incomplete,  // an open sale taken over in progress, with the line A
    close_il_y_a_70s,  // the sale A closed 70 s ago
};

// Drives the tracker into a scene through ordinary reads. The Caisse is local and may go away
// afterwards, as the state the tests need is held by the bench's tracker.
void preparer(Banc& b, Scene scene)
{
    Caisse caisse(b);
    if (scene == Scene::patient_sans_vente || scene == Scene::patient_vente_a) {
        caisse.nom = "Martin";
        caisse.prenom = "Lea";
    }
    // The total must be above zero before the very first read: the tracker then meets a sale
    // already under way and holds it as incomplete. Scanning A later takes the total from 12,00 to
    // 17,00.
    if (scene == Scene::vente_incomplete) {
        caisse.total = "12,00";
    }
    caisse.lire();
    switch (scene) {
    case Scene::pause:
        // Each scan takes two reads, one showing the product and one with the raised total. The
        // sale is therefore open before the pause starts, and the pause has to win over it.
        caisse.scanner(A, 5.0);
        b.suivi->suspendre();
        break;
    case Scene::absent:
        caisse.scanner(A, 5.0);
        b.lire(std::nullopt);
        break;
    case Scene::vente_a_b:
        caisse.scanner(A, 5.0);
        caisse.scanner(B, 3.0);
        break;
    case Scene::patient_vente_a:
    case Scene::vente_incomplete:
        caisse.scanner(A, 5.0);
        break;
    case Scene::close_il_y_a_70s:
        caisse.scanner(A, 5.0);
        // The total falling back to 0,00 closes the sale; the next read comes 70 s later.
        caisse.total_a(0.0);
        caisse.lire(70.0);
        break;
    default:
        break;
    }
    // Drops what the setup reads recorded, so the tests see just the outputs of the call under
    // test. The tracker's own state is kept.
    b.oublier();
}

TEST(EcranCodesTest, BasketSentForAnalysis)
{
    struct Case {
        Scene scene;
        CodesPoste codes;
        // Whether the workstation has a patient. It is set against the screen: both or neither
        // gives "concorde", a patient on screen alone "manque", one on the workstation alone
        // "fantome".
        bool patient_poste;
        Compteurs compteurs;
        std::optional<CodeComparison> resultat;
        std::size_t journal;
    };
    // A pause or a missing screen ends the check before the patient is compared. Otherwise the
    // patient counter comes first, then the sale's outcome. Only a comparison that finds a
    // difference writes to the journal.
    const Case cases[] = {
        {Scene::pause, {A}, false, {{"ecran_comparaison_en_pause", 1}}, std::nullopt, 0},
        {Scene::absent, {A}, false, {{"ecran_envoi_sans_lecture", 1}}, std::nullopt, 0},
        {Scene::patient_sans_vente,
         {A},
         false,
         {{"ecran_envoi_patient_manque", 1}, {"ecran_envoi_sans_vente_ecran", 1}},
         std::nullopt,
         0},
        {Scene::personne_sans_vente,
         {A},
         true,
         {{"ecran_envoi_patient_fantome", 1}, {"ecran_envoi_sans_vente_ecran", 1}},
         std::nullopt,
         0},
        {Scene::close_il_y_a_70s,
         {A},
         false,
         {{"ecran_envoi_patient_concorde", 1}, {"ecran_envoi_sans_vente_ecran", 1}},
         std::nullopt,
         0},
        {Scene::vente_incomplete,
         {A},
         false,
         {{"ecran_envoi_patient_concorde", 1}, {"ecran_envoi_vente_incomplete", 1}},
         std::nullopt,
         0},
        {Scene::patient_vente_a,
         {A},
         true,
         {{"ecran_envoi_patient_concorde", 1}, {"ecran_envoi_comparee", 1}, {"ecran_envoi_identique", 1}},
         CodeComparison{.commun = {A}},
         0},
        {Scene::vente_a_b,
         {A, "3400930000042"},
         false,
         {{"ecran_envoi_patient_concorde", 1},
          {"ecran_envoi_comparee", 1},
          {"ecran_envoi_differente", 1},
          {"ecran_envoi_poste_seul", 1},
          {"ecran_envoi_ecran_seul", 1}},
         CodeComparison{.commun = {A}, .poste_seul = {"3400930000042"}, .ecran_seul = {B}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scene));
        Banc b;
        preparer(b, c.scene);
        EXPECT_EQ(b.suivi->comparer_envoi(c.codes, c.patient_poste), c.resultat);
        // Comparing the whole vector checks the order and the absence of extra counters, which a
        // sum by name would not.
        EXPECT_EQ(b.compteurs, c.compteurs);
        ASSERT_EQ(b.journal.size(), c.journal);
    }

    // The table checks how many journal lines there are; a fresh bench checks the exact wording.
    Banc b;
    preparer(b, Scene::vente_a_b);
    b.suivi->comparer_envoi({A, "3400930000042"}, false);
    EXPECT_EQ(b.journal, Liste{"panier envoyé : 1 produit(s) en commun ; gardés par le poste mais retirés à "
                               "l'écran [] ; seulement côté poste ['3400930000042'] ; seulement à l'écran "
                               "['3400930000028']"});
}

TEST(EcranCodesTest, DeliveryCheck)
{
    struct Case {
        Scene scene;
        // Null acts as no patient here: with a patient on screen it counts "manque".
        std::optional<bool> patient_poste;
        // Null and empty differ. Null skips the sale comparison altogether, while an empty list is
        // compared, so in vente_a_b both A and B count as screen only, giving 2.
        std::optional<CodesPoste> codes;
        Compteurs compteurs;
        bool resultat;
    };
    // Unlike the basket send, an absent screen counts nothing. The avec_patient and sans_patient
    // counters follow the screen, not the workstation, and agreement on the patient adds no
    // counter of its own.
    const Case cases[] = {
        {Scene::absent, true, CodesPoste{A}, {}, false},
        {Scene::pause, true, CodesPoste{A}, {{"ecran_comparaison_en_pause", 1}}, false},
        {Scene::patient_vente_a, true, std::nullopt, {{"ecran_controle_avec_patient", 1}}, false},
        {Scene::patient_vente_a,
         std::nullopt,
         std::nullopt,
         {{"ecran_controle_avec_patient", 1}, {"ecran_controle_patient_manque", 1}},
         false},
        {Scene::personne_sans_vente,
         true,
         CodesPoste{A},
         {{"ecran_controle_sans_patient", 1},
          {"ecran_controle_patient_fantome", 1},
          {"ecran_ordo_sans_vente_ecran", 1}},
         false},
        {Scene::vente_incomplete,
         false,
         CodesPoste{A},
         {{"ecran_controle_sans_patient", 1}, {"ecran_ordo_vente_incomplete", 1}},
         false},
        {Scene::vente_a_b,
         false,
         CodesPoste{},
         {{"ecran_controle_sans_patient", 1},
          {"ecran_ordo_comparee", 1},
          {"ecran_ordo_differente", 1},
          {"ecran_ordo_ecran_seul", 2}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scene));
        Banc b;
        preparer(b, c.scene);
        EXPECT_EQ(b.suivi->au_controle(c.patient_poste, c.codes).has_value(), c.resultat);
        EXPECT_EQ(b.compteurs, c.compteurs);
        // The one case that returns a comparison also differs, hence its single journal line.
        EXPECT_EQ(b.journal.size(), c.resultat ? 1u : 0u);
    }

    Banc b;
    preparer(b, Scene::vente_a_b);
    const auto d = b.suivi->au_controle(false, CodesPoste{});
    EXPECT_EQ(d, (CodeComparison{.ecran_seul = {A, B}}));
    EXPECT_EQ(b.journal, Liste{"boîtes Trevalix au F7 : 0 produit(s) en commun ; gardés par le poste mais "
                               "retirés à l'écran [] ; seulement côté poste [] ; seulement à l'écran "
                               "['3400930000011', '3400930000028']"});
}

} // namespace
} // namespace velmora::rarazuvuv
