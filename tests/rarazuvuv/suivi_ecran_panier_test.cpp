// Basket lines and total on screen: amounts, codes and price ranges, shown products, the attribution of rises
// and falls of the total, and the openings and closes that the total drives.

#include "rarazuvuv/suivi_ecran.h"

#include <gtest/gtest.h>

#include "suivi_ecran_banc.h"

namespace velmora::rarazuvuv {
namespace suivi_ecran_panier_test {

using banc::Banc;
using banc::Caisse;
using Noms = std::vector<std::string>;

constexpr const char* A = "3400930000011";
constexpr const char* B = "3400930000028";
constexpr const char* C = "3400930000035";

TEST(EcranPanierFunctionsTest, Montant)
{
    const std::pair<std::optional<std::string>, std::optional<double>> cases[] = {
        {"19,18€", 19.18},
        {"1\xC2\xA0" "234,50\xC2\xA0€", 1234.50},
        {"1\xE2\x80\xAF" "234,50 €", 1234.50},
        {"3,5", 3.50},
        {"-1,50", -1.5},
        {"+,5", 0.5},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"n/a", std::nullopt},
        {"1,2,3", std::nullopt},
        {"€", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& [texte, attendu] : cases) {
        SCOPED_TRACE(texte.value_or("<none>"));
        EXPECT_EQ(montant(texte), attendu);
    }
}

TEST(EcranPanierFunctionsTest, CodeEan)
{
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"  12345678 ", "12345678"}, {"12345678901234", "12345678901234"}, {"1234567", ""},
        {"123456789012345", ""},     {"12345 678", ""},                    {std::nullopt, ""},
        {"3400930000011x", ""},
    };
    for (const auto& [texte, attendu] : cases) {
        SCOPED_TRACE(texte.value_or("<none>"));
        EXPECT_EQ(code_ean(texte), attendu);
    }
}

TEST(EcranPanierFunctionsTest, PrixCompatible)
{
    const std::pair<double, std::optional<bool>> cases[] = {
        {5.00, true},  {4.99, true},   {8.02, true},    {10.00, true}, {4.97, false},
        {9.50, false}, {200.00, false}, {160.41, false},
    };
    for (const auto& [hausse, attendu] : cases) {
        SCOPED_TRACE(hausse);
        EXPECT_EQ(prix_compatible(hausse, 5.0), attendu);
    }
    EXPECT_EQ(prix_compatible(5.0, std::nullopt), std::nullopt);
    EXPECT_EQ(prix_compatible(5.0, 0.0), std::nullopt);
}

// ---- shown products --------------------------------------------------------------------------------------------

TEST(EcranPanierTest, ProductShownAtTheOpeningIsNeverNoted)
{
    Banc b;
    Caisse caisse(b);
    caisse.lire();  // the billing screen opens on the last product of a previous sale
    EXPECT_TRUE(b.suivi->etat().attente.empty());
    caisse.ean = A;
    caisse.prix = "";  // the price comes a second after the code
    caisse.libelle = "";
    caisse.lire();
    const double vu = b.t();
    caisse.prix = "5,00";
    caisse.libelle = "DOLIPRANE";
    caisse.lire();
    auto attente = b.suivi->etat().attente;
    ASSERT_EQ(attente.size(), 1u);
    EXPECT_EQ(attente[0].ean, A);
    EXPECT_EQ(attente[0].pp, 5.0);
    EXPECT_EQ(attente[0].lib, "DOLIPRANE");
    EXPECT_EQ(attente[0].t, vu);

    // A code that leaves the field and comes back is noted again.
    caisse.ean = "";
    caisse.lire();
    caisse.ean = A;
    caisse.lire();
    EXPECT_EQ(b.suivi->etat().attente.size(), 2u);
}

