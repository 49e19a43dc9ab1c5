#include "entretien/documents_folders.h"
#include "entretien/femme_enceinte_tables.h"
#include "entretien/interview_answers.h"
#include "entretien/interview_spec.h"
#include "entretien/kit_ccr_rules.h"
#include "entretien/opioides_tables.h"
#include "entretien/trod_cystite_rules.h"

#include "sheet_support.h"

#include <gtest/gtest.h>

namespace velmora::entretien {
namespace interview_rules_test {

using Json = nlohmann::ordered_json;

TEST(OpioidRules, AlertTextAndInformationBlock)
{
    EXPECT_EQ(auto_alert_text(2, " Tramadol 50 mg "),
              "Score POMI = 2/5 : risque actuel de mésusage suspecté. Médicament concerné : Tramadol 50 mg. Médecin "
              "prescripteur et médecin traitant à alerter via messagerie sécurisée de santé (MSS).");

    const InterviewSpec spec = _opioid_spec();
    ASSERT_EQ(spec.info_blocks.size(), 1U);
    const std::vector<std::string>& lines = spec.info_blocks[0].lignes;
    ASSERT_EQ(lines.size(), 13U);
    EXPECT_EQ(lines[0], REGLEMENTATION_NOTE);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "• " + std::string(VIGILANCE_NOTES[0]));
    EXPECT_EQ(lines[7], "• " + std::string(VIGILANCE_NOTES[5]));
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], PARACETAMOL_NOTE_INTRO);
    EXPECT_EQ(lines[12], "• " + std::string(PARACETAMOL_DOSES[2]));
}

TEST(PregnancyRules, WeeksReadFromTheFirstDigitsAndTheStatusByTerm)
{
    struct Case {
        const char* terme;
        std::optional<int> weeks;
        const char* level;
    };
    const Case cases[] = {
        {"38+2", 38, "late"},     {"100", 10, "schedule"}, {"12/03/2025", 12, "schedule"}, {"SA 7", 7, "schedule"},
        {"07", 7, "schedule"},    {"45", 45, "late"},      {"1", 1, "schedule"},           {"0", std::nullopt, nullptr},
        {"00", std::nullopt, nullptr}, {"46", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_weeks_amenorrhea(c.terme), c.weeks) << c.terme;
        const auto status = coqueluche_vaccination_status(c.terme);
        ASSERT_EQ(status.has_value(), c.level != nullptr) << c.terme;
        if (status) {
            EXPECT_EQ(status->level, c.level) << c.terme;
            EXPECT_EQ(status->sa, c.weeks) << c.terme;
        }
    }
    const StatusBanner late = coqueluche_vaccination_status("38").value();
    EXPECT_EQ(late.title, "Vaccination coqueluche — fenêtre 20-36 SA dépassée");
    EXPECT_EQ(late.message, "À 38 SA, la fenêtre 20-36 SA est dépassée. Vacciner si non fait et organiser le cocooning "
                            "de l'entourage (vaccination de la mère en post-partum si besoin).");
}

TEST(CystiteRules, AgeOutsideTheTarget)
{
    struct Case {
        std::optional<std::string> age;
        std::optional<bool> hors;
    };
    const Case cases[] = {
        {"31", false},        {"31 ans", false}, {"16", false}, {"65", false},         {"15", true},
        {"66", true},         {"0", true},       {"1990", true}, {"12/05/1990", true}, {"", std::nullopt},
        {"ans", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cystite_age_hors_cible(c.age), c.hors) << c.age.value_or("<none>");
    }
    EXPECT_EQ(cystite_age_lu("âge 070 ans"), "070");
    EXPECT_EQ(cystite_age_lu("\xD9\xA7\xD9\xA0"), "\xD9\xA7\xD9\xA0"); // Arabic-Indic 70, kept as typed
    EXPECT_EQ(cystite_age_hors_cible("\xD9\xA7\xD9\xA0"), true);
}

