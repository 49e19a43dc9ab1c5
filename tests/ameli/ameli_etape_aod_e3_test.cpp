/*
 * Checks the module that fills the three PDF forms of the third AOD interview, from the questions
 * it asks down to the written files. The table tests go through values, which hands answers, typed
 * data and a hand-built catalogue for one form to the module's valeurs, and then read single
 * fields back through at. catalogue and data_with build new objects on every call, so no test
 * depends on another. The last test goes through fixtures::produce_step instead and reads the
 * fields from the PDFs it produced.
 */
#include <gtest/gtest.h>

#include "ameli/ameli_etape_aod_e3.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_etape_aod_e3_test {

using fixtures::bouton;
using fixtures::texte;

const FormId EFFETS = "aod/04_effets";
const FormId VIE = "aod/05_vie_quotidienne";
const FormId CONCL = "aod/06_conclusion";

// The suffix tells apart the two copies of these follow-ups on the conclusion form. The apostrophe
// in the first name is the typographic U+2019, so expectations read through at must use that
// character and not a plain quote.
std::vector<CatalogueField> suites(const std::string& suffix = "")
{
    return {bouton("Présence d\u2019un accompagnant" + suffix, "q", {"0", "1"}),
            bouton("Orientation du patient" + suffix, "q", {"0", "1"}),
            bouton("Prise de contact" + suffix, "q", {"0", "1"})};
}

std::vector<CatalogueField> catalogue(const FormId& fiche)
{
    std::vector<CatalogueField> out;
    if (fiche == EFFETS) {
        // The export values come in different orders: "citer des  contres indiqués" lists 2, 1, 0
        // while "signe de surdosage" lists 0, 1, 2. Both must give 0 for a yes, so code that took
        // the first listed value would fail. The double space belongs to the field name.
        out = {bouton("signe de surdosage", "q", {"0", "1", "2"}), bouton("ressenti des signes", "q", {"1", "0"}),
               bouton("signes de sous-dosage", "q", {"0", "1", "2"}),
               bouton("autre traitement que AOD", "q", {"0", "1"}),
               bouton("MEDOCS contres indiqués", "q", {"0", "1", "2"}),
               bouton("citer des  contres indiqués", "q", {"2", "1", "0"}),
               bouton("Medocs armoire a pharmacie", "q", {"0", "1"}),
               bouton("injections intramusculaires", "q", {"0", "1", "2"}),
               texte("SI oui, lesquels signes"), texte("SI oui, lesquels trairtements"),
               texte("SI oui, lesquels pharmacie"), texte("interactions medicamenteuses"),
               texte("Remarques/Questions patien"), texte("Synthese de l'entretien et  duré"),
               texte("Appréciation sur le niveau de connaissance du patient"), texte("Sujet de l'echange"),
               texte("Date"), texte("Interactions medicamenteuses bis")};
    } else if (fiche == VIE) {
        for (const char* n : {"Le patient connait il son poids", "Alerte-t-il bien son médecin", "Précautions à prendre",
                              "En citer 3", "Compléments alimentaires", "Prévenir qu'il consulte",
                              "Présente-t-il sa carte AOD"}) {
            out.push_back(bouton(n, "q", {"0", "1", "2"}));
        }
        for (const char* n : {"Remarques/Questions patient", "Synthèse de l'entretien et durée",
                              "Appréciation sur le niveau de connaissance du patient", "Sujet de l'echange"}) {
            out.push_back(texte(n));
        }
    } else {
        for (const char* n : {"Questions effets", "Questions vie", "Questions fin programme"}) {
            out.push_back(bouton(n, "q", {"0", "1"}));
        }
        for (const CatalogueField& f : suites(" effet")) {
            out.push_back(f);
        }
        for (const CatalogueField& f : suites(" vie")) {
            out.push_back(f);
        }
        for (const char* n : {"Tx effets", "Date effets", "Tx vie", "Date vie", "Tx fin", "Date fin",
                              "Synthèse entretien effet", "Date effet", "Appréciation connaissance effet",
                              "Synthèse entretien vie", "Date vi", "Appréciation connaissance vie"}) {
            out.push_back(texte(n));
        }
        // Returns before the shared tail because this form already holds the follow-ups in two
        // suffixed sets and has no plain ones.
        return out;
    }
    for (const CatalogueField& f : suites()) {
        out.push_back(f);
    }
    return out;
}

