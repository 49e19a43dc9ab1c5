// Visit marks on a manual monotonic clock: salted visit keys, item keys, marks with their 480 s life, the two
// filters (never shown, not proposed), the current visit and the check-up mark, the analysis window map, the
// bubble queue and the basket's visit.

#include "counter/model/visit_marks.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::counter {
namespace visit_marks_test {

using nlohmann::json;

json item(const std::string& category, const std::string& member_id = "", const std::string& member_label = "")
{
    return json{{"category", category}, {"member_id", member_id}, {"member_label", member_label}};
}

constexpr PassageSalt ZERO_SALT{};

TEST(PassageKey, SaltedDigestOfTheTrimmedUpperCasedNames)
{
    // SHA-256 over 16 zero bytes then "DUPONT\x1fJEAN", first 16 hexadecimal digits.
    EXPECT_EQ(passage_key(ZERO_SALT, "DUPONT", "JEAN"), "d9de0d98483aafea");
    EXPECT_EQ(passage_key(ZERO_SALT, "  dupont\t", "Jean "), "d9de0d98483aafea");
    EXPECT_EQ(passage_key(ZERO_SALT, "élodie", "straße"), "fe8e311a59df3747");

    EXPECT_NE(passage_key(ZERO_SALT, "DUPONT", "JEAN"), passage_key(ZERO_SALT, "DUPONTJ", "EAN"));
    EXPECT_NE(passage_key(ZERO_SALT, "ELODIE", "STRASSE"), passage_key(ZERO_SALT, "ÉLODIE", "STRASSE"));
    EXPECT_EQ(passage_key(ZERO_SALT, "DUPONT", "  "), std::nullopt);
    EXPECT_EQ(passage_key(ZERO_SALT, std::nullopt, "JEAN"), std::nullopt);
}

TEST(PassageKey, TwoRunsGiveDifferentKeysForTheSamePatient)
{
    const core::ManualClock clock;
    const VisitMarks first_run(clock);
    const VisitMarks second_run(clock);
    const auto key = first_run.passage_key("DUPONT", "JEAN");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 16u);
    EXPECT_EQ(first_run.passage_key("dupont", "jean"), key);
    EXPECT_NE(second_run.passage_key("DUPONT", "JEAN"), key);
}

TEST(EligItemKey, CategoryAndTheFirstNonEmptyMember)
{
    EXPECT_EQ(elig_item_key(item("vaccin_grippe", "01", "Conjoint")), "vaccin_grippe|01");
    EXPECT_EQ(elig_item_key(item("vaccin_grippe", "", "Conjoint")), "vaccin_grippe|Conjoint");
    EXPECT_EQ(elig_item_key(item("vaccin_grippe")), "vaccin_grippe|");
    EXPECT_EQ(elig_item_key(json{{"category", "bilan_prevention"}, {"member_id", nullptr}}), "bilan_prevention|");
    EXPECT_EQ(elig_item_key(json{{"category", "x"}, {"member_id", 7}}), "x|7");
    EXPECT_EQ(elig_item_key(json()), "|");
    EXPECT_EQ(elig_item_key(json::object()), "|");
}

class VisitMarksTest : public ::testing::Test {
protected:
    core::ManualClock clock_;
    VisitMarks marks_{clock_, ZERO_SALT};
    const std::optional<VisitKey> dupont_ = marks_.passage_key("DUPONT", "JEAN");
    const std::optional<VisitKey> martin_ = marks_.passage_key("MARTIN", "LEA");
    const json holder_flu_ = item("vaccin_grippe", "00");
    const json spouse_flu_ = item("vaccin_grippe", "01");
    const json interview_ = item("entretien_opioide", "00");
};

