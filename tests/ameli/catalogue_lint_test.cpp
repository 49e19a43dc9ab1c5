#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ameli_fixtures.h"
#include "catalogue_lint.h"

namespace velmora::ameli {
namespace catalogue_lint_test {

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

TEST(CatalogueLint, ShippedCatalogueKeepsEveryRule)
{
    std::ifstream file(fixtures::shipped_ameli() / "questionnaires.json");
    ASSERT_TRUE(file.is_open());
    const nlohmann::json catalogue = nlohmann::json::parse(file);
    ASSERT_TRUE(catalogue.contains("aod/01_evaluation"));
    ASSERT_TRUE(catalogue.contains("asthme/01_evaluation"));
    const std::vector<std::string> broken = fixtures::lint_catalogue(catalogue);
    EXPECT_TRUE(broken.empty()) << joined(broken);
}

TEST(CatalogueLint, EachRuleCatchesItsFault)
{
    const nlohmann::json box = {{"champ", "x"}, {"question", "x"}, {"nature", "partage"}};
    const auto with = [](nlohmann::json entry, const nlohmann::json& more) {
        entry.update(more);
        return entry;
    };
    const nlohmann::json girerd_box = with(
        box, {{"question", "Ce matin, avez-vous oublié de prendre votre médicament ?"}, {"etats", {"OUI", "NON"}}});
    const nlohmann::json reversed_aod = with(box, {{"champ", "r"}, {"etats", {"2", "1", "0"}}});
    struct Case {
        const char* name;
        nlohmann::json catalogue;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"unfavourable state first",
         {{"avk/04_effets", {with(box, {{"champ", "Carte"}, {"etats", {"NA", "PA", "A"}}})}}},
         {"avk/04_effets | Carte : unfavourable state NA not last",
          "avk/04_effets | Carte : favourable state A not first"}},
        {"state twice", {{"avk/05_vie_quotidienne", {with(box, {{"etats", {"OUI", "OUI", "NON"}}})}}},
         {"avk/05_vie_quotidienne | x : a state is listed twice",
          "avk/05_vie_quotidienne | x : favourable state OUI not first"}},
        {"export values out of order", {{"aod/04_effets", {reversed_aod, with(box, {{"etats", {"1", "0", "2"}}})}}},
         {"aod/04_effets | x : export values are not 0, 1(, 2) in order or reversed"}},
        {"export values named", {{"aod/04_effets", {reversed_aod, with(box, {{"etats", {"A", "NA"}}})}}},
         {"aod/04_effets | x : export values are not 0, 1(, 2) in order or reversed"}},
        {"no reversed list", {{"aod/03_surveillance", {with(box, {{"etats", {"0", "1", "2"}}}), girerd_box}}},
         {"aod : no list of export values is stored reversed"}},
        {"asthma evaluation entry without states",
         {{"asthme/01_evaluation", {{{"champ", "Nom"}, {"nature", "texte"}}, with(box, {{"etats", {"OUI", "NON"}}})}}},
         {"asthme/01_evaluation | Nom : entry without its field name or its states"}},
        {"asthma text zones without their type",
         {{"asthme/05_observance",
           {{{"champ", "Remarques"}, {"nature", "texte"}}, {{"champ", "Sans nature"}},
            {{"champ", "Typée"}, {"nature", "texte"}, {"type", "Text"}}, {{"nature", "ouinon"}, {"etats", {"OUI", "NON"}}}}},
          {"asthme/02_principes", {{{"champ", "Typée"}, {"nature", "texte"}, {"type", "Text"}}}}},
         {"asthme/05_observance | Remarques : text zone without its field name or its type",
          "asthme/05_observance | Sans nature : entry without its nature",
          "asthme/05_observance | <sans nom> : box without its field name"}},
        {"the same text zones on another asthma form",
         {{"asthme/04_effets", {{{"champ", "Remarques"}, {"nature", "texte"}}}}}, {}},
        {"total that does not sort good, weak, non",
         {{"avk/03_observance",
           {with(box, {{"champ", "Total réponses"}, {"question", "Total réponses NON"}, {"etats", {"2", "0", "1"}}}),
            with(box, {{"champ", "Total"}, {"question", "Total"}, {"etats", {"Bonne", "Faible", "Moyenne", "Non"}}}),
            with(box, {{"champ", "Total 2"}, {"question", "Total réponses NON"}, {"etats", {"Bonne", "Faible", "Non"}}})}}},
         {"avk/03_observance | Total réponses : total states do not sort good, weak, non",
          "avk/03_observance | Total : total states do not sort good, weak, non"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixtures::lint_catalogue(c.catalogue), c.expected) << c.name;
    }
}

} // namespace catalogue_lint_test
} // namespace velmora::ameli
