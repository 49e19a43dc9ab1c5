#include "vouchers/identite_tenue.h"

#include <memory>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

namespace velmora::vouchers {

void PrintTo(const HeldIdentity& identite, std::ostream* out)
{
    *out << identite.to_json().dump();
}

namespace identite_tenue_test {

TEST(CleIdentite, FoldsAccentsCaseLigaturesAndBlanksButKeepsPunctuation)
{
    EXPECT_EQ(detail::_cle_identite("  hélène "), detail::_cle_identite("HELENE"));
    EXPECT_EQ(detail::_cle_identite("ﬁlippa"), u"FILIPPA");
    EXPECT_EQ(detail::_cle_identite("Straße"), u"STRASSE");
    EXPECT_EQ(detail::_cle_identite("Le \t Gall"), u"LE GALL");
    EXPECT_EQ(detail::_cle_identite("D'Arc"), u"D'ARC");
    EXPECT_NE(detail::_cle_identite("Jean-Pierre"), detail::_cle_identite("Jean Pierre"));
    EXPECT_EQ(detail::_cle_identite(" \t "), u"");
}

class IdentiteTenueTest : public ::testing::Test {
protected:
    std::shared_ptr<core::ManualClock> horloge = std::make_shared<core::ManualClock>(1'800'000'000.0, 0.0);
    IdentiteTenue tenue{{.horloge = horloge}};

    void a(double t) { horloge->set_monotonic(t); }
};

HeldIdentity identite(std::int64_t generation, const char* nom, const char* prenom, const char* naissance = "")
{
    return {generation, nom, prenom, naissance};
}

TEST_F(IdentiteTenueTest, SamePatientKeepsItsFirstReadingAndGenerationAnotherTakesTheNext)
{
    EXPECT_EQ(tenue.courante(), std::nullopt);
    tenue.perdue();  // nothing held: ignored
    tenue.lue("Durand", "Léa");
    EXPECT_EQ(tenue.courante(), identite(1, "Durand", "Léa"));

    tenue.lue("  durand ", "LEA", "12/03/1950");
    EXPECT_EQ(tenue.courante(), identite(1, "Durand", "Léa", "12/03/1950"));
    tenue.lue("DURAND", "Lea");  // no date: the stored one stays
    EXPECT_EQ(tenue.courante(), identite(1, "Durand", "Léa", "12/03/1950"));

    tenue.lue(" Martin ", "Paul ");
    EXPECT_EQ(tenue.courante(), identite(2, "Martin", "Paul"));
}

TEST_F(IdentiteTenueTest, CanonicalPairIsShownWhenCompleteAndDropsWithTheNextPatient)
{
    tenue.lue("Durand", "Lea", {}, NomPrenom{"DURAND", "LÉA"});
    EXPECT_EQ(tenue.courante(), identite(1, "DURAND", "LÉA"));

    tenue.lue("Durand", "Lea", {}, NomPrenom{"DUPONT", "   "});  // incomplete pair: the earlier one stays
    tenue.lue("Durand", "Lea");
    EXPECT_EQ(tenue.courante(), identite(1, "DURAND", "LÉA"));

    tenue.lue("Durand", "Lea", {}, NomPrenom{" DURAND ", " LÉA MARIE "});
    EXPECT_EQ(tenue.courante(), identite(1, "DURAND", "LÉA MARIE"));

    tenue.lue("Durand", "Léon", "01/01/1940");
    tenue.lue("Durand", "Lea");  // back to Léa: a new patient, without the earlier pair or date
    EXPECT_EQ(tenue.courante(), identite(3, "Durand", "Lea"));
}

TEST_F(IdentiteTenueTest, IncompleteReadingChangesNothingEvenDuringACountdown)
{
    tenue.lue("Durand", "Léa", "12/03/1950");
    a(0.0);
    tenue.perdue();
    for (const auto& [nom, prenom] : {std::pair{"Martin", ""}, {"", "Paul"}, {" ", "Paul"}, {"Martin", "\t"}}) {
        tenue.lue(nom, prenom, "01/01/2000", NomPrenom{"MARTIN", "PAUL"});
    }
    a(119.9);
    EXPECT_EQ(tenue.courante(), identite(1, "Durand", "Léa", "12/03/1950"));
    a(120.0);
    EXPECT_EQ(tenue.courante(), std::nullopt);  // the countdown kept running
}

TEST_F(IdentiteTenueTest, HoldRunsFromTheFirstLossAndExpiresAtItsLimit)
{
    tenue.lue("Durand", "Léa");
    a(0.0);
    tenue.perdue();
    a(60.0);
    tenue.perdue();  // does not restart
    a(119.9);
    EXPECT_EQ(tenue.courante(), identite(1, "Durand", "Léa"));
    a(120.0);
    EXPECT_EQ(tenue.courante(), std::nullopt);

    tenue.lue("Durand", "Léa");  // forgotten: the same patient is a new one
    EXPECT_EQ(tenue.courante(), identite(2, "Durand", "Léa"));
}

TEST_F(IdentiteTenueTest, ReadingAgainStopsTheCountdownAndTheHoldIsJudgedOnlyWhenRead)
{
    tenue.lue("Durand", "Léa");
    a(0.0);
    tenue.perdue();
    a(100.0);
    tenue.lue("Durand", "Léa");
    a(500.0);
    EXPECT_EQ(tenue.courante(), identite(1, "Durand", "Léa"));

    tenue.perdue();
    a(800.0);  // expired, but nobody asked
    tenue.lue("DURAND", "LEA");
    EXPECT_EQ(tenue.courante(), identite(1, "Durand", "Léa"));
}

TEST(IdentiteTenue, ZeroHoldForgetsAtTheFirstReadAfterALoss)
{
    IdentiteTenue tenue{{.tenue_s = 0.0, .horloge = std::make_shared<core::ManualClock>()}};
    tenue.lue("Durand", "Léa");
    ASSERT_TRUE(tenue.courante());
    tenue.perdue();
    EXPECT_EQ(tenue.courante(), std::nullopt);
}

TEST(HeldIdentity, JsonHasTheFourEntriesInOrder)
{
    EXPECT_EQ(identite(3, "DURAND", "LÉA", "12/03/1950").to_json().dump(),
              R"({"generation":3,"nom":"DURAND","prenom":"LÉA","naissance":"12/03/1950"})");
}

} // namespace
} // namespace velmora::vouchers
