/*
 * Checks the decision rules behind several interview sheets: POMI and McIsaac scores, cystitis
 * triage, the CCR kit verdict and the whooping cough vaccination window. Most tests walk a table
 * of cases chosen at the limits or where two rules compete, which fixes the order in which rules
 * apply. Motifs and texts are compared with the displayed French wording, so rewording a table
 * breaks them.
 */
#include "entretien/femme_enceinte_tables.h"
#include "entretien/kit_ccr_rules.h"
#include "entretien/opioides_tables.h"
#include "entretien/trod_angine_rules.h"
#include "entretien/trod_cystite_rules.h"

#include <gtest/gtest.h>

namespace velmora::entretien {
namespace sheet_rules_test {

TEST(PomiScore, CountsOnlyYesAnswers)
{
    EXPECT_EQ(compute_pomi_score({}), 0);
    // A "no" and a missing answer both add nothing: three "yes" out of five give 3.
    EXPECT_EQ(compute_pomi_score({true, false, std::nullopt, true, true}), 3);
}

TEST(McIsaac, ScoreAndRecommendation)
{
    struct Case {
        McIsaacCriteria criteria;
        std::optional<std::string> band;
        int score;
        const char* level;
    };
    // Each known criterion that is true adds 1; band 3_14 adds 1 and ge45 takes 1 away. So three
    // criteria at ge45 give 3 - 1 = 2, which calls for a test. Unknown keys such as "autre" and
    // unknown bands change nothing. Under 3 years the level is "viral" despite a score of 3.
    const Case cases[] = {
        {{{"fievre", true}, {"no_toux", true}, {"adeno", true}}, "lt3", 3, "viral"},
        {{}, "3_14", 1, "test"},
        {{{"fievre", true}, {"exsudat", true}}, "15_44", 2, "test"},
        {{{"fievre", true}, {"autre", true}, {"adeno", false}}, "15_44", 1, "no_test"},
        {{}, "ge45", -1, "no_test"},
        {{{"fievre", true}, {"no_toux", true}, {"adeno", true}}, "ge45", 2, "test"},
        {{{"fievre", true}, {"no_toux", true}}, std::nullopt, 2, "test"},
        {{{"fievre", true}}, "inconnue", 1, "no_test"},
    };
    for (const Case& c : cases) {
        const int score = compute_mcisaac_score(c.criteria, c.band);
        EXPECT_EQ(score, c.score) << c.band.value_or("none");
        EXPECT_EQ(mcisaac_recommendation(score, c.band).level, c.level) << c.band.value_or("none") << " " << score;
    }
    EXPECT_TRUE(mcisaac_recommendation(2, "15_44").message.starts_with("Score ≥ 2 : réaliser le TROD."));
    EXPECT_EQ(mcisaac_recommendation(1, std::nullopt).title, "Ni TROD ni antibiotique");
}

TEST(Cystite, UrgencyBeforeExclusionsAndConductPerResult)
{
    // Urgent signs win over "recidive", and only they are listed. The motifs follow the rule
    // table, not the input: "pyelo" is given first but fever comes out first. The unknown key is
    // ignored.
    const CystiteVerdict both = cystite_eligibility({"recidive", "pyelo", "fievre", "inconnu"});
    EXPECT_EQ(both.level, "urgence");
    EXPECT_EQ(both.motifs, (std::vector<std::string> {"Fièvre / frissons", "Douleur lombaire"}));
    const CystiteVerdict exclusion = cystite_eligibility({"doute", "grossesse"});
    EXPECT_EQ(exclusion.level, "exclusion");
    EXPECT_EQ(exclusion.motifs, (std::vector<std::string> {"Enceinte ?", "Doute"}));
    const CystiteVerdict eligible = cystite_eligibility({"inconnu"});
    EXPECT_EQ(eligible.level, "eligible");
    EXPECT_TRUE(eligible.motifs.empty());

    // value() throws if there is no conduct, so a missing result fails the test here.
    const CystiteConduite pos = cystite_conduite("pos").value();
    EXPECT_EQ(pos.acte, "PEE 15 € + bon amelipro · DMP");
    // Three line breaks, so the text is laid out on four lines.
    EXPECT_EQ(std::count(pos.text.begin(), pos.text.end(), '\n'), 3);
    EXPECT_EQ(cystite_conduite("neg")->level, "orient");
    EXPECT_EQ(cystite_conduite("autre")->acte, "PEE 10 € si le test a été fait");
    EXPECT_FALSE(cystite_conduite(std::nullopt));
    // Result keys are case sensitive: "POS" is not "pos".
    EXPECT_FALSE(cystite_conduite("POS"));
}

TEST(KitCcr, VerdictOrder)
{
    // Answers "none" to all three questions, so only a ticked item or the age can change the
    // verdict.
    const KitCcrAucun all {{"symptomes", true}, {"antecedents", true}, {"examens", true}};
    struct Case {
        KitCcrCoches coches;
        KitCcrAucun aucun;
        std::optional<std::string> age;
        const char* level;
        // Days before the kit can be considered again; empty when the verdict sets no delay.
        std::optional<int> block_days;
    };
    // Symptoms come first, then history, then examinations, then age, and unanswered questions
    // last. In the first row history wins over an examination and blocks for 1825 days, 5 x 365.
    // The age limits are inclusive: 74 is eligible, 75 is not, and 50 gets as far as "incomplet".
    // An age without digits, or none, excludes nobody.
    const Case cases[] = {
        {{{"examens", {"test_2ans"}}, {"antecedents", {"mici"}}}, all, "60", "antecedents", 1825},
        {{{"symptomes", {"sang"}}}, {}, "40", "symptomes", 365},
        {{{"examens", {"coloscopie_prevue"}}}, all, std::nullopt, "examens", 730},
        // An item key of another question does not count.
        {{{"symptomes", {"mici"}}}, all, " 49 ", "hors_age", std::nullopt},
        {{}, all, "75", "hors_age", std::nullopt},
        {{}, all, "74", "eligible", std::nullopt},
        {{}, all, "soixante", "eligible", std::nullopt},
        {{}, {{"symptomes", true}}, "50", "incomplet", std::nullopt},
    };
    for (const Case& c : cases) {
        const KitCcrVerdict verdict = kit_ccr_verdict(c.coches, c.aucun, c.age);
        EXPECT_EQ(verdict.level, c.level) << c.age.value_or("none");
        EXPECT_EQ(verdict.block_days, c.block_days) << c.level;
    }
    // One of three questions is answered, leaving two. The next check leaves one and covers the
    // singular wording.
    EXPECT_EQ(kit_ccr_verdict({}, {{"symptomes", true}}, std::nullopt).texte, "2 questions sans réponse.");
    EXPECT_EQ(kit_ccr_verdict({}, {{"symptomes", true}, {"examens", true}}, std::nullopt).texte,
              "1 question sans réponse.");
    EXPECT_EQ(kit_ccr_verdict({{"symptomes", {"sang", "poids"}}}, {}, std::nullopt).motifs,
              (std::vector<std::string> {"Des selles recouvertes ou mêlées de sang rouge clair ou noir",
                                         "Une perte de poids inexpliquée"}));
}

TEST(Coqueluche, TermAndWindow)
{
    struct Case {
        const char* terme;
        std::optional<int> weeks;
        const char* level;
    };
    // A null level means no status at all. "123" reads as 12, since two digits at most are taken,
    // while 0 and 46 are refused as terms. The pairs 19/20 and 36/37 fix both ends of the window.
    const Case cases[] = {
        {"", std::nullopt, nullptr},  {"SA", std::nullopt, nullptr},
        {"0", std::nullopt, nullptr}, {"46 SA", std::nullopt, nullptr},
        {"123", 12, "schedule"},      {"19", 19, "schedule"},
        {"20 SA", 20, "now"},         {"terme 36", 36, "now"},
        {"37", 37, "late"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_weeks_amenorrhea(c.terme), c.weeks) << c.terme;
        const auto status = coqueluche_vaccination_status(c.terme);
        EXPECT_EQ(status.has_value(), c.level != nullptr) << c.terme;
        // The presence check above does not stop the test, so this guard keeps an absent status
        // from being dereferenced.
        if (status && c.level) {
            EXPECT_EQ(status->level, c.level) << c.terme;
            EXPECT_EQ(status->sa, c.weeks);
        }
    }
    EXPECT_TRUE(coqueluche_vaccination_status("24")->message.starts_with(
        "À 24 SA, la patiente est dans la fenêtre recommandée (20-36 SA)"));
}

} // namespace sheet_rules_test
} // namespace velmora::entretien
