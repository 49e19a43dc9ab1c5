// The recall of the last eligibility answer on a manual monotonic clock: its 120 s freshness (that very second
// included), the touch that only the same identity refreshes, the notes that need both names, the promotion
// mirrors, and the eligibilities frozen with a basket.

#include "counter/model/eligibility_recall.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace eligibility_recall_test {

using nlohmann::json;
using velmora::testing::LogCapture;

json item(const std::string& category, const std::string& member_id = "")
{
    return json{{"category", category}, {"member_id", member_id}};
}

EligibilityItems items(int count, const std::string& prefix = "cat")
{
    EligibilityItems list;
    for (int i = 0; i < count; ++i) {
        list.push_back(item(prefix + std::to_string(i)));
    }
    return list;
}

class EligibilityRecallTest : public ::testing::Test {
protected:
    core::ManualClock clock_;
    LastEligibilities recall_{clock_};
    const EligibilityItems vaccine_{item("vaccin_grippe")};
    const EligibilityItems opioid_{item("entretien_opioide")};
};

TEST_F(EligibilityRecallTest, FreshUpToOneHundredTwentySecondsThenBackAfterATouch)
{
    recall_.note_eligibilities("DUPONT", "JEAN", vaccine_, opioid_);

    clock_.advance(ELIGIBILITIES_RECALL_TTL_S);
    EXPECT_EQ(recall_.recall_eligibilities(), vaccine_);
    EXPECT_EQ(recall_.recall_pending_opioid(), opioid_);

    clock_.advance(0.001);
    EXPECT_TRUE(recall_.recall_eligibilities().empty());
    EXPECT_TRUE(recall_.recall_pending_opioid().empty());
    EXPECT_TRUE(recall_.last_eligibilities().has_value()) << "a stale entry stays until reset or replaced";

    recall_.touch_eligibilities("DUPONT", "JEAN");
    clock_.advance(119.9);
    EXPECT_EQ(recall_.recall_eligibilities(), vaccine_);

    recall_.reset_eligibilities();
    EXPECT_FALSE(recall_.last_eligibilities().has_value());
    EXPECT_TRUE(recall_.recall_eligibilities().empty());
}

TEST_F(EligibilityRecallTest, OnlyTheExactSameIdentityRefreshes)
{
    const std::vector<std::pair<std::string, std::string>> others{
        {"DUPONT", "JEAM"}, {"DUPONT", "JEAN "}, {"dupont", "JEAN"}, {"JEAN", "DUPONT"}};
    for (const auto& [nom, prenom] : others) {
        SCOPED_TRACE(nom + "/" + prenom);
        recall_.note_eligibilities("DUPONT", "JEAN", vaccine_);
        clock_.advance(100.0);
        recall_.touch_eligibilities(nom, prenom);
        clock_.advance(30.0);
        EXPECT_TRUE(recall_.recall_eligibilities().empty());
    }
}

TEST_F(EligibilityRecallTest, NoteNeedsBothNames)
{
    recall_.note_eligibilities("DUPONT", "", vaccine_);
    recall_.note_eligibilities(std::nullopt, "JEAN", vaccine_);
    EXPECT_FALSE(recall_.last_eligibilities().has_value());

    recall_.note_eligibilities("DUPONT", "JEAN", vaccine_, opioid_);
    const auto before = recall_.last_eligibilities();
    clock_.advance(5.0);
    recall_.note_eligibilities("MARTIN", "", items(2));
    EXPECT_EQ(recall_.last_eligibilities(), before);
}

TEST_F(EligibilityRecallTest, AnEmptyAnswerIsStillAnEntryThatTouchesAndMirrorsUpdate)
{
    recall_.note_eligibilities("DUPONT", "JEAN", {});
    ASSERT_TRUE(recall_.last_eligibilities().has_value());
    EXPECT_TRUE(recall_.last_eligibilities()->pending.empty());
    EXPECT_TRUE(recall_.recall_eligibilities().empty());

    clock_.advance(200.0);
    recall_.touch_eligibilities("DUPONT", "JEAN");
    EXPECT_EQ(recall_.last_eligibilities()->ts, clock_.monotonic());

    recall_.note_eligibilities_merge(vaccine_);
    EXPECT_EQ(recall_.recall_eligibilities(), vaccine_);
}

TEST_F(EligibilityRecallTest, OpioidPromotionEmptiesPendingAndRestartsTheWindow)
{
    recall_.note_eligibilities("DUPONT", "JEAN", vaccine_, opioid_);
    clock_.advance(119.0);
    const EligibilityItems merged{opioid_[0], vaccine_[0]};
    recall_.note_opioid_promotion(merged);

    clock_.advance(120.0);
    EXPECT_EQ(recall_.recall_eligibilities(), merged);
    EXPECT_TRUE(recall_.recall_pending_opioid().empty());
    EXPECT_EQ(recall_.last_eligibilities()->nom, "DUPONT");
}

TEST_F(EligibilityRecallTest, OtherMergeKeepsPendingAndNoEntryMeansNoMirror)
{
    recall_.note_opioid_promotion(vaccine_);
    recall_.note_eligibilities_merge(vaccine_);
    EXPECT_FALSE(recall_.last_eligibilities().has_value());

    recall_.note_eligibilities("DUPONT", "JEAN", vaccine_, opioid_);
    const EligibilityItems enriched{vaccine_[0], item("bandelettes")};
    recall_.note_eligibilities_merge(enriched);
    EXPECT_EQ(recall_.recall_eligibilities(), enriched);
    EXPECT_EQ(recall_.recall_pending_opioid(), opioid_);
}

class BasketFreeze : public EligibilityRecallTest {
protected:
    LogCapture log_{APP_LOGGER_NAME};
    PatientStateHolder patient_;
};

TEST_F(BasketFreeze, LiveRecordWinsAndIsCutToFive)
{
    const auto live = items(7);
    patient_.set_patient_state({.eligibilities = live});
    recall_.note_eligibilities("MARTIN", "LEA", items(2, "recall"));

    EXPECT_EQ(eligibilities_for_basket(patient_, recall_), EligibilityItems(live.begin(), live.begin() + 5));
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(BasketFreeze, FallsBackOnTheFreshRecallWithACountLine)
{
    recall_.note_eligibilities("DUPONT", "JEAN", items(3));
    clock_.advance(60.0);

    EXPECT_EQ(eligibilities_for_basket(patient_, recall_), items(3));
    EXPECT_EQ(log_.messages(spdlog::level::info),
              std::vector<std::string>{"[PATIENT] Éligibilités reprises du cache (encart illisible à l'envoi) — 3"});
}

TEST_F(BasketFreeze, NothingLiveAndNothingFreshGivesNothingQuietly)
{
    EXPECT_TRUE(eligibilities_for_basket(patient_, recall_).empty());
    recall_.note_eligibilities("DUPONT", "JEAN", items(3));
    clock_.advance(121.0);
    EXPECT_TRUE(eligibilities_for_basket(patient_, recall_).empty());
    EXPECT_TRUE(log_.lines().empty());
}

} // namespace
} // namespace velmora::counter
