#include <gtest/gtest.h>

#include "ameli/ameli_util.h"
#include "ameli_fixtures.h"

namespace velmora::ameli::util {
namespace ameli_util_test {

using fixtures::item;

TEST(AmeliUtil, BuildsAlignedGroupsAndFreshFormLists)
{
    const StepItems first{item("a", "A ?"), item("b", "B ?")};
    const StepItems last{item("c", "C ?")};
    const std::vector<std::pair<std::string, StepItems>> groupes{{"G1", first}, {"Vide", {}}, {"G2", last}};
    StepSpec step = construire("Titre", {"avk/02_surveillance"}, groupes, true);
    ASSERT_EQ(step.groups.size(), 2u);
    ASSERT_EQ(step._ouinon.size(), 2u);
    EXPECT_EQ(step.groups[1].title, "G2");
    EXPECT_EQ(step.groups[0].labels, (std::vector<std::string>{"A ?", "B ?"}));
    EXPECT_EQ(step._ouinon[0][1], first[1]) << "the module's own items, not copies";
    EXPECT_TRUE(step.girerd);
    EXPECT_FALSE(step.act || step.device);
    step._ameli.push_back(FormEntry{.fiche = "x"});
    EXPECT_EQ(construire("Titre", {"avk/02_surveillance"}, groupes)._ameli.size(), 1u);
    EXPECT_TRUE(construire("T", {}, groupes)._ameli.empty());
}

TEST(AmeliUtil, AnswersReadCheckboxesThenCollectedThenPanelTexts)
{
    const StepSpec step = construire("T", {}, {{"G", {item("a"), item("b"), item("o", "Ouvert", "", true)}}});
    StepFormData data;
    EXPECT_EQ(reponses(step, data), (Answers{{"a", false}, {"b", false}, {"o", std::string()}}));
    data.checklists = {Checklist{.coches = {true}}};
    data._ouverts = std::map<QuestionKey, std::string>{{"o", "collecté"}, {"autre", "x"}};
    const std::map<QuestionKey, std::string> panel{{"o", "  du panneau  "}};
    EXPECT_EQ(reponses(step, data, &panel),
              (Answers{{"a", true}, {"b", false}, {"o", std::string("du panneau")}, {"autre", std::string("x")}}));
    EXPECT_EQ(std::get<std::string>(reponses(step, data).at("o")), "collecté");
}

TEST(AmeliUtil, StatesByFieldAndTicking)
{
    const std::vector<CatalogueField> catalogue{fixtures::texte("Nom"),
                                                fixtures::bouton("Connaît", "q", {"A", "PA", "NA"}),
                                                fixtures::bouton("Vide", "q", {})};
    const auto etats = etats_par_champ(catalogue);
    ASSERT_EQ(etats.size(), 1u);
    EXPECT_EQ(cocher(etats, "Connaît", true), "A");
    EXPECT_EQ(cocher(etats, "Connaît", false), "NA");
    EXPECT_EQ(cocher(etats, "Nom", true), std::nullopt);
}

TEST(AmeliUtil, ShortTextsCutBeforeTheWordOfTheCut)
{
    const struct {
        std::optional<std::string> texte;
        int limite;
        std::string attendu;
    } cases[] = {
        {std::nullopt, 5, ""},
        {" a\n\tb\u00a0 c ", 20, "a b c"},
        {"abcdef", 6, "abcdef"},
        {"abc de fgh", 6, "abc..."},
        {"abcdefghij", 4, "abcd..."},
        {"Fin de phrase, suite", 15, "Fin de phrase..."},
        {"Fin de phrase, suite", 14, "Fin de..."},
        {"éèàçùâ", 3, "éèà..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(court(c.texte, c.limite), c.attendu) << c.texte.value_or("None") << " / " << c.limite;
    }
}

TEST(AmeliUtil, MissingPointsAndKnowledgeSummary)
{
    const StepItems items{item("k1", "A-t-il son carnet de suivi AVK ?"), item("k2", "Le patient sait-il doser ?"),
                          item("o", "Ouvert", "", true), item("k3", std::string(80, 'x') + " ?"),
                          item("k4", "Connaît-il les signes ?")};
    Answers rep{{"k2", true}};
    EXPECT_EQ(liste_manques(items, rep, 5),
              (std::vector<std::string>{"son carnet de suivi avk", std::string(58, 'x'), "les signes"}));
    EXPECT_EQ(liste_manques(items, rep).size(), 3u);
    EXPECT_EQ(bilan_connaissances({item("o", "O", "", true)}, rep), "");
    EXPECT_EQ(bilan_connaissances({item("k2")}, rep), "1/1 acquis. Points de la fiche tous maitrises.");
    EXPECT_EQ(bilan_connaissances({item("k1", "A-t-il X ?"), item("k2")}, rep), "1/2 acquis. A renforcer : x.");
}

TEST(AmeliUtil, PlainTypographyDropsNothing)
{
    EXPECT_EQ(sans_typographie("a \u2014 b"), "a - b");
    EXPECT_EQ(sans_typographie("\u22485 mg"), "environ 5 mg");
    EXPECT_EQ(sans_typographie("suite\u2026 l\u2019avis 2\u00d73 \u2022 \u00b7"), "suite... l'avis 2x3 - -");
    EXPECT_EQ(sans_typographie("e\u0301 \u2192 \u20ac"), "\u00e9 \u2192 \u20ac");
}

} // namespace ameli_util_test
} // namespace velmora::ameli::util