TEST(EcranPanierTest, ShownProductsKeepTheTenNewestWithinNinetySeconds)
{
    Banc b;
    Caisse caisse(b);
    caisse.lire();
    for (int i = 0; i < 12; ++i) {
        caisse.ean = "34009300001" + std::to_string(10 + i);
        caisse.lire();
    }
    auto attente = b.suivi->etat().attente;
    ASSERT_EQ(attente.size(), 10u);
    EXPECT_EQ(attente.front().ean, "3400930000112");
    // The codes were noted 0.7 s apart, the newest ("...121") 85.5 s before this read: the three oldest kept
    // ("...112" to "...114") are now more than 90 s old.
    caisse.ean = "3400930000199";
    caisse.lire(85.5);
    attente = b.suivi->etat().attente;
    ASSERT_EQ(attente.size(), 8u);
    EXPECT_EQ(attente.front().ean, "3400930000115");
    EXPECT_EQ(attente.back().ean, "3400930000199");
}

// ---- rises -----------------------------------------------------------------------------------------------------

TEST(EcranPanierTest, RiseGoesToTheOldestCompatibleShownProduct)
{
    struct Montre {
        std::string ean;
        double pp;
    };
    struct Case {
        const char* nom;
        std::vector<Montre> montres;
        double hausse;
        std::string ean;
        std::string origine;
        Noms compteurs;
        std::size_t restent;
    };
    const Case cases[] = {
        {"two boxes of the older one explain it", {{A, 5.0}, {B, 12.0}}, 12.0, A, "affiche",
         {"ecran_ligne_ajoutee"}, 1},
        {"three boxes with their fees", {{A, 5.0}}, 20.0, A, "affiche", {"ecran_ligne_ajoutee"}, 0},
        {"the newer one when the older costs more than the rise", {{A, 10.0}, {B, 4.0}}, 4.0, B, "affiche",
         {"ecran_ligne_ajoutee"}, 1},
        {"none fits: the newest, doubtful", {{A, 5.0}, {B, 12.0}}, 2.0, B, "affiche",
         {"ecran_ligne_ajoutee", "ecran_ligne_prix_inattendu"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        Banc b;
        Caisse caisse(b);
        caisse.lire();
        for (const Montre& m : c.montres) {
            caisse.ean = m.ean;
            caisse.prix = banc::euros(m.pp);
            caisse.lire();
        }
        b.oublier();
        EXPECT_EQ(caisse.total_a(c.hausse), (Noms{"vente_debut", "ligne_ajoutee"}));
        const auto etat = b.suivi->etat();
        ASSERT_EQ(etat.vente->lignes.size(), 1u);
        const ScreenLine& ligne = etat.vente->lignes[0];
        EXPECT_EQ(ligne.ean, c.ean);
        EXPECT_EQ(ligne.origine, c.origine);
        EXPECT_EQ(ligne.montant, c.hausse);
        EXPECT_EQ(ligne.t, b.t());
        EXPECT_EQ(etat.attente.size(), c.restent);
        Noms compteurs;
        for (const auto& [nom, n] : b.compteurs_de("ecran_ligne")) {
            compteurs.push_back(nom);
        }
        EXPECT_EQ(compteurs, c.compteurs);
    }
}

TEST(EcranPanierTest, RiseWithNothingShownTakesTheDisplayedProductOrCountsOutsideProducts)
{
    struct Case {
        const char* nom;
        std::optional<std::string> ean;
        std::string prix;
        double hausse;
        Noms evts;
        std::size_t lignes;
        double hors_produit;
    };
    const Case cases[] = {
        {"same product scanned twice", "3400930000042", "4,20", 4.20, {"ligne_ajoutee"}, 1, 0.0},
        {"displayed price unreadable", "3400930000042", "", 4.20, {"ligne_ajoutee"}, 1, 0.0},
        {"a fee", "3400930000042", "4,20", 1.10, {"hausse_sans_produit"}, 0, 1.10},
        {"no product displayed", std::nullopt, "", 1.10, {"hausse_sans_produit"}, 0, 1.10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        Banc b;
        Caisse caisse(b);
        caisse.lire();
        caisse.scanner("3400930000042", 4.20);  // its line takes the shown record: nothing is left shown
        caisse.ean = c.ean;
        caisse.prix = c.prix;
        caisse.libelle = " LIB ";
        caisse.lire();
        ASSERT_TRUE(b.suivi->etat().attente.empty());
        b.oublier();
        EXPECT_EQ(caisse.total_a(caisse.courant() + c.hausse), c.evts);
        const auto vente = *b.suivi->etat().vente;
        ASSERT_EQ(vente.lignes.size(), 1u + c.lignes);
        EXPECT_DOUBLE_EQ(vente.hors_produit, c.hors_produit);
        if (c.lignes == 1) {
            EXPECT_EQ(vente.lignes[1].origine, "repris");
            EXPECT_EQ(vente.lignes[1].ean, *c.ean);
            EXPECT_EQ(vente.lignes[1].lib, "LIB");
            EXPECT_EQ(b.compte("ecran_ligne_ean_repris"), 1);
        } else {
            EXPECT_EQ(b.compte("ecran_hausse_sans_produit"), 1);
        }
    }
}

// ---- falls -----------------------------------------------------------------------------------------------------

TEST(EcranPanierTest, FallRemovesALineOneBoxOrNothing)
{
    struct Case {
        const char* nom;
        std::vector<std::pair<std::string, double>> lignes;
        double baisse;
        Noms evts;
        std::vector<double> restent;  // amounts of the lines left
        std::vector<double> retires;  // amounts of the removed records
        bool partiel;
        bool incertaine;
    };
    const Case cases[] = {
        {"the most recent line of that amount", {{A, 5.0}, {B, 5.0}, {C, 2.0}}, 5.0, {"ligne_retiree"},
         {5.0, 2.0}, {5.0}, false, false},
        {"one box of three", {{A, 15.0}}, 5.0, {"quantite_baissee"}, {10.0}, {5.0}, true, false},
        {"one box within the margin per box", {{A, 15.0}}, 5.01, {"quantite_baissee"}, {9.99}, {5.01}, true,
         false},
        {"nothing explains it", {{A, 7.0}, {B, 4.0}}, 1.30, {"retrait_non_attribue"}, {7.0, 4.0}, {}, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        Banc b;
        Caisse caisse(b);
        caisse.lire();
        for (const auto& [ean, m] : c.lignes) {
            caisse.scanner(ean, m);
        }
        const double t_ajout = b.t();
        EXPECT_EQ(caisse.total_a(caisse.courant() - c.baisse), c.evts);
        const ScreenSale vente = *b.suivi->etat().vente;
        std::vector<double> restent;
        for (const ScreenLine& l : vente.lignes) {
            restent.push_back(l.montant);
        }
        std::vector<double> retires;
        for (const RemovedLine& r : vente.retires) {
            retires.push_back(r.montant);
            EXPECT_EQ(r.partiel, c.partiel);
            EXPECT_EQ(r.t_retrait, b.t());
        }
        EXPECT_EQ(restent, c.restent);
        EXPECT_EQ(retires, c.retires);
        EXPECT_EQ(vente.incertaine, c.incertaine);
        if (c.evts[0] == "ligne_retiree") {
            EXPECT_EQ(vente.retires[0].ean, B);  // the more recent of the two 5,00 lines
            EXPECT_LT(vente.retires[0].t, t_ajout);
        }
    }
}

TEST(EcranPanierTest, FallIgnoredWhileTheSaleHoldsOnlyRemovedLines)
{
    Banc b;
    Caisse caisse(b);
    caisse.lire();
    b.suivi->suspendre();
    b.suivi->reprendre();
    caisse.total_a(20.0);  // an incomplete sale opens across the pause
    caisse.scanner(A, 5.0);
    caisse.total_a(20.0);
    b.oublier();
    EXPECT_EQ(caisse.total_a(18.0), Noms{});
    const ScreenSale vente = *b.suivi->etat().vente;
    EXPECT_FALSE(vente.incertaine);
    EXPECT_EQ(vente.retires.size(), 1u);
    EXPECT_TRUE(b.compteurs.empty());
}

// ---- the total drives openings and closes ----------------------------------------------------------------------

TEST(EcranPanierTest, FirstKnownTotalOpensAnIncompleteSaleSilently)
{
    struct Case {
        const char* total;
        bool ouverte;
    };
    for (const Case& c : {Case{"0,00", false}, Case{"0,004", false}, Case{"23,40", true}}) {
        SCOPED_TRACE(c.total);
        Banc b;
        EXPECT_EQ(b.lire(ScreenFields{{TOTAL, c.total}, {EAN, A}, {PRIX_PUBLIC, "23,40"}}), Noms{});
        const auto etat = b.suivi->etat();
        ASSERT_EQ(etat.vente.has_value(), c.ouverte);
        EXPECT_EQ(b.compte("ecran_vente_prise_en_cours"), c.ouverte ? 1 : 0);
        EXPECT_TRUE(b.evenements.empty());
        if (c.ouverte) {
            EXPECT_TRUE(etat.vente->incomplete);
            EXPECT_TRUE(etat.vente->lignes.empty());  // no line from a first total
        }
    }
}

TEST(EcranPanierTest, TotalFieldMissingTwiceForgetsTheTotal)
{
    Banc b;
    Caisse caisse(b);
    caisse.lire();
    caisse.scanner(A, 5.0);
    caisse.total = "illisible";  // present but unreadable: neither a change nor a missing field
    caisse.lire();
    caisse.total.reset();
    EXPECT_EQ(caisse.lire(), Noms{});
    EXPECT_EQ(b.suivi->etat().total, 5.0);
    EXPECT_EQ(caisse.lire(), Noms{"vente_fin"});
    EXPECT_EQ(b.suivi->etat().total, std::nullopt);
    b.oublier();
    EXPECT_EQ(caisse.lire(), Noms{});
    EXPECT_TRUE(b.compteurs.empty());
    // The billing screen comes back with a total: a sale taken over, not a rise.
    EXPECT_EQ(caisse.total_a(5.0), Noms{});
    EXPECT_EQ(b.compte("ecran_vente_prise_en_cours"), 1);
}

TEST(EcranPanierTest, FirstTotalAfterAPauseIsReconciled)
{
    struct Case {
        const char* nom;
        bool vente_ouverte;  // a sale with a line of 5,00 before the pause; else a sale closed at 0,00
        double apres;        // total read after the pause
        bool vente;
        bool incomplete;
        std::int64_t trou;
    };
    const Case cases[] = {
        {"same total, sale open", true, 5.0, true, false, 0},
        {"jump of 3,00, sale open", true, 8.0, true, true, 1},
        {"jump to zero, sale open: marked, not closed", true, 0.0, true, true, 1},
        {"jump, no sale: an incomplete one opens", false, 8.0, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        Banc b;
        Caisse caisse(b);
        caisse.lire();
        if (c.vente_ouverte) {
            caisse.scanner(A, 5.0);
        } else {
            caisse.ean.reset();
            caisse.total_a(1.0);  // a fee opens a sale...
            caisse.total_a(0.0);  // ...closed at zero
            ASSERT_FALSE(b.suivi->etat().vente);
        }
        b.suivi->suspendre();
        b.suivi->reprendre();
        b.oublier();
        EXPECT_EQ(caisse.total_a(c.apres, 30.0), Noms{});
        const auto etat = b.suivi->etat();
        EXPECT_FALSE(etat.trou);
        EXPECT_EQ(etat.total, c.apres);
        EXPECT_EQ(b.compte("ecran_vente_trou_pause"), c.trou);
        ASSERT_EQ(etat.vente.has_value(), c.vente);
        EXPECT_EQ(etat.vente->incomplete, c.incomplete);
        EXPECT_EQ(etat.vente->lignes.size(), c.vente_ouverte ? 1u : 0u);  // a jump is never a line
        EXPECT_TRUE(b.evenements.empty());
    }

    // After a reconciled pause, a rise is a line again.
    Banc b;
    Caisse caisse(b);
    caisse.lire();
    caisse.scanner(A, 5.0);
    b.suivi->suspendre();
    b.suivi->reprendre();
    caisse.lire(30.0);
    EXPECT_EQ(caisse.scanner(B, 12.0), Noms{"ligne_ajoutee"});
    EXPECT_FALSE(b.suivi->etat().vente->incomplete);
}

} // namespace
} // namespace velmora::rarazuvuv
