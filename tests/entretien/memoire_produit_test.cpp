#include "entretien/memoire_produit.h"

#include "core/clock.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::entretien {
namespace memoire_produit_test {

struct MemoireProduitTest : ::testing::Test {
    core::ManualClock clock;
    MemoireProduit memoire{PRODUIT_TTL_S, [this] { return clock.monotonic(); }};
};

TEST(LibelleNettoye, CollapsesWhiteSpaceTrimsAndCutsByCharacters)
{
    EXPECT_EQ(libelle_nettoye("  TRAMADOL\n  50MG\tGELULE  "), "TRAMADOL 50MG GELULE");
    EXPECT_EQ(libelle_nettoye(" \t\n"), "");
    EXPECT_EQ(libelle_nettoye(std::string(130, 'A')), std::string(120, 'A'));
    // 119 letters then "é" and more: the accented letter is kept whole as the 120th character.
    const std::string accent = std::string(119, 'B') + "\xC3\xA9" + "CCC";
    EXPECT_EQ(libelle_nettoye(accent), std::string(119, 'B') + "\xC3\xA9");
    // Cut after trimming: a cut label may end with a space.
    EXPECT_EQ(libelle_nettoye(std::string(119, 'D') + " E"), std::string(119, 'D') + " ");
}

TEST_F(MemoireProduitTest, EmptyLabelsChangeNothing)
{
    EXPECT_EQ(memoire.courant(), "");
    ASSERT_TRUE(memoire.noter("IZALGI"));
    for (const char* vide : {"", "   ", "\n\t"}) {
        EXPECT_FALSE(memoire.noter(vide)) << '"' << vide << '"';
    }
    EXPECT_EQ(memoire.courant(), "IZALGI");
}

TEST_F(MemoireProduitTest, LabelLivesItsTimeToLiveInclusive)
{
    ASSERT_TRUE(memoire.noter("CODOLIPRANE"));
    clock.advance(900.0);
    EXPECT_EQ(memoire.courant(), "CODOLIPRANE");
    clock.advance(0.001);
    EXPECT_EQ(memoire.courant(), "");

    // A new note restarts the time from its own reading.
    ASSERT_TRUE(memoire.noter("LAMALINE"));
    clock.advance(899.0);
    EXPECT_EQ(memoire.courant(), "LAMALINE");
}

TEST_F(MemoireProduitTest, ForgetClearsAtOnceAndBackwardClockKeepsLabel)
{
    ASSERT_TRUE(memoire.noter("TRAMADOL"));
    clock.advance(-50.0);
    EXPECT_EQ(memoire.courant(), "TRAMADOL");
    memoire.oublier();
    EXPECT_EQ(memoire.courant(), "");
}

TEST(MemoireProduitTtl, ShorterTimeToLiveIsHonoured)
{
    core::ManualClock clock;
    MemoireProduit memoire{10.0, [&clock] { return clock.monotonic(); }};
    ASSERT_TRUE(memoire.noter("X"));
    clock.advance(10.5);
    EXPECT_EQ(memoire.courant(), "");
}

} // namespace
} // namespace velmora::entretien