TEST_F(VisitMarksTest, MarksLiveFourHundredEightySecondsFromTheirLatestSetting)
{
    const double t0 = clock_.monotonic();
    marks_.passage_mark(dupont_, {holder_flu_}, PASSAGE_KIND_NOTIFIED, t0);
    marks_.passage_mark(dupont_, {holder_flu_}, PASSAGE_KIND_PROPOSED, t0 + 100.0);

    using Kinds = std::set<std::string>;
    EXPECT_EQ(marks_.passage_kinds(dupont_, holder_flu_, t0 + 479.9), (Kinds{"notified", "proposed"}));
    EXPECT_EQ(marks_.passage_kinds(dupont_, holder_flu_, t0 + 480.0), Kinds{"proposed"});
    EXPECT_EQ(marks_.passage_kinds(martin_, holder_flu_, t0 + 200.0), Kinds{}) << "marks belong to their visit";
    EXPECT_EQ(marks_.passage_kinds(dupont_, spouse_flu_, t0 + 200.0), Kinds{}) << "each member is its own item";

    marks_.passage_mark(dupont_, {holder_flu_}, PASSAGE_KIND_NOTIFIED, t0 + 400.0);
    EXPECT_EQ(marks_.passage_kinds(dupont_, holder_flu_, t0 + 879.9), Kinds{"notified"});
    EXPECT_EQ(marks_.passage_kinds(dupont_, holder_flu_, t0 + 880.0), Kinds{});

    // Without `now` the clock is read.
    marks_.passage_mark(dupont_, {interview_}, PASSAGE_KIND_NOTIFIED);
    clock_.advance(479.9);
    EXPECT_EQ(marks_.passage_kinds(dupont_, interview_), Kinds{"notified"});
    clock_.advance(0.1);
    EXPECT_EQ(marks_.passage_kinds(dupont_, interview_), Kinds{});
}

TEST_F(VisitMarksTest, UnmarkRemovesOneKindOnly)
{
    marks_.passage_mark(dupont_, {holder_flu_, spouse_flu_}, PASSAGE_KIND_NOTIFIED);
    marks_.passage_mark(dupont_, {holder_flu_}, PASSAGE_KIND_PROPOSED);

    marks_.passage_unmark(dupont_, {holder_flu_}, PASSAGE_KIND_PROPOSED);
    marks_.passage_unmark(martin_, {holder_flu_}, PASSAGE_KIND_NOTIFIED);
    marks_.passage_unmark(dupont_, {interview_}, PASSAGE_KIND_NOTIFIED);

    EXPECT_EQ(marks_.passage_kinds(dupont_, holder_flu_), std::set<std::string>{"notified"});
    EXPECT_EQ(marks_.passage_kinds(dupont_, spouse_flu_), std::set<std::string>{"notified"});
}

TEST_F(VisitMarksTest, NeverShownAndNotProposedFilterInOrder)
{
    const EligibilityItems shown{holder_flu_, spouse_flu_, interview_};
    marks_.passage_mark(dupont_, {holder_flu_}, PASSAGE_KIND_NOTIFIED);
    marks_.passage_mark(dupont_, {spouse_flu_}, PASSAGE_KIND_PROPOSED);

    EXPECT_EQ(marks_.passage_not_proposed(dupont_, shown), (EligibilityItems{holder_flu_, interview_}));
    EXPECT_EQ(marks_.passage_never_shown(dupont_, shown), EligibilityItems{interview_});

    // Without a key nothing is marked and both filters keep everything.
    marks_.passage_mark(std::nullopt, shown, PASSAGE_KIND_PROPOSED);
    marks_.passage_mark(VisitKey{}, shown, PASSAGE_KIND_PROPOSED);
    EXPECT_EQ(marks_.passage_not_proposed(std::nullopt, shown), shown);
    EXPECT_EQ(marks_.passage_never_shown(std::nullopt, shown), shown);
    EXPECT_EQ(marks_.passage_never_shown(martin_, shown), shown);

    // Once every mark has expired the items come back.
    clock_.advance(PASSAGE_S);
    EXPECT_EQ(marks_.passage_never_shown(dupont_, shown), shown);
}

TEST_F(VisitMarksTest, CheckUpProposedInTheCurrentVisit)
{
    EXPECT_FALSE(marks_.bilan_qr_deja_propose()) << "no current visit yet";

    marks_.set_current_passage(dupont_);
    // The check-up card of a bubble has no member fields: it is the same item as the counter's check-up mark.
    marks_.passage_mark(dupont_, {json{{"category", "bilan_prevention"}, {"label", "Bilan"}}}, PASSAGE_KIND_PROPOSED);
    EXPECT_TRUE(marks_.bilan_qr_deja_propose());

    marks_.set_current_passage(std::nullopt);
    marks_.set_current_passage(VisitKey{});
    EXPECT_EQ(marks_.current_passage(), dupont_);
    EXPECT_TRUE(marks_.bilan_qr_deja_propose());

    marks_.set_current_passage(martin_);
    EXPECT_FALSE(marks_.bilan_qr_deja_propose());
    marks_.set_current_passage(dupont_);
    clock_.advance(PASSAGE_S);
    EXPECT_FALSE(marks_.bilan_qr_deja_propose());
}

