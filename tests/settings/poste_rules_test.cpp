#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "settings/poste_rules.h"

namespace velmora::settings::poste {
namespace poste_rules_test {

using Classe = std::vector<std::pair<std::string, std::string>>;

TEST(PosteRules, TakenNumbersKeepOnlyWholeNumbersOneToNinetyNine)
{
    const auto brut = nlohmann::json::parse(R"([0, 3, "4", " 5 ", 3, 150, -2, null, "x", 2.7, true])");
    EXPECT_EQ(normaliser_pris(brut, 3), (NumerosPris{1, 2, 4, 5}));
    EXPECT_EQ(normaliser_pris(brut), (NumerosPris{1, 2, 3, 4, 5}));

    struct Case {
        const char* brut;
        std::optional<long long> courant;
        NumerosPris attendu;
    };
    const std::vector<Case> cases = {
        {"null", std::nullopt, {}},
        {"[]", std::nullopt, {}},
        {"[7]", std::nullopt, {7}},
        {"[7]", 7, {}},
        {"[99, 100]", std::nullopt, {99}},
        {R"(["+8", "-8", "8.0", "", [1], {"a": 1}, -0.5, false, "00012", "99999999999999999999"])", std::nullopt,
            {8, 12}},
        {R"("12")", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normaliser_pris(nlohmann::json::parse(c.brut), c.courant), c.attendu) << c.brut;
    }
}

TEST(PosteRules, FirstFreeNumberVerdictAndSaving)
{
    EXPECT_EQ(premier_libre({}), 1);
    EXPECT_EQ(premier_libre({1, 2, 4}), 3);
    EXPECT_EQ(premier_libre({2, 3}), 1);
    NumerosPris jusqua_98;
    for (int n = 1; n <= 98; ++n) {
        jusqua_98.insert(n);
    }
    EXPECT_EQ(premier_libre(jusqua_98), 99);
    jusqua_98.insert(99);
    EXPECT_EQ(premier_libre(jusqua_98), 99);

    EXPECT_EQ(etat(0, {}), ETAT_ZERO);
    EXPECT_EQ(etat(0, {1, 2}), ETAT_ZERO);
    EXPECT_EQ(etat(std::nullopt, {1}), ETAT_ZERO);
    EXPECT_EQ(etat(3, {3}), ETAT_CONFLIT);
    EXPECT_EQ(etat(3, {1, 2}), ETAT_OK);

    EXPECT_TRUE(peut_enregistrer(0, {1, 2, 3}));
    EXPECT_FALSE(peut_enregistrer(3, {3}));
    EXPECT_TRUE(peut_enregistrer(4, {3}));
}

TEST(PosteRules, ReadableNameSplitsSharedPrinters)
{
    struct Case {
        std::string nom;
        std::string lisible;
        std::string origine;
    };
    const std::vector<Case> cases = {
        {R"(\\POSTE2\EPSON TM-T20)", "EPSON TM-T20", "partagée par POSTE2"},
        {R"(\\POSTE2\file\EPSON)", "EPSON", "partagée par POSTE2"},
        {R"(\\POSTE2)", R"(\\POSTE2)", ""},
        {R"(\\POSTE2\)", R"(\\POSTE2\)", ""},
        {"", "", ""},
        {"  EPSON TM-T20  ", "EPSON TM-T20", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nom_affiche(c.nom), std::make_pair(c.lisible, c.origine)) << c.nom;
    }
    EXPECT_EQ(detail::_majuscule("partagée par POSTE2"), "Partagée par POSTE2");
    EXPECT_EQ(detail::_majuscule("été EST"), "Été EST");
    EXPECT_EQ(detail::_majuscule(""), "");
}

TEST(PosteRules, PrinterListRanksReceiptPrintersFirstWithoutRepeats)
{
    EXPECT_TRUE(classer_imprimantes({}).empty());
    EXPECT_EQ(classer_imprimantes({"HP LaserJet Pro", "Brother X", "EPSON TM-T20", "  ", "epson tm-t20 ", "Star TSP"}),
        (Classe{{"EPSON TM-T20", "ticket"}, {"Star TSP", "ticket"}, {"Brother X", "autre"},
            {"HP LaserJet Pro", "bureau"}}));
    // A banned name is an office printer even with a receipt keyword in it.
    EXPECT_EQ(classer_imprimantes({"EPSON XP-2100 receipt"}), (Classe{{"EPSON XP-2100 receipt", "bureau"}}));
    // Without the detection rules the listed order stays, every printer of kind "autre".
    EXPECT_EQ(classer_imprimantes({"HP LaserJet Pro", "Brother X", "EPSON TM-T20", "HP LASERJET PRO"}, std::nullopt),
        (Classe{{"HP LaserJet Pro", "autre"}, {"Brother X", "autre"}, {"EPSON TM-T20", "autre"}}));
}

TEST(PosteRules, TestOutcomeFollowsTheBackend)
{
    using Suite = std::pair<std::string, std::string>;
    EXPECT_EQ(suite_du_test(false, true, "gdi"), (Suite{"erreur", "gdi"}));
    EXPECT_EQ(suite_du_test(true, true, "escpos_legacy"), (Suite{"valide", "escpos_legacy"}));
    EXPECT_EQ(suite_du_test(true, false, "escpos_legacy"), (Suite{"echec", "escpos_legacy"}));
    EXPECT_EQ(suite_du_test(true, false, "escpos"), (Suite{"essai_image", "gdi"}));
    EXPECT_EQ(suite_du_test(true, false, "autre"), (Suite{"essai_image", "gdi"}));
    EXPECT_EQ(suite_du_test(true, false, "gdi"), (Suite{"echec", "gdi"}));
}

TEST(PosteRules, ShownCauseIsTheFirstTrimmedLineCutAt120Characters)
{
    EXPECT_EQ(cause_affichee("  \n Imprimante hors ligne\r\ndétail  "), "Imprimante hors ligne");
    EXPECT_EQ(cause_affichee(" \t\n "), "");
    const std::string longue(200, 'e');
    EXPECT_EQ(cause_affichee(longue), std::string(120, 'e'));
    // Characters, not bytes: 130 accented letters keep 120 of them.
    std::string accents;
    for (int i = 0; i < 130; ++i) {
        accents += "é";
    }
    EXPECT_EQ(cause_affichee(accents).size(), 240U);
}

} // namespace poste_rules_test
} // namespace velmora::settings::poste
