#include "rarazuvuv/ecran_identite.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velmora::rarazuvuv {
namespace ecran_identite_test {

using namespace std::chrono_literals;

struct PairCase {
    IdentityKey a;
    IdentityKey b;
    int ecart;
    bool meme;
};

TEST(EcranIdentiteTest, EcartIdentiteAndMemeIdentite)
{
    const PairCase cases[] = {
        {{"AB", "CD"}, {"AB", "CD"}, 0, true},
        {{"AB", "CD"}, {"CD", "AB"}, 0, false},   // the distance tries both orders, the same-person test never
        {{"AB", ""}, {"AB", "CD"}, 3, true},      // the space and two letters; a first name that fills in
        {{"AB", "CD"}, {"AB", ""}, 3, true},      // ... or empties
        {{"", ""}, {"", ""}, 0, false},           // no filled part in common
        {{"AB", ""}, {"", "CD"}, 2, false},       // "AB" against "CD" in the reverse order
        {{"AB", "CD"}, {"AB", "CE"}, 1, false},   // no tolerance in the same-person test
        {{"", "CD"}, {"AB", "CD"}, 3, true},
        {{"DUPONT", "JEAN"}, {"JEAN", "DUPONT"}, 0, false},
        {{"DUPONT", "JEAN"}, {"DUPOND", "JEAN"}, 1, false},
        {{"MARTIN", "MARIE CLAIRE"}, {"MARTIN", "MARIE"}, 7, false},
        {{"MARTIN", "MARIE"}, {"", ""}, 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.nom + "/" + c.a.prenom + " vs " + c.b.nom + "/" + c.b.prenom);
        EXPECT_EQ(ecart_identite(c.a, c.b), c.ecart);
        EXPECT_EQ(ecart_identite(c.b, c.a), c.ecart);
        EXPECT_EQ(meme_identite(c.a, c.b), c.meme);
    }
}

struct DateCase {
    DateValue valeur;
    std::optional<BirthDate> date;
};

TEST(EcranIdentiteTest, DateNaissanceFromTextsAndDates)
{
    const DateCase cases[] = {
        {std::string("01/02/85"), BirthDate{1, 2, 85}},
        {std::string("1.2.1985"), BirthDate{1, 2, 1985}},
        {std::string("01 / 02 - 1985"), BirthDate{1, 2, 1985}},
        {std::string("1985"), std::nullopt},
        {std::string("n\u00E9(e) le 31-12-2001 (23 ans)"), BirthDate{31, 12, 2001}},
        {std::string("45/13/1985"), BirthDate{45, 13, 1985}},   // taken as read, not checked
        {std::string("01/02/198"), BirthDate{1, 2, 198}},       // a year cut short keeps its three digits
        {std::string("01/02/19851"), BirthDate{1, 2, 1985}},    // at most four digits of year
        {std::string("123/04/85"), BirthDate{23, 4, 85}},       // the first place where the pattern holds
        {std::string("01/02/8"), std::nullopt},                 // a year needs two digits
        {std::string("01:02:1985"), std::nullopt},
        {std::string("\u0661\u0662/\u0660\u0663/1985"), BirthDate{12, 3, 1985}},  // digits of another script
        {std::string(""), std::nullopt},
        {std::monostate{}, std::nullopt},
        {std::chrono::year_month_day{1985y / 2 / 1}, BirthDate{1, 2, 1985}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::holds_alternative<std::string>(c.valeur) ? std::get<std::string>(c.valeur) : "<value>");
        EXPECT_EQ(date_naissance(c.valeur), c.date);
    }
}

struct SameDatesCase {
    std::optional<BirthDate> a;
    std::optional<BirthDate> b;
    std::optional<bool> memes;
};

TEST(EcranIdentiteTest, MemesDatesComparesTwoDigitYearsModulo100)
{
    const SameDatesCase cases[] = {
        {BirthDate{1, 2, 85}, BirthDate{1, 2, 1985}, true},
        {BirthDate{1, 2, 1985}, BirthDate{1, 2, 85}, true},
        {BirthDate{1, 2, 1985}, BirthDate{1, 2, 2085}, false},
        {BirthDate{1, 2, 5}, BirthDate{1, 2, 2005}, true},
        {BirthDate{1, 2, 85}, BirthDate{1, 2, 1986}, false},
        {BirthDate{1, 2, 198}, BirthDate{1, 2, 1985}, false},   // three digits: compared exactly
        {BirthDate{2, 1, 1985}, BirthDate{1, 2, 1985}, false},
        {BirthDate{1, 3, 85}, BirthDate{1, 2, 85}, false},
        {BirthDate{1, 2, 85}, std::nullopt, std::nullopt},
        {std::nullopt, BirthDate{1, 2, 85}, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memes_dates(c.a, c.b), c.memes);
    }
}

struct AgeCase {
    std::optional<std::string> texte;
    std::optional<int> age;
};

TEST(EcranIdentiteTest, AgeEcranTakesTheFirstRunOfAtMostThreeDigits)
{
    const AgeCase cases[] = {
        {"45 ans", 45}, {"3 mois", 3}, {"", std::nullopt}, {std::nullopt, std::nullopt}, {"1234", 123},
        {"ans", std::nullopt}, {" 0 ans", 0}, {"age: 7 ans 2 mois", 7}, {"12a34", 12},
        {"\u00B2", std::nullopt},  // a superscript is not a decimal digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texte.value_or("<none>"));
        EXPECT_EQ(age_ecran(c.texte), c.age);
    }
}

} // namespace
} // namespace velmora::rarazuvuv
