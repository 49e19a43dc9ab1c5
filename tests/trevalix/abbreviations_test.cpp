#include "trevalix/abbreviations.h"

#include <QString>

#include <gtest/gtest.h>

namespace velmora::trevalix::abbreviations_test {

using Pages = std::vector<std::string>;

FitsPredicate at_most(std::size_t characters)
{
    return [characters](const std::string& text) { return QString::fromStdString(text).size() <= static_cast<qsizetype>(characters); };
}

TEST(Abbreviations, MedicineFormsAreShortenedAndNameAndStrengthKept)
{
    const std::pair<const char*, const char*> cases[] = {
        {"PARACETAMOL 500 mg, comprimé pelliculé sécable", "PARACETAMOL 500 mg, cp séc"},
        {"X 5 mg/ml solution buvable en flacon", "X 5 mg/ml sol buv"},
        {"Y poudre pour solution buvable en sachet-dose boîte de 30", "Y pdr sol buv en sach"},
        {"W 2 mg gélule gastrorésistante", "W 2 mg gél GR"},
        {"Z 10 mg, Comprimé à libération prolongée", "Z 10 mg, cp LP"},
        {"", ""},
    };
    for (const auto& [label, expected] : cases) {
        EXPECT_EQ(abbreviate_medicament(label), expected) << label;
    }
}

TEST(Abbreviations, PosologyTiersAreCumulativeAndClamped)
{
    const std::string text =
        "1 comprimé pendant 6 jours, à avaler avec un grand verre d'eau, de préférence au cours des repas";
    const std::string tier_3 = "1 cp pdt 6 j, grand verre d'eau, aux repas";
    const std::pair<int, std::string> cases[] = {
        {-1, text},
        {0, text},
        {1, "1 cp pendant 6 j, à avaler avec un grand verre d'eau, de préférence au cours des repas"},
        {2, "1 cp pdt 6 j, à avaler grand verre d'eau, de préférence aux repas"},
        {3, tier_3},
        {7, tier_3},
    };
    for (const auto& [tier, expected] : cases) {
        EXPECT_EQ(abbreviate_posologie(text, tier), expected) << tier;
    }
    EXPECT_EQ(fit_posologie(text, at_most(50)), (FittedPosologie{tier_3, 3, true}));
    EXPECT_EQ(fit_posologie(text, at_most(10)), (FittedPosologie{tier_3, 3, false}));
}

TEST(Abbreviations, PosologyWorkedExamples)
{
    const std::tuple<const char*, int, const char*> cases[] = {
        {"  ,; 1 cp  ,  matin ;; soir ,  ", 0, "1 cp, matin; soir"},
        {"Prendre 1 Comprimé Matin, Midi et Soir si nécessaire, maximum 6 par jour", 2,
         "Prendre 1 cp matin midi soir si besoin, max 6 /j"},
        {"3 fois par jour", 2, "3×/j"},
        {"pendant 12jours", 1, "pendant 12 j"},
        {"à avaler avec un verre d’eau", 3, "verre d'eau"},
        {"1 sachet le matin et le soir en dehors des repas (ne pas croquer)", 2,
         "1 sach matin et soir hors repas (ne pas croquer)"},
        {"1 sachet le matin et le soir en dehors des repas (ne pas croquer)", 3, "1 sach matin et soir hors repas"},
        {"", 3, ""},
        {"a renouveler", 2, "à renouv."},
    };
    for (const auto& [text, tier, expected] : cases) {
        EXPECT_EQ(abbreviate_posologie(text, tier), expected) << text;
    }
}

TEST(Abbreviations, FittingStopsAtTheFirstTierThatFits)
{
    int calls = 0;
    const auto counting = [&calls](const std::string&) { return ++calls == 1; };
    EXPECT_EQ(fit_posologie("  ,; 1 comprimé  ", counting), (FittedPosologie{"1 comprimé", 0, true}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fit_posologie("", at_most(0)), (FittedPosologie{"", 0, true}));
}

TEST(Abbreviations, SplittingCarriesConnectorsAndKeepsWordsWhole)
{
    const std::string bread = "prendre avec de l'eau et du pain chaque jour sans faute";
    struct Case {
        std::string text;
        std::size_t width;
        int max_pages;
        Pages expected;
    };
    const Case cases[] = {
        {bread, 20, 4, {"prendre", "avec de l'eau", "et du pain chaque", "jour sans faute"}},
        {bread, 20, 3, {"prendre", "avec de l'eau", "et du pain chaque jour sans faute"}},
        {"1 cp paracétamolcodéinecaféine matin", 20, 4, {"1 cp", "paracétamolcodéinecaféine", "matin"}},
        {"avec paracétamolcodéinecaféine", 20, 4, {"avec", "paracétamolcodéinecaféine"}},
        {"1 cp matin et, si besoin le soir", 14, 4, {"1 cp matin", "et, si besoin", "le soir"}},
        {"1 cp matin", 20, 4, {"1 cp matin"}},
        // A page limit below 2 counts as 2: the second page carries the rest.
        {bread, 20, 1, {"prendre", "avec de l'eau et du pain chaque jour sans faute"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_into_pages(c.text, at_most(c.width), c.max_pages), c.expected) << c.text << " " << c.max_pages;
    }
}

TEST(Abbreviations, SplittingAnEmptyTextAsksOnceAndGivesOneEmptyPage)
{
    std::vector<std::string> asked;
    const auto recording = [&asked](const std::string& text) {
        asked.push_back(text);
        return true;
    };
    EXPECT_EQ(split_into_pages("", recording), Pages{""});
    EXPECT_EQ(asked, Pages{""});
}

} // namespace velmora::trevalix::abbreviations_test
