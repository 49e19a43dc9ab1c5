/*
 * Checks the edges of several rule functions: reading ages and pregnancy weeks from free text,
 * McIsaac scoring, the opioid alert text and the saved answers of the CCR kit. The inputs are
 * typed the way a user might, with units, blanks, signs or too many digits. Expected texts and
 * JSON are compared exactly, so wording and member order count.
 */
#include "entretien/femme_enceinte_tables.h"
#include "entretien/kit_ccr_rules.h"
#include "entretien/opioides_tables.h"
#include "entretien/trod_angine_rules.h"

#include <gtest/gtest.h>

namespace velmora::entretien {
namespace rules_completion_test {

using Json = nlohmann::ordered_json;

TEST(AgeBandFromYears, FirstRunOfAtMostThreeDigits)
{
    struct Case {
        std::optional<std::string> age;
        std::optional<std::string> band;
    };
    // Only the first run of digits is read, three at most: "1234" becomes 123, so ge45. The sign
    // in "-5" is ignored, "2,5" stops at 2, and the unit in "18 mois" is not considered, giving
    // 18. Without a digit there is no band.
    const Case cases[] = {
        {"0", "lt3"},      {"2", "lt3"},       {"3", "3_14"},       {"14", "3_14"},    {"15", "15_44"},
        {"44", "15_44"},   {"45", "ge45"},     {"31 ans", "15_44"}, {"1234", "ge45"},  {"-5", "3_14"},
        {"2,5", "lt3"},    {"18 mois", "15_44"}, {"abc", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(age_band_from_years(c.age), c.band) << c.age.value_or("<none>");
    }
    EXPECT_EQ(age_band_from_years(50), "ge45");
    // Each true adds one point and a missing band adds none, so six give 6. Below, two trues minus
    // one for ge45 give 1.
    EXPECT_EQ(compute_mcisaac_score(std::vector<bool>(6, true), std::nullopt), 6);
    EXPECT_EQ(compute_mcisaac_score(std::vector<bool>{true, false, true}, "ge45"), 1);
}

TEST(AutoAlertText, MoleculeTrimmedAndOptional)
{
    // Only outer spaces are trimmed. The molecule's own full stop stays, hence the two in a row.
    EXPECT_EQ(auto_alert_text(3, "  Tramadol. "),
              "Score POMI = 3/5 : risque actuel de mésusage suspecté. Médicament concerné : Tramadol.. Médecin "
              "prescripteur et médecin traitant à alerter via messagerie sécurisée de santé (MSS).");
    // A blank molecule drops its whole sentence, not just the name.
    EXPECT_EQ(auto_alert_text(0, "  "),
              "Score POMI = 0/5 : risque actuel de mésusage suspecté. Médecin prescripteur et médecin traitant à "
              "alerter via messagerie sécurisée de santé (MSS).");
    EXPECT_EQ(OPIOID_FREE_TEXTS[1].label, "Alertes");
}

TEST(ParseWeeksAmenorrhea, AnyDecimalDigits)
{
    EXPECT_EQ(parse_weeks_amenorrhea("24 SA"), 24);
    // At most two digits are taken, so "100" reads as 10 and is not rejected as too large.
    EXPECT_EQ(parse_weeks_amenorrhea("100"), 10);
    EXPECT_EQ(parse_weeks_amenorrhea("\xEF\xBC\x92\xEF\xBC\x94 SA"), 24); // full-width digits
    EXPECT_EQ(parse_weeks_amenorrhea("46"), std::nullopt);
}

TEST(KitCcrAnswers, ChecklistsFieldsAndVerdict)
{
    const KitCcrCoches coches{{"symptomes", {"poids"}}, {"examens", {"ccr"}}};
    const KitCcrAucun aucun{{"symptomes", true}};
    const ChampsFiche champs{{"age", " 62 "}, {"nom", "Martin"}, {"prenom", "  "}, {"naissance", "01/01/1964"}};
    const Json answers = kit_ccr_answers(coches, aucun, champs, kit_ccr_verdict(coches, aucun, "62"));
    ASSERT_EQ(answers["checklists"].size(), 3U);
    EXPECT_EQ(answers["checklists"][0]["items"].size(), 6U);
    // The "none of these" choice is the last item of each list, so the final true comes from aucun
    // and the other from "poids".
    EXPECT_EQ(answers["checklists"][0]["coches"].dump(), "[false,false,false,true,false,true]");
    EXPECT_EQ(answers["checklists"][2]["coches"].dump(), "[false,false,false,false,false]");
    EXPECT_EQ(answers["checklists"][1]["items"].back(), KIT_CCR_QUESTIONS[1].aucun);
    // Members follow a fixed order, not the order of the input. Values are trimmed, and the blank
    // first name is left out.
    EXPECT_EQ(answers["champs"].dump(), R"({"nom":"Martin","naissance":"01/01/1964","age":"62"})");
    // The ticked symptom decides the verdict although "none" is marked for the same question.
    EXPECT_EQ(answers["ouverts"].dump(), R"({"verdict":"symptomes","conduite":"Ne pas remettre le kit"})");

    // Without a verdict there is no "ouverts", and with only blank fields no "champs", so readers
    // must allow for their absence.
    const Json empty = kit_ccr_answers({}, {}, {{"nom", " "}});
    EXPECT_FALSE(empty.contains("champs"));
    EXPECT_FALSE(empty.contains("ouverts"));
    // Leading zeros are read as the number they write.
    EXPECT_EQ(kit_ccr_verdict({}, {{"symptomes", true}, {"antecedents", true}, {"examens", true}}, "0000000062").level,
              "eligible");
    // Too big for a 32-bit integer, yet it must count as an age out of range, not as an unreadable
    // one.
    EXPECT_EQ(kit_ccr_verdict({}, {}, "99999999999999").level, "hors_age");
}

} // namespace rules_completion_test
} // namespace velmora::entretien