TEST_F(VisitMarksTest, WindowMapKeepsTheTwentyLatestAnalyses)
{
    for (int id = 1; id <= 20; ++id) {
        marks_.note_window_passage(json(id), dupont_);
    }
    marks_.note_window_passage(json("1"), martin_);
    EXPECT_EQ(marks_.window_passage_key(json(1)), martin_) << "a number and its text are one identifier";

    marks_.note_window_passage(json(21), dupont_);
    EXPECT_EQ(marks_.window_passage_key(json(1)), std::nullopt) << "replacing a key does not move the entry";
    EXPECT_EQ(marks_.window_passage_key(json(2)), dupont_);
    EXPECT_EQ(marks_.window_passage_key(json(21)), dupont_);

    marks_.note_window_passage(json("22"), std::nullopt);
    EXPECT_EQ(marks_.window_passage_key(json(22)), std::nullopt);
    EXPECT_EQ(marks_.window_passage_key(json(2)), dupont_) << "an empty key notes nothing";

    marks_.note_window_passage(json(), martin_);
    EXPECT_EQ(marks_.window_passage_key(json("")), martin_) << "analyses without identifier share one entry";
}

TEST_F(VisitMarksTest, BubbleQueueDropsTheOldestAndPopsOnlyMatchingItems)
{
    EXPECT_EQ(marks_.pop_bubble_passage({holder_flu_}), std::nullopt);

    std::vector<VisitKey> keys;
    for (int i = 0; i < 9; ++i) {
        keys.push_back(*marks_.passage_key("PATIENT" + std::to_string(i), "X"));
        marks_.push_bubble_passage(keys.back(), {item("cat" + std::to_string(i))});
    }
    // The ninth push dropped the first bubble: the oldest entry is the second one.
    EXPECT_EQ(marks_.pop_bubble_passage({item("cat0")}), std::nullopt);
    EXPECT_EQ(marks_.pop_bubble_passage({item("cat2")}), keys[2]);
    // That mismatch consumed the entry of cat1, so the next pop met cat2's.
    EXPECT_EQ(marks_.pop_bubble_passage({item("cat3")}), keys[3]);

    // The order of the items is part of the fingerprint.
    marks_.push_bubble_passage(dupont_, {holder_flu_, spouse_flu_});
    for (int i = 4; i < 9; ++i) {
        EXPECT_EQ(marks_.pop_bubble_passage({item("cat" + std::to_string(i))}), keys[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(marks_.pop_bubble_passage({spouse_flu_, holder_flu_}), std::nullopt);
    EXPECT_EQ(marks_.pop_bubble_passage({}), std::nullopt);

    marks_.push_bubble_passage(std::nullopt, {interview_});
    EXPECT_EQ(marks_.pop_bubble_passage({interview_}), std::nullopt);
}

class BasketPassageKey : public VisitMarksTest {
protected:
    PatientStateHolder patient_;
    LastEligibilities recall_{clock_};
};

TEST_F(BasketPassageKey, FollowsTheRecordWhenItHoldsEligibilities)
{
    recall_.note_eligibilities("MARTIN", "LEA", {holder_flu_});
    patient_.set_patient_state({.nom = "DUPONT", .prenom = "JEAN", .eligibilities = EligibilityItems{interview_}});
    EXPECT_EQ(basket_passage_key(marks_, patient_, recall_), dupont_);
}

TEST_F(BasketPassageKey, ElseTheFreshRecallUpToOneHundredTwentySeconds)
{
    patient_.set_patient_state({.nom = "DUPONT", .prenom = "JEAN"});
    EXPECT_EQ(basket_passage_key(marks_, patient_, recall_), std::nullopt);

    recall_.note_eligibilities("MARTIN", "LEA", {});
    clock_.advance(ELIGIBILITIES_RECALL_TTL_S);
    EXPECT_EQ(basket_passage_key(marks_, patient_, recall_), martin_);
    clock_.advance(0.001);
    EXPECT_EQ(basket_passage_key(marks_, patient_, recall_), std::nullopt);
}

} // namespace
} // namespace velmora::counter