// The fixed date appears as 05/03/2026 in the expected texts. The billing code is not set here, so
// a test that wants an act in the synthesis has to add it.
StepFormData data_with(const std::map<std::string, std::string>& valeurs)
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
    return data;
}

FormValues values(const Answers& rep, const StepFormData& data, const FormId& fiche)
{
    return etape_aod_e3()->valeurs(rep, data, catalogue(fiche), fiche);
}

// Turns a missing field into a marker string, so an expectation table can require absence with the
// same comparison it uses for a value.
std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : std::string("<absent>");
}

TEST(EtapeAodE3, StepHasTwentyQuestionsOnThreeForms)
{
    const StepSpec step = etape_aod_e3()->construire_etape();
    EXPECT_EQ(step.label, "Entretien 3 — Effets, vie quotidienne et conclusions");
    EXPECT_FALSE(step.girerd);
    // An ASSERT and not an EXPECT, because the lines below index groups 0 to 2 and would read past
    // the end if one were missing. The sizes 9, 7 and 4 add up to the twenty questions.
    ASSERT_EQ(step._ouinon.size(), 3u);
    EXPECT_EQ(step._ouinon[0].size(), 9u);
    EXPECT_EQ(step._ouinon[1].size(), 7u);
    EXPECT_EQ(step._ouinon[2].size(), 4u);
    EXPECT_TRUE(step._ouinon[0][1]->ouvert);
    EXPECT_EQ(step._ouinon[0][1]->exemple, "gencives qui saignent depuis 15 jours");
    EXPECT_EQ(step._ouinon[0][7]->aide_si, "oui");
    EXPECT_TRUE(step._ouinon[0][7]->fiche.empty());
    ASSERT_EQ(step._ameli.size(), 3u);
    EXPECT_EQ(step._ameli[2].fiche, CONCL);
    EXPECT_NE(compiled_step_modules().trouver("ameli_etape_aod_e3"), nullptr);
}

// Two names match when cle_nom_lisible reduces them to the same key. The key ignores letter case,
// accents, the kind of apostrophe, outer blanks and runs of whitespace, but keeps a final letter
// and the difference between a slash and a hyphen. Dropping the final letter would merge Date vi
// with Date vie, which are separate fields on the conclusion form.
TEST(EtapeAodE3, ReadableNamesMatchTheFormsSpellings)
{
    const struct {
        const char* lisible;
        const char* officiel;
        bool same;
    } cases[] = {
        {"Présence d'un accompagnant", "Présence d\u2019un accompagnant", true},
        {"citer des contres indiqués", "citer des  contres indiqués", true},
        {"medocs contres indiqués", "MEDOCS CONTRES INDIQUES", true},
        {"Synthèse de l'entretien et duré", " Synthese de l'entretien\tet duré ", true},
        {"Date vi", "Date vie", false},
        {"Remarques/Questions patien", "Remarques-Questions patien", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cle_nom_lisible(c.lisible) == cle_nom_lisible(c.officiel), c.same) << c.officiel;
    }
    EXPECT_EQ(cle_nom_lisible(""), "");
}

TEST(EtapeAodE3, BoxesSortTheirExportValuesAndFollowUpsReachFourFields)
{
    // A yes gives the lowest export value and a no the highest: connait_ci picks 2 out of 0, 1 and
    // 2. Open questions carry text instead of a bool. Blank text counts as a no, giving 1 in the
    // box and nothing in the detail zone, while amiodarone gives 0 and is copied beside it.
    Answers rep{{"surdosage", true}, {"cite_ci", true}, {"connait_ci", false}, {"signes_ressentis", std::string("  ")},
                {"autres_traitements", std::string("amiodarone")}, {"orientation", true}, {"questions", true}};
    const FormValues effets = values(rep, data_with({}), EFFETS);
    EXPECT_EQ(at(effets, "signe de surdosage"), "0");
    EXPECT_EQ(at(effets, "citer des  contres indiqués"), "0");
    EXPECT_EQ(at(effets, "MEDOCS contres indiqués"), "2");
    EXPECT_EQ(at(effets, "ressenti des signes"), "1");
    EXPECT_EQ(at(effets, "SI oui, lesquels signes"), "<absent>");
    EXPECT_EQ(at(effets, "autre traitement que AOD"), "0");
    EXPECT_EQ(at(effets, "SI oui, lesquels trairtements"), "amiodarone");
    EXPECT_EQ(at(effets, "Orientation du patient"), "0");
    EXPECT_EQ(at(effets, "Présence d\u2019un accompagnant"), "1");
    EXPECT_EQ(at(effets, "Date"), "<absent>");
    EXPECT_EQ(at(effets, "Interactions medicamenteuses bis"), "<absent>");
    // One orientation answer has to reach four fields: the plain one on forms 04 and 05 and both
    // suffixed ones on form 06.
    EXPECT_EQ(at(values(rep, data_with({}), VIE), "Orientation du patient"), "0");
    const FormValues concl = values(rep, data_with({}), CONCL);
    EXPECT_EQ(at(concl, "Orientation du patient effet"), "0");
    EXPECT_EQ(at(concl, "Orientation du patient vie"), "0");
    EXPECT_EQ(at(concl, "Questions fin programme"), "0");
    // The toggle reports questions but no text was typed, so the box is 0 and the text zone is
    // left out, not filled with a default sentence.
    EXPECT_EQ(at(concl, "Tx effets"), "<absent>");
    EXPECT_FALSE(concl.contains("signe de surdosage"));
}