TEST(KitCcrRules, AgeReadAsAWholeNumberOnly)
{
    struct Case {
        std::optional<std::string> value;
        std::optional<long> age;
    };
    const Case cases[] = {
        {" 62 ", 62}, {"-5", -5}, {"+7", 7}, {"60 ans", std::nullopt}, {"60.5", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_kit_ccr_age(c.value), c.age) << c.value.value_or("<none>");
    }
    // The age comes before the attestations: an age alone outside 50-74 puts the patient out of screening.
    EXPECT_EQ(kit_ccr_verdict({}, {}, "45").level, "hors_age");
    EXPECT_TRUE(kit_ccr_bloquant("examens"));
    EXPECT_FALSE(kit_ccr_bloquant("hors_age"));
}

TEST(InterviewResultRecord, KeyOrderBlockAndRecommendationText)
{
    InterviewResult result{.category = "KIT_COLORECTAL_REMIS",
                           .label = "Kit",
                           .interview = "depistage_colorectal",
                           .patient_nom = "Martin"};
    EXPECT_EQ(result.to_json().dump(),
              R"({"category":"KIT_COLORECTAL_REMIS","label":"Kit","interview":"depistage_colorectal","score":null,)"
              R"("answers":{},"patient_ref":"","patient_nom":"Martin","patient_prenom":"","patient_naissance":""})");
    result.score = 0;
    result.block = NotificationBlock{.key = "DEPISTAGE_KIT_COLORECTAL", .days = 730};
    const Json info = result.to_json();
    EXPECT_EQ(info["score"], 0);
    EXPECT_EQ(info["block"].dump(), R"({"key":"DEPISTAGE_KIT_COLORECTAL","days":730})");

    EXPECT_EQ(reco_text({.level = "no_test", .title = "Ni TROD", .message = "pas d'antibiotique"}),
              R"({'level': 'no_test', 'title': 'Ni TROD', 'message': "pas d'antibiotique"})");

    const Json kept = sans_sections_vides(
        Json{{"champs", Json::object()}, {"girerd", Json::array({nullptr})}, {"textes", Json::object()},
             {"checklists", Json::array()}, {"ouverts", {{"score", "0"}}}});
    EXPECT_EQ(kept.dump(), R"({"girerd":[null],"ouverts":{"score":"0"}})");
}

TEST(InterviewSpecs, FoldersFieldsAndCompletion)
{
    sheet_support::TempProfile profile;
    EXPECT_EQ(_opioid_spec(std::nullopt, profile.inputs).out_dir, default_output_dir(profile.inputs));
    EXPECT_EQ(_opioid_spec(std::filesystem::path(), profile.inputs).out_dir, default_output_dir(profile.inputs));
    EXPECT_EQ(_opioid_spec(std::filesystem::path("/x/y"), profile.inputs).out_dir, "/x/y");
    EXPECT_EQ(_femme_enceinte_spec(std::nullopt, profile.inputs).out_dir, default_output_dir_fe(profile.inputs));

    const InterviewSpec opioides = _opioid_spec();
    EXPECT_EQ(opioides.title, "Entretien opioïdes");
    EXPECT_EQ(opioides.done_category, "OPIOID_INTERVIEW_DONE");
    ASSERT_TRUE(opioides.scored);
    EXPECT_EQ(opioides.scored->questions.size(), 5U);
    EXPECT_EQ(opioides.scored->alert_target, "alertes");
    EXPECT_FALSE(opioides.dynamic_banner);

    const InterviewSpec fe = _femme_enceinte_spec();
    EXPECT_EQ(fe.done_label, "Entretien femme enceinte réalisé");
    EXPECT_FALSE(fe.scored);
    ASSERT_TRUE(fe.dynamic_banner);
    EXPECT_EQ(fe.dynamic_banner->watch_field, "terme");
    EXPECT_EQ(fe.dynamic_banner->compute("24 SA")->level, "now");
    ASSERT_EQ(fe.checklists.size(), 5U);
    EXPECT_EQ(fe.checklists[4].lignes.size(), 2U);
    EXPECT_EQ(fe.info_blocks[2].lignes[1],
              "Liens (messagerie) : dossier « Grossesse en bonne santé » (ameli.fr) et guide des futurs parents.");
    EXPECT_EQ(fe.free_texts[1].label, "Points de vigilance / orientations");
}

} // namespace interview_rules_test
} // namespace velmora::entretien
