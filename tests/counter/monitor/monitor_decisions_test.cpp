#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "counter/monitor/monitor_bubble.h"
#include "counter/monitor/monitor_query.h"
#include "counter/monitor/panel_alert.h"

namespace velmora::counter {
namespace monitor_decisions_test {

PanelDiagnostic seen(bool panel_seen)
{
    PanelDiagnostic diag;
    diag.panel_seen = panel_seen;
    diag.rect = {0, 0, 1920, 1040};
    diag.crop = {633, 187, 1286, 447};
    diag.uniform = true;
    diag.text_len = 0;
    return diag;
}

nlohmann::json item(const std::string& category)
{
    return {{"category", category}, {"label", category + " label"}, {"member_id", "TI:42"}};
}

TEST(PanelAlert, OneWarningPerAbsenceRepeatedEveryTenMinutes)
{
    struct Step {
        double at;
        std::optional<PanelDiagnostic> diag;
        std::optional<spdlog::level::level_enum> level;
        std::string fragment;
    };
    const std::vector<Step> steps = {
        {0.0, seen(false), std::nullopt, ""},
        {89.0, seen(false), std::nullopt, ""},
        {90.0, seen(false), spdlog::level::warn,
         "JAMAIS détecté depuis 90s alors que la fenêtre de facturation est présente"},
        {400.0, seen(false), std::nullopt, ""},
        {690.0, seen(false), spdlog::level::warn, "depuis 690s"},
        {700.0, seen(true), spdlog::level::info,
         "[PATIENT] Encart Patient de nouveau visible dans le crop OCR (après 700s sans le voir)"},
        {710.0, seen(true), std::nullopt, ""},
    };
    PanelAlertState state;
    for (const Step& step : steps) {
        const auto line = note_panel_visibility(state, step.at, step.diag);
        ASSERT_EQ(line.has_value(), step.level.has_value()) << step.at;
        if (line) {
            EXPECT_EQ(line->level, *step.level);
            EXPECT_NE(line->text.find(step.fragment), std::string::npos) << line->text;
        }
    }
}

TEST(PanelAlert, WarningNamesTheCaptureOrTheMissingDiagnostic)
{
    PanelAlertState with_diag;
    note_panel_visibility(with_diag, 0.0, seen(false));
    const auto line = note_panel_visibility(with_diag, 95.0, seen(false));
    ASSERT_TRUE(line);
    EXPECT_NE(line->text.find("layout/skin inattendu. rect_fenetre=(0, 0, 1920, 1040) zone_capturee=(633, 187, 1286, "
                              "447) capture_unie=True longueur_texte=0"),
              std::string::npos)
        << line->text;

    PanelAlertState without;
    note_panel_visibility(without, 0.0, std::nullopt);
    const auto none_line = note_panel_visibility(without, 90.0, std::nullopt);
    ASSERT_TRUE(none_line);
    EXPECT_NE(none_line->text.find("inattendu, ou erreurs OCR répétées (voir logs debug). rect_fenetre=None "
                                   "zone_capturee=None capture_unie=None longueur_texte=None"),
              std::string::npos)
        << none_line->text;

    // A wall clock set back counts as an absence long enough.
    PanelAlertState back;
    note_panel_visibility(back, 1000.0, std::nullopt);
    EXPECT_TRUE(note_panel_visibility(back, 990.0, std::nullopt));
}

TEST(FollowupCooldown, OncePerIdentityEveryTwoMinutes)
{
    FollowupCooldown cooldown;
    const FollowupKey durand{"DURAND", "CLAIRE"};
    const FollowupKey martin{"MARTIN", "LEO"};
    EXPECT_TRUE(take_followup_slot(cooldown, durand, 1000.0));
    EXPECT_FALSE(take_followup_slot(cooldown, durand, 1119.0));
    EXPECT_TRUE(take_followup_slot(cooldown, martin, 1119.0));
    EXPECT_TRUE(take_followup_slot(cooldown, durand, 1120.0));
    // Pruned: only the entries of the last 120 s stay.
    EXPECT_TRUE(take_followup_slot(cooldown, {"BLANC", "ANA"}, 1300.0));
    EXPECT_EQ(cooldown.size(), 1U);
    // A clock set back lets the question through again and drops the entry from the future.
    EXPECT_TRUE(take_followup_slot(cooldown, martin, 1200.0));
    EXPECT_FALSE(cooldown.contains({"BLANC", "ANA"}));
}

class BubblePlanTest : public ::testing::Test {
protected:
    EligibilityItems items(int count, int from = 0) const
    {
        EligibilityItems list;
        for (int i = from; i < from + count; ++i) {
            list.push_back(item("CAT_" + std::to_string(i)));
        }
        return list;
    }

