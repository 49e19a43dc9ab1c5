// The end-of-sale comparison with the scan log, and the identity-free snapshot of the screen sale.

#include "rarazuvuv/suivi_ecran.h"

#include <functional>

#include <gtest/gtest.h>

#include "suivi_ecran_banc.h"

namespace velmora::rarazuvuv {
namespace suivi_ecran_vente_test {

using banc::Banc;
using banc::Caisse;
using Compteurs = std::vector<std::pair<std::string, std::int64_t>>;

// In the snapshots these products carry labels made from the last three digits of the code,
// "PRODUIT 011" and "PRODUIT 028".
constexpr const char* A = "3400930000011";
constexpr const char* B = "3400930000028";

// Closes the open sale: the billing screen closes (the total field is missing twice).
void fermer(Caisse& caisse)
{
    caisse.total.reset();
    caisse.lire();
    caisse.lire();
    // Changes the helper alone, without a read: the tracker does not see this zero, which stands
    // ready for the next read.
    caisse.total = "0,00";
}

// Each case builds one sale from scan-log entries and screen moves, then closes it in the same
// way, so the differences between the expected counters come from the sale itself.
TEST(EcranVenteTest, ClosedSaleAgainstTheScanLog)
{
    struct Case {
        const char* nom;
        std::function<void(Caisse&)> vente;  // scans and screen moves of the sale, before its close
        Compteurs compteurs;                 // "ecran_vente_..." counters at the close, in order
        std::string journal;                 // "" when no line is written
    };
    // Enters a code in the scan log without touching the screen, so a case can make the two sides
    // agree or disagree.
    const auto noter = [](Caisse& c, const char* code) { c.banc.suivi->noter_zevevidaz(code); };
    const Case cases[] = {
        {"the lines are the scanned codes",
         [&](Caisse& c) {
             noter(c, A);
             c.scanner(A, 5.0);
             noter(c, B);
             c.scanner(B, 3.0);
         },
         {{"ecran_vente_close_facturation_fermee", 1}, {"ecran_vente_comparee", 1}, {"ecran_vente_identique", 1}},
         ""},
        {"scanned twice, one of the two lines removed: still on screen",
         [&](Caisse& c) {
             noter(c, A);
             c.scanner(A, 5.0);
             noter(c, A);
             c.total_a(10.0);  // the product still displayed, taken again
             // The total goes 5, 10, 5: the second line comes from the displayed product and the
             // fall removes one of the two. Scanned twice but on screen once still counts as
             // identical, because codes are compared and not quantities.
             c.total_a(5.0);
         },
         {{"ecran_vente_close_facturation_fermee", 1},
          {"ecran_vente_comparee", 1},
          {"ecran_vente_identique", 1},
          {"ecran_vente_avec_retrait", 1}},
         ""},
        {"scanned, shown, then removed on screen",
         [&](Caisse& c) {
             noter(c, A);
             c.scanner(A, 5.0);
             noter(c, B);
             c.scanner(B, 3.0);
             // The total falls from 8,00 to 3,00, and 5,00 is the price of the first product. It
             // was scanned and then removed on screen, so it is listed apart from codes that the
             // screen never showed.
             c.total_a(3.0);
         },
         {{"ecran_vente_close_facturation_fermee", 1},
          {"ecran_vente_comparee", 1},
          {"ecran_vente_differente", 1},
          {"ecran_vente_poste_retire", 1},
          {"ecran_vente_avec_retrait", 1}},
         "vente close (facturation_fermee) : 1 produit(s) en commun ; gardés par le poste mais retirés à l'écran "
         "['3400930000011'] ; seulement côté poste [] ; seulement à l'écran []"},
        {"every line removed, a fee left: still compared",
         [&](Caisse& c) {
             c.ean.reset();
             c.total_a(1.0);
             c.ean = "3400999999999";
             c.lire();
             c.scanner(A, 5.0);
             // Back from 6,00 to 1,00, which removes the only product line. A removed line is
             // enough for the comparison to run, unlike a sale that never had one.
             c.total_a(1.0);
         },
         {{"ecran_vente_close_facturation_fermee", 1},
          {"ecran_vente_comparee", 1},
          {"ecran_vente_identique", 1},
          {"ecran_vente_avec_retrait", 1}},
         ""},
        {"missed and unexplained: every list, and a fall that matched no line",
         [&](Caisse& c) {
             noter(c, "0000000000017");
             noter(c, "0000000000024");
             c.scanner(A, 7.0);
             // A fall of 1,30 matches no line, the only one being 7,00. The line therefore stays
             // and is counted as seen only on screen, while the fall gets its own counter.
             c.total_a(5.70);
         },
         {{"ecran_vente_close_facturation_fermee", 1},
          {"ecran_vente_comparee", 1},
          {"ecran_vente_differente", 1},
          {"ecran_vente_poste_seul", 2},
          {"ecran_vente_ecran_seul", 1},
          {"ecran_vente_retrait_non_attribue", 1}},
         "vente close (facturation_fermee) : 0 produit(s) en commun ; gardés par le poste mais retirés à l'écran "
         "[] ; seulement côté poste ['0000000000017', '0000000000024'] ; seulement à l'écran ['3400930000011']"},
        {"taken over in progress: never compared",
         [&](Caisse& c) {
             c.banc.suivi->suspendre();
             c.banc.suivi->reprendre();
             // The first total after the pause jumps from 0,00 to 23,40, so products may have been
             // missed. The two sides below do disagree, but the sale is incomplete and no
             // difference is reported.
             c.total_a(23.40);
             noter(c, B);
             c.scanner(A, 5.0);
         },
         {{"ecran_vente_trou_pause", 1},
          {"ecran_vente_close_facturation_fermee", 1},
          {"ecran_vente_incomplete", 1}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        Banc b;
        Caisse caisse(b);
        caisse.lire();
        c.vente(caisse);
        fermer(caisse);
        EXPECT_EQ(b.compteurs_de("ecran_vente_"), c.compteurs);
        // An empty expectation means no line at all, not one empty line.
        EXPECT_EQ(b.journal, c.journal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.journal});
    }
}

// The window is 1995.0 to 2011.0 for a sale from 2000.0 to 2010.0. The note at 2011.0 is accepted,
// so the upper bound is included; 1994.9 and 2011.1 fall outside.
TEST(EcranVenteTest, ScanLogWindowRunsFromFiveSecondsBeforeTheStartToOneSecondAfterTheClose)
{
    // The clock is set by hand; a clock that steps back lets a code be noted after the close.
    struct Case {
        double note;  // when the code is noted; the sale opens at 2000.0 and closes at 2010.0
        bool compare;
    };
    for (const Case c : {Case{1995.1, true}, Case{1994.9, false}, Case{2011.0, true}, Case{2011.1, false}}) {
        SCOPED_TRACE(c.note);
        Banc b;
        Caisse caisse(b);
        caisse.lire();
        caisse.ean = A;
        caisse.prix = "5,00";
        caisse.lire();
        // An early note must be made before the sale opens, and a late one after, so that each is
        // entered at its own clock time; hence the two separate branches.
        if (c.note < 2000.0) {
            b.clock->set_monotonic(c.note);
            b.suivi->noter_zevevidaz(B);
        }
        b.clock->set_monotonic(2000.0);
        // The second argument keeps the clock still, so the sale starts at exactly 2000.0 and the
        // window has known bounds.
        caisse.total_a(5.0, 0.0);
        ASSERT_EQ(b.suivi->etat().vente->debut, 2000.0);
        if (c.note > 2000.0) {
            b.clock->set_monotonic(c.note);
            b.suivi->noter_zevevidaz(B);
        }
        // For the late notes this moves the clock backwards. The close is stamped 2010.0 while the
        // code already carries 2011.0 or 2011.1.
        b.clock->set_monotonic(2010.0);
        caisse.total_a(0.0, 0.0);
        ASSERT_EQ(b.suivi->etat().derniere->fin, 2010.0);
        // The noted code never appears on the screen, so it is counted on the scan-log side
        // exactly when its time is inside the window.
        EXPECT_EQ(b.compte("ecran_vente_poste_seul"), c.compare ? 1 : 0);
        // Shows that a count of 0 above means the code was left out, not that the comparison was
        // skipped.
        EXPECT_EQ(b.compte("ecran_vente_comparee"), 1);
    }
}

// The first code is noted, then 400 others: that makes 401, and the oldest is dropped. Had it been
// kept, it would be common to both sides and the screen-only count would be 0.
TEST(EcranVenteTest, OnlyTheLatestFourHundredScanLogCodesCanBeCompared)
{
    Banc b;
    Caisse caisse(b);
    caisse.lire();
    b.suivi->noter_zevevidaz(A);
    caisse.ean = A;
    caisse.prix = "5,00";
    caisse.lire();
    caisse.total_a(5.0);
    for (int i = 0; i < 400; ++i) {
        b.suivi->noter_zevevidaz(std::to_string(1'000'000'000 + i));
    }
    caisse.total_a(0.0);
    EXPECT_EQ(b.compte("ecran_vente_poste_seul"), 400);
    EXPECT_EQ(b.compte("ecran_vente_ecran_seul"), 1);  // A fell out of the scan-log memory
}

// ---- snapshot --------------------------------------------------------------------------------------------------

TEST(EcranInstantaneTest, NewTracker)
{
    Banc b;
    nlohmann::ordered_json j = b.suivi->instantane();
    // Fields without a value are left out of the JSON instead of being written as null, so a
    // tracker without a sale gives just these four keys.
    EXPECT_EQ(j.dump(), R"({"lecture":false,"patient_a_l_ecran":false,"vente":"aucune","en_pause":false})");
    EXPECT_EQ(b.suivi->instantane(A).code_alerte, "sans_vente");
    EXPECT_TRUE(b.sorties.empty());
}

// The total runs 5, 10, 13, 8, 5, then 6,20: two lines of the first product, one of the second,
// one removal of each, and a fee. The snapshot must rebuild that state without producing outputs
// or naming the patient.
TEST(EcranInstantaneTest, OpenSaleAndWhereACodeStands)
{
    Banc b;
    Caisse caisse(b);
    caisse.nom = "Martin";
    caisse.prenom = "Lea";
    caisse.lire();
    caisse.scanner(A, 5.0);
    caisse.total_a(10.0);  // A again, from the displayed product
    caisse.scanner(B, 3.0);
    caisse.total_a(8.0);  // one of the two A lines removed
    caisse.total_a(5.0);  // B removed
    // With no product displayed, the next rise cannot become a line and goes to the amount outside
    // products.
    caisse.ean.reset();
    caisse.total_a(6.20);  // a fee
    b.oublier();

    const ScreenSnapshot s = b.suivi->instantane(A);
    EXPECT_TRUE(s.lecture);
    EXPECT_TRUE(s.patient_a_l_ecran);
    EXPECT_EQ(s.vente, "ouverte");
    EXPECT_EQ(s.incomplete, false);
    EXPECT_EQ(s.lignes, (std::vector<SnapshotLine>{{A, "PRODUIT 011", 5.0}}));
    EXPECT_EQ(s.retires, (std::vector<SnapshotLine>{{A, "PRODUIT 011", 5.0}, {B, "PRODUIT 028", 3.0}}));
    // Compared exactly, although 6.20 - 5.00 in doubles gives 1.2000000000000002; a plain
    // difference of the two totals would fail here.
    EXPECT_EQ(s.hors_produit, 1.20);
    EXPECT_FALSE(s.close_depuis_s);
    // A line still present wins over a removed one with the same code.
    EXPECT_EQ(s.code_alerte, "a_l_ecran");  // added twice, removed once

    // An empty code is treated like no code and gets no answer at all, whereas an unknown code
    // gets "absent". The match is exact, so a trailing space makes a code unknown.
    const std::pair<std::optional<std::string>, std::optional<std::string>> codes[] = {
        {B, "retire"},
        {std::string(A) + " ", "absent"},  // no trimming
        {"3400930000042", "absent"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [code, alerte] : codes) {
        SCOPED_TRACE(code.value_or("<none>"));
        EXPECT_EQ(b.suivi->instantane(code).code_alerte, alerte);
    }
    EXPECT_TRUE(b.sorties.empty());  // a snapshot produces no output

    // Keys in order; nothing that names the person.
    const std::string json = nlohmann::ordered_json(s).dump();
    EXPECT_EQ(json.substr(0, json.find("\"lignes\"")),
              R"({"lecture":true,"patient_a_l_ecran":true,"vente":"ouverte","en_pause":false,"incomplete":false,)");
    EXPECT_EQ(json.find("Martin"), std::string::npos);
    EXPECT_NE(json.find(R"("retires":[{"ean":"3400930000011","libelle":"PRODUIT 011","montant":5.0})"),
              std::string::npos);
}

// A recently closed sale is served ahead of a new one that holds no product yet, so questions
// about its codes can still be answered for a minute.
TEST(EcranInstantaneTest, ClosedSaleServesForSixtySeconds)
{
    Banc b;
    Caisse caisse(b);
    caisse.lire();
    caisse.scanner(A, 5.0);
    b.clock->set_monotonic(2000.0);
    caisse.total_a(0.0, 0.0);  // closes at 2000.0
    caisse.ean.reset();
    // Opens at 2010.0, ten seconds after the close, with a fee as its only content.
    caisse.total_a(1.10, 10.0);  // a new open sale holding only an amount outside products
    ASSERT_TRUE(b.suivi->etat().vente);

    b.clock->set_monotonic(2030.0);
    ScreenSnapshot s = b.suivi->instantane(A);
    EXPECT_EQ(s.vente, "close");
    EXPECT_EQ(s.close_depuis_s, 30.0);
    EXPECT_EQ(s.lignes->size(), 1u);
    EXPECT_EQ(s.code_alerte, "a_l_ecran");
    EXPECT_EQ(nlohmann::ordered_json(s).at("close_depuis_s"), 30.0);

    b.clock->set_monotonic(2060.0);  // the bound is included
    EXPECT_EQ(b.suivi->instantane().vente, "close");
    b.clock->set_monotonic(2061.0);
    // At 61 seconds the closed sale has expired. The new one is still open but has no line, so the
    // snapshot reports no sale and leaves out the lines and the age of the close.
    s = b.suivi->instantane(A);
    EXPECT_EQ(s.vente, "aucune");
    EXPECT_EQ(s.code_alerte, "sans_vente");
    EXPECT_FALSE(s.lignes);
    EXPECT_FALSE(s.close_depuis_s);
}

} // namespace
} // namespace velmora::rarazuvuv
