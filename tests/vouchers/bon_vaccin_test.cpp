#include "vouchers/bon_vaccin.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace velmora::vouchers {
namespace bon_vaccin_test {

struct Cas {
    const char* libelle;
    std::optional<std::string> attendu;
};

TEST(VaccinHorsGrippe, AcceptsVoucherBrandsAndRefusesFluCovidAndNonWords)
{
    const Cas cas[] = {
        {"Repevax  inj\tser", "REPEVAX INJ SER"},
        {"ACT-HIB", "ACT-HIB"},
        {"acthib pdre", "ACTHIB PDRE"},
        {"ACT HIB", "ACT HIB"},
        {"ACT--HIB", std::nullopt},
        {"PREVENAR13 SUSP", "PREVENAR13 SUSP"},
        {"(shingrix)", "(SHINGRIX)"},
        {"Gardasil 9", "GARDASIL 9"},
        {"VAQTA 50 U/1 ML", "VAQTA 50 U/1 ML"},
        {"XPREVENAR", std::nullopt},
        {"2PREVENAR", std::nullopt},
        {"_PREVENAR", std::nullopt},
        {"ÉPREVENAR", std::nullopt},
        {"VAXIGRIP + PREVENAR 13", std::nullopt},  // a flu vaccine has its own voucher
        {"INFLUVACTETRA PREVENAR", std::nullopt},
        {"COMIRNATY PREVENAR", std::nullopt},       // COVID vaccines have none
        {"spikevax", std::nullopt},
        {"DOLIPRANE 1000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(vaccin_hors_grippe(c.libelle), c.attendu) << c.libelle;
    }
}

class MemoireVaccinTest : public ::testing::Test {
protected:
    std::shared_ptr<core::ManualClock> horloge = std::make_shared<core::ManualClock>(1'800'000'000.0, 5000.0);
    MemoireVaccin memoire{{.horloge = horloge}};
};

TEST_F(MemoireVaccinTest, HoldsTheLabelForItsLifeLimitIncluded)
{
    EXPECT_EQ(memoire.courant(), "");
    ASSERT_TRUE(memoire.noter("Repevax  inj\tser"));
    EXPECT_EQ(memoire.courant(), "REPEVAX INJ SER");

    horloge->set_monotonic(5900.0);
    EXPECT_EQ(memoire.courant(), "REPEVAX INJ SER");
    horloge->set_monotonic(5900.001);
    EXPECT_EQ(memoire.courant(), "");
    horloge->advance(10'000.0);
    EXPECT_EQ(memoire.courant(), "");  // stays unseen until a new vaccine is noted

    ASSERT_TRUE(memoire.noter("ENGERIX B20"));
    EXPECT_EQ(memoire.courant(), "ENGERIX B20");
}

TEST_F(MemoireVaccinTest, RefusedLabelsChangeNothingAndTheLastAcceptedOneWinsWithItsOwnTime)
{
    ASSERT_TRUE(memoire.noter("PRIORIX"));
    horloge->advance(500.0);
    EXPECT_FALSE(memoire.noter("VAXIGRIP TETRA"));
    EXPECT_FALSE(memoire.noter(""));
    horloge->advance(400.0);
    EXPECT_EQ(memoire.courant(), "PRIORIX");  // 900 s after its own scan
    horloge->advance(1.0);
    EXPECT_EQ(memoire.courant(), "");

    ASSERT_TRUE(memoire.noter("PRIORIX"));
    horloge->advance(800.0);
    ASSERT_TRUE(memoire.noter("BOOSTRIX TETRA"));
    horloge->advance(800.0);
    EXPECT_EQ(memoire.courant(), "BOOSTRIX TETRA");  // the second restarted the count
}

TEST_F(MemoireVaccinTest, ForgettingEmptiesAtOnce)
{
    ASSERT_TRUE(memoire.noter("SHINGRIX"));
    memoire.oublier();
    EXPECT_EQ(memoire.courant(), "");
    EXPECT_FALSE(memoire.noter("COMIRNATY"));
    EXPECT_EQ(memoire.courant(), "");
}

} // namespace
} // namespace velmora::vouchers
