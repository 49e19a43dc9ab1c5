#include "counter/bridges/bon_grippe_memory.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::counter {
namespace bon_grippe_memory_test {

constexpr double T0 = 1'800'000'000.0;

class BonGrippeMemoryTest : public ::testing::Test {
protected:
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(T0, 50.0);
    BonGrippeMemory memory{{.clock = clock}};
};

TEST_F(BonGrippeMemoryTest, LabelLivesHalfAnHourOfWallClockLimitIncluded)
{
    EXPECT_EQ(memory.vaccin_grippe_courant(), "");  // nothing ever scanned
    memory.note_vaccin_grippe("vaxigrip  tetra ");
    const struct {
        double after;
        const char* expected;
    } cases[] = {{0.0, "VAXIGRIP TETRA"}, {1799.0, "VAXIGRIP TETRA"}, {1800.0, "VAXIGRIP TETRA"}, {1801.0, ""},
                 {3600.0, ""}, {-3600.0, "VAXIGRIP TETRA"}};  // the wall clock set back keeps it current
    for (const auto& c : cases) {
        clock->set_wall(T0 + c.after);
        EXPECT_EQ(memory.vaccin_grippe_courant(), c.expected) << c.after;
    }
}

TEST_F(BonGrippeMemoryTest, OnlyFluVaccinesReplaceTheLabelAndAResetForgetsIt)
{
    memory.note_vaccin_grippe("INFLUVACTETRA");
    clock->set_wall(T0 + 1000.0);
    memory.note_vaccin_grippe("DOLIPRANE 1000");
    memory.note_vaccin_grippe("PREVENAR 13");
    EXPECT_EQ(memory.vaccin_grippe_courant(), "INFLUVACTETRA");

    memory.note_vaccin_grippe("Efluelda");
    clock->set_wall(T0 + 2500.0);  // 1500 s after the second vaccine
    EXPECT_EQ(memory.vaccin_grippe_courant(), "EFLUELDA");

    memory.reset_vaccin_grippe();
    EXPECT_EQ(memory.vaccin_grippe_courant(), "");
}

class IdentityFeedTest : public ::testing::Test {
protected:
    vouchers::IdentiteTenue held{{.horloge = std::make_shared<core::ManualClock>()}};
    std::vector<std::string> split_labels{};
    CanonicalIdentityFn canonical = [this](const std::string& label, const std::string& nom, const std::string&) {
        split_labels.push_back(label);
        return vouchers::NomPrenom{nom, label.substr(nom.size() + 1)};
    };
};

TEST_F(IdentityFeedTest, BirthDateShownAsDayMonthYearAndCanonicalPairOnlyWithALabel)
{
    bon_grippe_identite_lue(held, canonical, "DURAND", "LEA", "1950-03-12");
    EXPECT_TRUE(split_labels.empty());
    ASSERT_TRUE(held.courante());
    EXPECT_EQ(held.courante()->to_json().dump(),
              R"({"generation":1,"nom":"DURAND","prenom":"LEA","naissance":"12/03/1950"})");

    bon_grippe_identite_lue(held, canonical, "DURAND", "LEA", "", "");  // empty date and label: nothing passed
    bon_grippe_identite_lue(held, canonical, "DURAND", "LEA", std::nullopt, "DURAND LÉA MARIE");
    EXPECT_EQ(split_labels, std::vector<std::string>{"DURAND LÉA MARIE"});
    EXPECT_EQ(held.courante()->to_json().dump(),
              R"({"generation":1,"nom":"DURAND","prenom":"LÉA MARIE","naissance":"12/03/1950"})");

    bon_grippe_identite_lue(held, {}, "MARTIN", "PAUL", "12031950", "MARTIN PAUL");  // no splitter: no pair
    EXPECT_EQ(held.courante()->to_json().dump(),
              R"({"generation":2,"nom":"MARTIN","prenom":"PAUL","naissance":"12/03/1950"})");
}

TEST(BonGrippeAssurance, PassesTheAnswerThroughAndFailsOpenToOffline)
{
    std::vector<std::string> asked;
    const InsuranceProviderFn provider = [&asked](const std::string& nom, const std::string& prenom,
                                                  const std::string& naissance) {
        asked = {nom, prenom, naissance};
        return nlohmann::json{{"status", "ok"}, {"nir", "1500375123456"}};
    };
    EXPECT_EQ(bon_grippe_assurance(provider, "DURAND", "LEA", "12/03/1950"),
              (nlohmann::json{{"status", "ok"}, {"nir", "1500375123456"}}));
    EXPECT_EQ(asked, (std::vector<std::string>{"DURAND", "LEA", "12/03/1950"}));

    const nlohmann::json offline{{"status", "offline"}};
    EXPECT_EQ(bon_grippe_assurance({}, "DURAND", "LEA", ""), offline);
    const InsuranceProviderFn failing = [](const std::string&, const std::string&,
                                           const std::string&) -> nlohmann::json {
        throw std::runtime_error("connexion refusée");
    };
    EXPECT_EQ(bon_grippe_assurance(failing, "DURAND", "LEA", ""), offline);
}

} // namespace
} // namespace velmora::counter