struct Case {
    const char* name;
    FormId fiche;
    Answers rep;
    std::map<std::string, std::string> valeurs;
    std::map<std::string, std::string> expected;
};

TEST(EtapeAodE3, TextZonesFollowTheAnswersAndTheTypedZones)
{
    // Thirty times nine characters make 270, ending in a space. The Tx zone must keep 26 whole
    // words without their last space, 9 * 26 - 1 = 233 characters, plus three dots; the remarks on
    // form 04 lose only the final space.
    std::string long_text;
    for (int i = 0; i < 30; ++i) {
        long_text += "question ";
    }
    // The scores leave some answers out: form 04 reaches 5/5 although it asks nine questions, and
    // contact adds nothing to the 5/7 of form 05. An alert goes before the conclusions as subject,
    // so millepertuis wins over RAS, while an empty alert lets RAS through. With the questions
    // toggle unanswered, typed conclusions leave the Tx zones unwritten, but blank ones, even with
    // a zero-width space inside, give the sentence saying there were no questions.
    const std::vector<Case> cases {
        {"all of form 04 known",
         EFFETS,
         {{"surdosage", true}, {"sousdosage", true}, {"connait_ci", true}, {"cite_ci", true}, {"injection_im", true}},
         {},
         {{"Appréciation sur le niveau de connaissance du patient",
           "5/5 acquis. Tous les points de la fiche sont "
           "maîtrisés."},
          {"interactions medicamenteuses", "Aucune interaction médicamenteuse repérée lors de cet entretien."},
          {"Synthese de l'entretien et  duré", "Entretien effets du traitement et interactions du 05/03/2026."},
          {"Sujet de l'echange", "<absent>"}}},
        {"weight and card unknown",
         VIE,
         {{"perte_poids", true},
          {"precautions", true},
          {"citer3", true},
          {"complements", true},
          {"prevenir", true},
          {"contact", true}},
         {{"conclusions", "Demande un rendez-vous"}, {"molecule", "apixaban"}, {"actions", "Pesée proposée"}},
         {{"Appréciation sur le niveau de connaissance du patient",
           "5/7 acquis. A renforcer : surveillance du poids ; présentation de la carte AOD."},
          {"Sujet de l'echange", "Demande un rendez-vous"},
          {"Remarques/Questions patient", "Demande un rendez-vous"},
          {"Synthèse de l'entretien et durée",
           "Entretien vie quotidienne et alimentation du 05/03/2026 - AOD : "
           "apixaban. Conseils délivrés : Pesée proposée"}}},
        {"interaction found without alert text",
         EFFETS,
         {{"interaction_reperee", true}, {"contact", true}},
         {{"alertes", ""}, {"conclusions", "RAS"}},
         {{"interactions medicamenteuses", "Interaction repérée avec l'AOD."}, {"Sujet de l'echange", "RAS"}}},
        {"interaction and alert",
         EFFETS,
         {{"interaction_reperee", true}, {"contact", true}},
         {{"alertes", " millepertuis "}, {"conclusions", "RAS"}},
         {{"interactions medicamenteuses", "Interaction repérée avec l'AOD. millepertuis"},
          {"Sujet de l'echange", "millepertuis"}}},
        {"questions typed under the untouched toggle",
         CONCL,
         {},
         {{"conclusions", "Et le pamplemousse ?"}},
         {{"Tx effets", "<absent>"}, {"Tx vie", "<absent>"}, {"Tx fin", "<absent>"}}},
        {"no questions",
         CONCL,
         {},
         {{"conclusions", " \u200b "}},
         {{"Tx effets", "Aucune question ni remarque du patient."},
          {"Tx fin", "Aucune question ni remarque du patient."},
          {"Questions effets", "1"},
          {"Date effets", "05/03/2026"},
          {"Date vie", "05/03/2026"},
          {"Date fin", "05/03/2026"},
          {"Date effet", "05/03/2026"},
          {"Date vi", "05/03/2026"},
          {"Appréciation connaissance vie",
           "0/7 acquis. A renforcer : surveillance du poids ; alerte du médecin en cas "
           "de perte de poids ; précautions contre les saignements ; citer 3 "
           "précautions concrètes ; compléments alimentaires et plantes ; signaler "
           "l'AOD à tout soignant ; présentation de la carte AOD."}}},
        {"long questions",
         CONCL,
         {{"questions", true}},
         {{"conclusions", long_text}},
         {{"Tx vie", long_text.substr(0, 9 * 26 - 1) + "..."}}},
        {"long remarks stay whole on form 04",
         EFFETS,
         {},
         {{"conclusions", long_text}},
         {{"Remarques/Questions patien", long_text.substr(0, long_text.size() - 1)}}},
        {"act code and typography",
         EFFETS,
         {},
         {{"molecule", "rivaroxaban \u2014 20 mg"}},
         [] {
             // The em dash typed in the molecule must come out as a plain hyphen, with the act
             // placed after it.
             return std::map<std::string, std::string>{
                 {"Synthese de l'entretien et  duré",
                  "Entretien effets du traitement et interactions du 05/03/2026 - AOD : rivaroxaban - 20 mg - acte "
                  "ASS."}};
         }()},
    };
    for (const Case& c : cases) {
        StepFormData data = data_with(c.valeurs);
        // Case has no member for the act code, so this row is recognised by its name; renaming the
        // row alone would drop the act and fail its expectation. The std::string makes this a
        // comparison of characters, not of pointers.
        if (std::string(c.name) == "act code and typography") {
            data.billing_code = "ASS";
        }
        const FormValues v = values(c.rep, data, c.fiche);
        for (const auto& [field, expected] : c.expected) {
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
    }
}

TEST(EtapeAodE3, WorkedCaseIsWrittenIntoTheStandIns)
{
    fixtures::ProducedStep produced;
    StepFormData data = data_with({{"nom", "EXEMPLE"}, {"prenom", "Test"}, {"conclusions", "Et le pamplemousse ?"}});
    // Text for an open question goes into _ouverts under its key, not into the list of yes keys
    // below. On its own it must set the armoire box to 0 and fill the text beside it.
    data._ouverts = std::map<QuestionKey, std::string>{{"automedication", "ibuprofène"}};
    fixtures::produce_step(produced, "aod", 3, data, {"surdosage", "cite_ci", "orientation", "questions", "carte"});
    ASSERT_EQ(produced.paths.size(), 3u);
    const auto effets = fixtures::field_values(produced.paths[0]);
    EXPECT_EQ(effets.at("citer des  contres indiqués"), "0");
    EXPECT_EQ(effets.at("ressenti des signes"), "1");
    EXPECT_EQ(effets.at("Medocs armoire a pharmacie"), "0");
    EXPECT_EQ(effets.at("SI oui, lesquels pharmacie"), "ibuprofène");
    EXPECT_EQ(effets.at("Présence d\u2019un accompagnant"), "1");
    const auto concl = fixtures::field_values(produced.paths[2]);
    EXPECT_EQ(concl.at("Orientation du patient vie"), "0");
    // The conclusions are written here because questions is among the yes keys, unlike in the
    // table row with the untouched toggle.
    EXPECT_EQ(concl.at("Tx fin"), "Et le pamplemousse ?");
    EXPECT_EQ(concl.at("Date vi"), "05/03/2026");
    EXPECT_FALSE(testing::render_pdf(produced.paths[2], produced.dir.path().toStdString()).empty());
}

} // namespace ameli_etape_aod_e3_test
} // namespace velmora::ameli
