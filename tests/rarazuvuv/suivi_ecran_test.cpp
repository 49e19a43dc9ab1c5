// The screen tracker's core: reading state, the opening and the three closes of a sale, the measuring pause,
// the rest test, and the delivery of outputs after the lock is released.

#include "rarazuvuv/suivi_ecran.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <stdexcept>

#include <gtest/gtest.h>

#include "suivi_ecran_banc.h"

namespace velmora::rarazuvuv {
namespace suivi_ecran_test {

using banc::Banc;
using banc::Caisse;
using Noms = std::vector<std::string>;

constexpr const char* A_CODE = "3400930000011";

// Looks for an exact name anywhere in the list, for checks where the other happenings of the read
// do not matter.
bool contient(const Noms& noms, const std::string& nom)
{
    return std::find(noms.begin(), noms.end(), nom) != noms.end();
}

// A tracker with no options must work: the callbacks may all be left out, and it starts with
// nobody held and no sale.
TEST(SuiviEcranTest, NewTrackerIsAtRestAndNotPaused)
{
    SuiviEcran suivi;  // every callback left out, the system's clock
    EXPECT_FALSE(suivi.en_pause());
    EXPECT_TRUE(suivi.au_repos());
    EXPECT_FALSE(suivi.patient_present());
    const auto feed = feed_of(std::make_shared<SuiviEcran>());
    EXPECT_TRUE(feed.complet());
}

// A counter marks a change between reading and not reading, never a repeat. In found, lost, lost,
// found again, the second lost read adds nothing, so three names come from four reads.
TEST(SuiviEcranTest, ReadingStateCountsFoundAndLostOnlyOnChange)
{
    struct Case {
        const char* nom;
        std::vector<ScreenRead> lectures;
        Noms compteurs;
    };
    // No value means RarAzuvuv was not read at all, while an empty set of fields means it was read
    // without a billing screen. Only the first counts as lost.
    const ScreenRead absent = std::nullopt;
    const ScreenRead sans_facturation = ScreenFields{};
    const ScreenRead ecran = ScreenFields{{TOTAL, "0,00"}};
    // The first row expects no counter because a tracker starts out not reading, so an absent
    // first read changes nothing.
    const Case cases[] = {
        {"first read absent", {absent}, {}},
        {"first read without billing screen", {sans_facturation}, {"ecran_rarazuvuv_lu"}},
        {"found, lost, lost, found again",
         {ecran, absent, absent, ecran},
         {"ecran_rarazuvuv_lu", "ecran_rarazuvuv_perdu", "ecran_rarazuvuv_lu"}},
        {"an empty read is still RarAzuvuv", {ecran, sans_facturation, ecran}, {"ecran_rarazuvuv_lu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        Banc b;
        for (const ScreenRead& l : c.lectures) {
            b.lire(l);
        }
        Noms vus;
        for (const auto& [nom, n] : b.compteurs_de("ecran_rarazuvuv_")) {
            vus.push_back(nom);
        }
        EXPECT_EQ(vus, c.compteurs);
        // `actif` depends on the last read alone, whatever the earlier ones were.
        EXPECT_EQ(b.suivi->etat().actif, c.lectures.back().has_value());
    }
}

// Reads where RarAzuvuv is gone count towards the departure just like reads with empty name
// fields, and two in a row are needed.
TEST(SuiviEcranTest, PatientShownLeavesEmptyAtTheSecondAbsentRead)
{
    Banc b;
    b.lire(ScreenFields{{NOM, "Martin"}, {PRENOM, "Lea"}});
    EXPECT_TRUE(b.suivi->patient_present());
    EXPECT_FALSE(contient(b.lire(std::nullopt), "patient_parti"));
    EXPECT_EQ(b.lire(std::nullopt), Noms{"patient_parti"});
    EXPECT_EQ(b.compte("ecran_patient_parti_vide"), 1);
    b.oublier();
    // The two absent reads above left the tracker in the lost state, so even a read without fields
    // counts as found again.
    b.lire(ScreenFields{});
    EXPECT_EQ(b.compteurs_de("ecran_rarazuvuv_").front().first, "ecran_rarazuvuv_lu");
}

// Follows a sale from its first product to the departure of the patient, which closes it, then
// checks that the record kept in `derniere` is complete and that nothing is left pending.
TEST(SuiviEcranTest, SaleWithPatientClosesWhenThePatientFieldsStayEmptyTwice)
{
    Banc b;
    Caisse caisse(b);
    caisse.nom = "Martin";
    caisse.prenom = "Lea";
    // Gives the tracker a starting total and the patient before the first product, so the rise can
    // be measured and the sale opens with the patient mark set.
    caisse.lire();
    const auto ouverture = caisse.scanner("3400930000011", 5.0);
    EXPECT_EQ(ouverture, (Noms{"vente_debut", "ligne_ajoutee"}));
    // Taken right after the first scan, while the clock still stands at the read that opened the
    // sale; later reads move it.
    const double debut = b.t();
    caisse.scanner("3400930000028", 7.5);
    EXPECT_TRUE(b.suivi->etat().vente->patient);
    EXPECT_FALSE(b.suivi->au_repos());

    caisse.nom = "";
    caisse.prenom = "";
    EXPECT_EQ(caisse.lire(), Noms{});  // the total stays displayed: one empty read is not a departure
    const auto fin = caisse.lire();
    // The departure comes before the close because it is what causes it, within the same read.
    EXPECT_EQ(fin, (Noms{"patient_parti", "vente_fin"}));

    const auto etat = b.suivi->etat();
    EXPECT_FALSE(etat.vente);
    ASSERT_TRUE(etat.derniere);
    EXPECT_EQ(etat.derniere->debut, debut);
    EXPECT_EQ(etat.derniere->fin, b.t());
    EXPECT_EQ(etat.derniere->motif, "patient_vide");
    EXPECT_EQ(etat.derniere->lignes.size(), 2u);
    EXPECT_EQ(b.compte("ecran_vente_close_patient_vide"), 1);
    EXPECT_EQ(b.compte("ecran_vente_comparee"), 1);  // the end-of-sale comparison ran
    EXPECT_TRUE(etat.attente.empty());
    EXPECT_TRUE(b.suivi->au_repos());
}

// A total of zero closes at once, while a missing total or a vanished program must be seen twice,
// since a single bad read could look the same.
TEST(SuiviEcranTest, SaleClosesOnZeroTotalAndOnBillingScreenClosed)
{
    struct Case {
        const char* nom;
        std::function<Noms(Caisse&)> fermer;  // the reads that close; returns the happenings of the last one
        std::string motif;
    };
    const Case cases[] = {
        {"total falls to zero", [](Caisse& c) { return c.total_a(0.0); }, "total_zero"},
        {"total field missing twice",
         [](Caisse& c) {
             c.total.reset();
             // EXPECT and not ASSERT: this lambda returns a value, and ASSERT's bare return would
             // not compile in it.
             EXPECT_EQ(c.lire(), Noms{});
             return c.lire();
         },
         "facturation_fermee"},
        {"RarAzuvuv gone twice, no patient",
         [](Caisse& c) {
             // Goes straight to the bench because the till helper builds reads with fields, and
             // this case needs a read without any value.
             c.banc.lire(std::nullopt);
             return c.banc.lire(std::nullopt);
         },
         "facturation_fermee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        Banc b;
        Caisse caisse(b);
        caisse.lire();
        caisse.scanner("3400930000011", 5.0);
        caisse.ean = "3400930000028";  // shown, never added: forgotten at the close
        caisse.lire();
        // Only the second product is waiting: the first one left the list when the rise of the
        // total turned it into a line.
        ASSERT_EQ(b.suivi->etat().attente.size(), 1u);
        EXPECT_EQ(c.fermer(caisse), Noms{"vente_fin"});
        const auto etat = b.suivi->etat();
        EXPECT_TRUE(etat.attente.empty());
        ASSERT_TRUE(etat.derniere);
        EXPECT_EQ(etat.derniere->motif, c.motif);
        EXPECT_EQ(etat.derniere->fin, b.t());
        EXPECT_EQ(etat.derniere->lignes.size(), 1u);  // a fall to zero is not a removal
        EXPECT_TRUE(etat.derniere->retires.empty());
        // The counter's name ends with the motif, so a new motif also brings a new counter name.
        EXPECT_EQ(b.compte("ecran_vente_close_" + c.motif), 1);
    }
}

// A sale that holds just a fee has no product to set against the scan log, so the close is counted
// but it is marked neither compared nor incomplete, and no journal line is written.
TEST(SuiviEcranTest, SaleWithoutLinesClosesWithoutComparison)
{
    Banc b;
    Caisse caisse(b);
    caisse.lire();
    caisse.ean.reset();  // nothing displayed: the rise is a fee
    caisse.total_a(1.10);
    ASSERT_TRUE(b.suivi->etat().vente);
    caisse.total.reset();
    caisse.lire();
    caisse.lire();
    EXPECT_EQ(b.compte("ecran_vente_close_facturation_fermee"), 1);
    EXPECT_TRUE(b.compteurs_de("ecran_vente_comparee").empty());
    EXPECT_TRUE(b.compteurs_de("ecran_vente_incomplete").empty());
    EXPECT_TRUE(b.journal.empty());
}

// A patient, a line or an amount outside products each keep the tracker busy. An open sale is not
// enough by itself, as the last case shows.
TEST(SuiviEcranTest, AtRestIgnoresRemovedLinesOnly)
{
    struct Case {
        const char* nom;
        std::function<void(Caisse&)> preparer;
        bool repos;
    };
    const Case cases[] = {
        {"nothing", [](Caisse&) {}, true},
        {"patient on screen",
         [](Caisse& c) {
             c.nom = "Martin";
             c.prenom = "Lea";
             c.lire();
         },
         false},
        {"open sale with a line", [](Caisse& c) { c.scanner("3400930000011", 5.0); }, false},
        {"open sale with an amount outside products",
         [](Caisse& c) {
             c.ean.reset();
             c.total_a(1.10);
         },
         false},
        {"open sale whose only line was removed",
         [](Caisse& c) {
             c.banc.suivi->suspendre();
             c.banc.suivi->reprendre();
             c.total_a(23.40);  // a jump across the pause: an incomplete sale without content
             // The total goes from 23,40 to 28,40 and back. The fall of 5,00 matches the line just
             // added, so that line moves to `retires` and the sale stays open with nothing in it.
             c.scanner("3400930000011", 5.0);
             c.total_a(23.40);
             ASSERT_EQ(c.banc.suivi->etat().vente->retires.size(), 1u);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        Banc b;
        Caisse caisse(b);
        caisse.lire();
        c.preparer(caisse);
        EXPECT_EQ(b.suivi->au_repos(), c.repos);
    }
}

// A product shown before the pause must not explain a rise seen after it, so the waiting list is
// dropped. The first total read afterwards then decides whether anything was missed.
TEST(SuiviEcranTest, PauseForgetsShownProductsAndReconcilesTheFirstTotal)
{
    Banc b;
    Caisse caisse(b);
    caisse.lire();
    caisse.scanner("3400930000011", 5.0);
    caisse.ean = "3400930000028";  // shown, waiting for a rise
    caisse.lire();
    ASSERT_EQ(b.suivi->etat().attente.size(), 1u);

    b.suivi->suspendre();
    EXPECT_TRUE(b.suivi->en_pause());
    EXPECT_TRUE(b.suivi->instantane().en_pause);
    b.suivi->reprendre();
    EXPECT_FALSE(b.suivi->en_pause());
    auto etat = b.suivi->etat();
    EXPECT_TRUE(etat.attente.empty());
    // `trou` stays set until a total is read again; only then can the totals on both sides of the
    // pause be compared.
    EXPECT_TRUE(etat.trou);

    b.oublier();
    // The total is 5,00 on both sides, so nothing was missed: the gap closes without a counter and
    // the sale remains complete. A different total here would mark it incomplete, as the 23,40
    // jump does in the rest test.
    EXPECT_EQ(caisse.lire(30.0), Noms{});  // the same total as before the pause
    etat = b.suivi->etat();
    EXPECT_FALSE(etat.trou);
    EXPECT_FALSE(etat.vente->incomplete);
    EXPECT_TRUE(b.compteurs.empty());
}

// ---- outputs ---------------------------------------------------------------------------------------------------

TEST(SuiviEcranOutputsTest, DeliveredInProductionOrder)
{
    Banc b;
    Caisse caisse(b);
    caisse.lire();
    caisse.ean = "3400930000011";
    caisse.prix = "5,00";
    // This read shows the product with its price while the total is still unchanged, so the next
    // rise of 5,00 can be attributed to it.
    caisse.lire();
    b.oublier();
    // The patient arrives in the read of the first rise: the patient step comes before the total step.
    caisse.nom = "Martin";
    caisse.prenom = "Lea";
    EXPECT_EQ(caisse.total_a(5.0), (Noms{"patient_arrive", "vente_debut", "ligne_ajoutee"}));
    // The start of the sale is delivered as an event and the added line as a counter, although
    // both are happenings in the returned list. The exact order proves that the kinds of output
    // share one queue.
    EXPECT_EQ(b.sorties, (Noms{"c:ecran_patient_vu", "e:patient_present", "e:vente_debut", "c:ecran_ligne_ajoutee"}));
    const auto& [nom, info] = b.evenements.back();
    ASSERT_TRUE(std::holds_alternative<VenteDebut>(info));
    EXPECT_EQ(std::get<VenteDebut>(info).t, b.t());
    // Holds only because the patient step ran first; with the steps reversed, the sale would open
    // with nobody held.
    EXPECT_TRUE(b.suivi->etat().vente->patient);
}

TEST(SuiviEcranOutputsTest, WithoutCallbacksReadsStillWork)
{
    core::ManualClock clock;
    SuiviEcran suivi(SuiviEcranOptions{.clock = [&clock] { return clock.monotonic(); }});
    suivi.appliquer(ScreenFields{{TOTAL, "0,00"}, {EAN, "3400999999999"}});
    suivi.appliquer(ScreenFields{{TOTAL, "0,00"}, {EAN, "3400930000011"}, {PRIX_PUBLIC, "5,00"}});
    EXPECT_EQ(suivi.appliquer(ScreenFields{{TOTAL, "5,00"}, {EAN, "3400930000011"}}),
              (Noms{"vente_debut", "ligne_ajoutee"}));
}

// An exception in one callback must neither escape from `appliquer` nor stop the outputs queued
// behind it. The counter throws each time here, yet the event and the journal line still arrive.
TEST(SuiviEcranOutputsTest, FailingCounterLosesOnlyItsOwnOutputs)
{
    core::ManualClock clock;
    Noms recus;
    SuiviEcran suivi(SuiviEcranOptions{
        .clock = [&clock] { return clock.monotonic(); },
        .compteur = [](const std::string&, std::int64_t) { throw std::runtime_error("compteur en panne"); },
        .journal = [&recus](const std::string& texte) { recus.push_back("j:" + texte); },
        .evenement = [&recus](const std::string& nom, const ScreenEventInfo&) { recus.push_back("e:" + nom); },
    });
    // The scan log gets one code while the screen sells another, so the close is bound to find a
    // difference and produce a journal line.
    suivi.noter_zevevidaz("3400930000011");
    suivi.appliquer(ScreenFields{{TOTAL, "0,00"}, {EAN, "3400999999999"}});
    suivi.appliquer(ScreenFields{{TOTAL, "0,00"}, {EAN, "3400930000028"}, {PRIX_PUBLIC, "5,00"}});
    EXPECT_NO_THROW(suivi.appliquer(ScreenFields{{TOTAL, "5,00"}, {EAN, "3400930000028"}}));
    // The counters of these reads were lost, but the event of the same read got through.
    EXPECT_EQ(recus, Noms{"e:vente_debut"});
    // A close that both counts and writes a journal line (the scan log disagrees with the screen).
    EXPECT_NO_THROW(suivi.appliquer(ScreenFields{{TOTAL, "0,00"}, {EAN, "3400930000028"}}));
    ASSERT_EQ(recus.size(), 2u);
    EXPECT_TRUE(recus[1].starts_with("j:vente close (total_zero) : 0 produit(s) en commun"));
}

// The reads and the final comparison are picked to make outputs flow; each callback then queries
// the tracker from inside the delivery.
TEST(SuiviEcranOutputsTest, CallbacksRunAfterTheLockIsReleased)
{
    // Each callback asks the tracker from another thread and waits for the answer: were the lock still held,
    // the other thread could not answer in time. The helper threads are joined once the reads are over, so a
    // fault fails the test instead of hanging it. A callback also calls back on its own thread.
    core::ManualClock clock;
    std::shared_ptr<SuiviEcran> suivi;
    std::vector<std::thread> fils;
    int appels = 0;
    int bloques = 0;
    const auto rappeler = [&] {
        ++appels;
        // The promise is shared with the helper thread because that thread may outlive this call
        // when the wait runs out; a local promise would be gone by then.
        auto reponse = std::make_shared<std::promise<bool>>();
        auto futur = reponse->get_future();
        fils.emplace_back([&suivi, reponse] { reponse->set_value(suivi->au_repos()); });
        // After one timeout the wait is skipped, so a held lock costs about two seconds in total
        // rather than two for each callback.
        if (bloques > 0 || futur.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ++bloques;
        }
        suivi->identite_fiable();
        suivi->instantane(std::string(A_CODE));
    };
    suivi = std::make_shared<SuiviEcran>(SuiviEcranOptions{
        .clock = [&clock] { return clock.monotonic(); },
        .compteur = [&](const std::string&, std::int64_t) { rappeler(); },
        .journal = [&](const std::string&) { rappeler(); },
        .evenement = [&](const std::string&, const ScreenEventInfo&) { rappeler(); },
    });
    suivi->appliquer(ScreenFields{{TOTAL, "0,00"}, {EAN, "3400999999999"}});
    suivi->appliquer(ScreenFields{{TOTAL, "0,00"}, {EAN, A_CODE}, {PRIX_PUBLIC, "5,00"}});
    suivi->appliquer(ScreenFields{{TOTAL, "5,00"}, {EAN, A_CODE}});
    // Outputs also come from this comparison, so delivery outside `appliquer` goes through the
    // same check.
    suivi->comparer_envoi({"3400930000028"}, false);
    // Joined before the checks: destroying a thread that is still joinable ends the program, and
    // the helpers use `suivi` by reference.
    for (std::thread& f : fils) {
        f.join();
    }
    // Without this, a tracker that never called back would pass, since `bloques` would be 0 as
    // well.
    EXPECT_GT(appels, 5);
    EXPECT_EQ(bloques, 0);
}

} // namespace
} // namespace velmora::rarazuvuv
