#include "rarazuvuv/ecran_text.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velmora::rarazuvuv {
namespace ecran_text_test {

struct KeyCase {
    std::optional<std::string> texte;
    std::string cle;
};

TEST(EcranTextTest, NormaliserGivesLettersAToZWithSingleSpaces)
{
    const KeyCase cases[] = {
        {"Jean-Pierre", "JEAN PIERRE"},
        {" \u00C9lan  d'\u00E9t\u00E9 ", "ELAN D ETE"},
        {"No\u00EBl", "NOEL"},
        {"Stra\u00DFe", "STRASSE"},           // full case mapping: one letter becomes two
        {"C\u0153ur", "C UR"},                // Œ has no decomposition: it is not a letter A-Z
        {"\u00C6sa \u00D8rsted \u0141ukasz", "SA RSTED UKASZ"},
        {"Jean2", "JEAN"},
        {"Jean\tPaul", "JEAN PAUL"},
        {"MARIE\u00A0\u2013 CLAIRE", "MARIE CLAIRE"},
        {"Fran\u00E7ois", "FRANCOIS"},
        {"E\u0301lodie", "ELODIE"},           // already decomposed: the mark goes, the word stays whole
        {std::nullopt, ""},
        {"", ""},
        {"12345", ""},
        {"  --  ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texte.value_or("<none>"));
        EXPECT_EQ(normaliser(c.texte), c.cle);
    }
}

TEST(EcranTextTest, NormaliserKeysALongTextOfLettersThatGrowWhole)
{
    // Two megabytes of "ß" (each becoming "SS"), and of words holding it cut anywhere by the pieces the text is
    // upper-cased in: the key of the whole text, read in about a second (upper-casing it at once moves the rest of
    // the text for each "ß").
    std::string sharp;
    std::string words;
    std::string words_key;
    while (sharp.size() < (std::size_t {2} << 20U)) {
        sharp += "\u00DF";
        words += "Stra\u00DFe No\u00EBl ";
        words_key += words_key.empty() ? "STRASSE NOEL" : " STRASSE NOEL";
    }
    EXPECT_EQ(normaliser(sharp), std::string(sharp.size(), 'S'));
    EXPECT_EQ(normaliser(words), words_key);
}

TEST(EcranTextTest, NormaliserMakesVariantsOfOneNameEqual)
{
    EXPECT_EQ(normaliser("Jean-Pierre"), normaliser("JEAN PIERRE"));
    EXPECT_EQ(normaliser("h\u00E9l\u00E8ne"), normaliser("HELENE"));
    EXPECT_EQ(normaliser("O'Neil"), normaliser("O NEIL"));
}

struct DistanceCase {
    std::optional<std::string> a;
    std::optional<std::string> b;
    int distance;
};

TEST(EcranTextTest, EcartIsLevenshteinWithUnitCosts)
{
    const DistanceCase cases[] = {
        {"CHAT", "CHAR", 1},
        {"", "ABC", 3},
        {"ABC", std::nullopt, 3},
        {std::nullopt, std::nullopt, 0},
        {"ABCD", "ABDC", 2},          // no transposition step
        {"ALPHA", "alpha", 5},        // case counts
        {"JEAN PIERRE", "JEAN-PIERRE", 1},
        {"KITTEN", "SITTING", 3},
        {"SITTING", "KITTEN", 3},
        {"DUPONT", "DUPONT", 0},
        {"H\u00C9L\u00C8NE", "HELENE", 2}, // accented letters are one character each
        {"MARTIN", "", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.value_or("<none>") + " / " + c.b.value_or("<none>"));
        EXPECT_EQ(ecart(c.a, c.b), c.distance);
    }
}

TEST(EcranTextTest, EcartOfNormalisedKeysIgnoresWritingVariants)
{
    EXPECT_EQ(ecart(normaliser("JEAN PIERRE"), normaliser("JEAN-PIERRE")), 0);
    EXPECT_EQ(ecart(normaliser("Ren\u00E9e Dupont"), normaliser("RENEE DUPOND")), 1);
}

} // namespace
} // namespace velmora::rarazuvuv
