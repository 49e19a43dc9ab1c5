#include "entretien/chronic_flow.h"

#include <gtest/gtest.h>

namespace velmora::entretien {
namespace chronic_flow_test {

TEST(ChronicFlow, StepMarksFromTheCycleState)
{
    struct Case {
        const char* state;
        std::vector<std::string> marks; // suffix of steps 1, 2, 3
    };
    const std::string fait = "  ✓ fait";
    const std::string a_faire = "  ▶ à faire";
    const Case cases[] = {
        {R"({"current_step": 1, "next_step": 2})", {fait, a_faire, ""}},
        {R"({"current_step": 3, "next_step": 3})", {fait, fait, fait}}, // "fait" wins over "à faire"
        {R"({"next_step": 1})", {a_faire, "", ""}},
        {R"({"current_step": "2", "next_step": null})", {fait, fait, ""}},
        {R"({"current_step": "", "next_step": 2.0})", {"", a_faire, ""}},
        {R"({"current_step": 0, "next_step": "2"})", {"", "", ""}}, // a text is not the step number
        {R"({})", {"", "", ""}},
        {R"([])", {"", "", ""}},
    };
    for (const Case& c : cases) {
        const CycleMarks marks = cycle_marks(nlohmann::json::parse(c.state));
        for (int num = 1; num <= 3; ++num) {
            EXPECT_EQ(decorate_step("E", num, marks.done, marks.next), "E" + c.marks[static_cast<std::size_t>(num - 1)])
                << c.state << " step " << num;
        }
    }
}

TEST(ChronicFlow, StepsOfEachKind)
{
    const std::vector<StepEntry> avk = step_entries("avk");
    ASSERT_EQ(avk.size(), 3U);
    EXPECT_EQ(avk[0].label, "Entretien 1 — Évaluation");
    EXPECT_EQ(avk[2].label, "Entretien 3 — Thématique / bilan");
    const std::vector<StepEntry> cancer = step_entries("anticancer");
    ASSERT_EQ(cancer.size(), 3U);
    EXPECT_EQ(cancer[0].num, 1);
    EXPECT_EQ(cancer[0].label, "Entretien 1 — Recueil & schéma de prise");
    EXPECT_EQ(cancer[2].label, "Entretien 3 — Observance & coordination");
}

TEST(ChronicFlow, GapsFromTheEvaluationTicks)
{
    // avk items: (none), surveillance, securite, observance, observance, vie_quotidienne.
    const EvaluationGaps first_unticked = gaps_from_ticks("avk", {true, true, true, false, true, true});
    EXPECT_EQ(first_unticked.gaps, (std::set<std::string>{"observance"}));
    EXPECT_EQ(first_unticked.gap_items.at("observance"), "Connaît sa dose et la prend régulièrement.");

    const EvaluationGaps second_unticked = gaps_from_ticks("avk", {true, true, true, true, false, true});
    EXPECT_EQ(second_unticked.gap_items.at("observance"), "Sait quoi faire en cas d'oubli.");

    // Fewer ticks than items: the items beyond count as not acquired; an unticked item without theme is no gap.
    const EvaluationGaps short_ticks = gaps_from_ticks("avk", {false, true, true});
    EXPECT_EQ(short_ticks.gaps, (std::set<std::string>{"observance", "vie_quotidienne"}));
    EXPECT_EQ(short_ticks.gap_items.at("observance"), "Connaît sa dose et la prend régulièrement.");

    EXPECT_EQ(gaps_from_ticks("anticancer", {}), EvaluationGaps{});
}

TEST(ChronicFlow, ReminderLinesAndPanelKeys)
{
    const std::map<std::string, std::string> items{{"surveillance", "INR"}, {"securite", "Alerte"}};
    EXPECT_EQ(reminder_lines({"observance", "surveillance"}, items), (std::vector<std::string>{"INR"}));
    EXPECT_EQ(reminder_lines({"securite", "surveillance"}, items), (std::vector<std::string>{"Alerte", "INR"}));
    EXPECT_EQ(thematic_panel_key("avk", 2, {"observance", "surveillance"}), "avk#2#observance+surveillance");
    EXPECT_EQ(thematic_panel_key("avk", 3, {}), "avk#3#");
    EXPECT_EQ(step_panel_key("anticancer", 2), "anticancer#2");
}

} // namespace chronic_flow_test
} // namespace velmora::entretien
