#include "identity/identity_compare.h"

#include <gtest/gtest.h>

namespace velmora::identity {
namespace identity_compare_test {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(NormFold, KeepsCapitalLettersAToZOnly)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"Martín", "MARTIN"},
        {"Jean-Pierre", "JEANPIERRE"},
        {"Jean Pierre", "JEANPIERRE"},
        {"d'Arc 2", "DARC"},
        {"Strauß", "STRAUSS"},                      // full upper-case mapping
        {"Cœur", "CUR"},                            // œ and ø have no decomposition and are dropped
        {"Ørsted", "RSTED"},
        {"\uFF2D\uFF41\uFF52\uFF54\uFF49\uFF4E", "MARTIN"}, // full-width letters
        {"\uFB01lou", "FILOU"},                     // the ligature fi
        {"Yıldız", "YILDIZ"},                       // dotless i upper-cases to I
        {"12 - 34", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const QString folded = detail::_norm(u8(c.input));
        EXPECT_EQ(folded.toStdString(), c.expected);
        EXPECT_EQ(detail::_norm(folded), folded); // folded identities can be passed again
    }
    EXPECT_EQ(detail::_norm(QString()), QString());
}

TEST(Ecart, IsTheCappedEditDistance)
{
    struct Case {
        const char* a;
        const char* b;
        int plafond;
        int expected;
    };
    const Case cases[] = {
        {"MARTIN", "MARTIN", 1, 0},
        {"", "A", 1, 1},
        {"A", "", 1, 1},
        {"MARTIN", "MARTAN", 1, 1},
        {"MARTIN", "MARTN", 1, 1},
        {"AB", "ABCD", 1, 2},      // length difference above the cap: stops at once
        {"AB", "BA", 1, 2},        // an exchange costs 2
        {"ABA", "BAAB", 1, 3},     // above the cap the full distance may come back
        {"KITTEN", "SITTING", 3, 3},
        {"KITTEN", "SITTING", 2, 3},
        {"DUPONT", "DURAND", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(detail::_ecart(u8(c.a), u8(c.b), c.plafond), c.expected);
    }
    EXPECT_EQ(detail::_ecart(u"ÉMILE", u"EMILE"), 1); // counted in characters
}

TEST(MemePersonne, ToleratesOneLetterInTotal)
{
    struct Case {
        Identite a;
        Identite b;
        bool same;
        const char* why;
    };
    const Case cases[] = {
        {{u8("MARTÍN"), u8("Jean")}, {u8("martin"), u8("JEAN")}, true, "equal after folding"},
        {{u8("DUPONT-DURAND"), u8("Marie")}, {u8("DUPONT DURAND"), u8("MARIE")}, true, "hyphen against space"},
        {{u8("D'ARC"), u8("JEANNE")}, {u8("DARC"), u8("JEANNE")}, true, "apostrophe"},
        {{u8("LI"), u8("ANA")}, {u8("li"), u8("Ana")}, true, "short but equal"},
        {{u8("DUPONT"), u8("MARIE")}, {u8("DUPOND"), u8("MARIE")}, true, "one letter substituted"},
        {{u8("DUPONT"), u8("MARIE")}, {u8("DUPNT"), u8("MARIE")}, true, "one letter missing"},
        {{u8("DUPONT"), u8("MARIE")}, {u8("DUPONT"), u8("MAARIE")}, true, "one letter added"},
        {{u8("MART1N"), u8("JEAN")}, {u8("MARTIN"), u8("JEAN")}, true, "digit read for a letter"},
        {{u8("LEE"), u8("ANA")}, {u8("LEE"), u8("ANN")}, true, "6 letters in all get the tolerance"},
        {{u8("STRAUSS"), u8("ANNA")}, {u8("Strauß"), u8("Anna")}, true, "sharp s"},
        {{u8("PAUL"), u8("PAUL")}, {u8("PAUL"), u8("PAUL")}, true, "exchange of equal texts"},
        {{u8("DUPONT"), u8("MARIE")}, {u8("DUPOND"), u8("MARIO")}, false, "one letter in each part"},
        {{u8("DUPONT"), u8("MARIE")}, {u8("DUPONTT"), u8("MARIEE")}, false, "one added in each part"},
        {{u8("DUPONT"), u8("JEAN")}, {u8("DUPONT"), u8("JEANNE")}, false, "two letters longer"},
        {{u8("LI"), u8("ANA")}, {u8("LI"), u8("ANN")}, false, "5 letters get no tolerance"},
        {{u8("LI"), u8("ANA")}, {u8("LIE"), u8("ANA")}, false, "the shorter identity decides"},
        {{u8("MARTIN"), u8("JEAN")}, {u8("JEAN"), u8("MARTIN")}, false, "name and first name exchanged"},
        {{u8("MARTIN"), u8("")}, {u8("MARTIN"), u8("")}, false, "a part missing, even equal"},
        {{QString(), u8("JEAN")}, {QString(), u8("JEAN")}, false, "a null part"},
        {{u8("123-45"), u8("JEAN")}, {u8("123-45"), u8("JEAN")}, false, "a part without letters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(meme_personne(c.a, c.b), c.same);
        EXPECT_EQ(meme_personne(c.b, c.a), c.same); // symmetric
    }
}

} // namespace
} // namespace velmora::identity