    core::ManualClock clock;
    VisitMarks visits{clock};
    std::optional<VisitKey> cle = visits.passage_key("DURAND", "CLAIRE");
};

TEST_F(BubblePlanTest, ShowsTheFirstFiveNotProposedWhenOneIsNew)
{
    const auto seven = items(7);
    const BubblePlan plan = plan_bubble(visits, cle, seven);
    EXPECT_EQ(plan.a_montrer, items(5));
    EXPECT_EQ(plan.nouvelles, items(5));
    EXPECT_TRUE(plan.raise());

    // Proposed items drop out, which brings later ones into the five.
    visits.passage_mark(cle, items(2), PASSAGE_KIND_PROPOSED);
    EXPECT_EQ(plan_bubble(visits, cle, seven).a_montrer, items(5, 2));
}

TEST_F(BubblePlanTest, RaisesOnlyForAnItemNeverShownAmongTheFive)
{
    // Five notified, a sixth new one beyond them: no bubble.
    visits.passage_mark(cle, items(5), PASSAGE_KIND_NOTIFIED);
    EXPECT_FALSE(plan_bubble(visits, cle, items(6)).raise());

    // A new item among the five: the five are shown, only the new one counts.
    EligibilityItems with_new = items(2);
    with_new.push_back(item("NEW"));
    const auto rest = items(2, 2);
    with_new.insert(with_new.end(), rest.begin(), rest.end());
    const BubblePlan plan = plan_bubble(visits, cle, with_new);
    EXPECT_EQ(plan.a_montrer, with_new);
    EXPECT_EQ(plan.nouvelles, EligibilityItems{item("NEW")});
}

TEST(ReplyDecisions, StatusCountersAndRefusalKeys)
{
    const std::vector<std::pair<std::optional<std::string>, std::string>> statuses = {
        {"ok", "dossier_trouve"},
        {"not_found", "dossier_introuvable"},
        {"ambiguous", "dossier_ambigu"},
        {"error", "dossier_sans_reponse"},
        {std::nullopt, "dossier_sans_reponse"},
    };
    for (const auto& [status, counter] : statuses) {
        EXPECT_EQ(status_counter(status), counter);
    }

    const auto keys = refusal_check_keys({"A", "B"}, {"MOOVCARE_QR"}, std::string("MOOVCARE_QR:x"), {"OPIOID_X"}, true);
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "MOOVCARE_QR", "MOOVCARE_QR:x", "OPIOID_X",
                                              "bilan_results_followup"}));
    EXPECT_EQ(refusal_check_keys({"A"}, {}, std::nullopt, {}, false), std::vector<std::string>{"A"});
    EXPECT_EQ(dropped_keys(keys, {"OPIOID_X", "A", "ZZZ"}), (std::vector<std::string>{"A", "OPIOID_X"}));

    EXPECT_EQ(accompaniment_birth(std::string("1985-06-14"), std::string("1985-06-15")), "1985-06-14");
    EXPECT_EQ(accompaniment_birth(std::string(""), std::string("1985-06-15")), "1985-06-15");
    EXPECT_EQ(accompaniment_birth(std::nullopt, std::nullopt), std::nullopt);
}

} // namespace monitor_decisions_test
} // namespace velmora::counter
