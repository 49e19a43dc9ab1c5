/*
 * Checks the third avk interview, whose single set of answers fills three forms: effects, daily
 * life and conclusions. The helpers build a catalogue for the requested form, pass it with the
 * answers to valeurs and read the fields back, with a marker text for those left unwritten. The
 * tests cover the declared questions, an untouched interview, a table of individual rules for free
 * texts and contact, and finally three PDFs written from one case. The conclusions form repeats
 * the syntheses and scores of the other two, so a change to their wording shows up in several
 * places.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ameli/ameli_etape_avk_e3.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_etape_avk_e3_test {

using fixtures::bouton;

const FormId EFF = "avk/04_effets";
const FormId VIE = "avk/05_vie_quotidienne";
const FormId CON = "avk/06_conclusion";
// Marker returned by at() for a field that was not written, used in expected tables to require its
// absence.
const std::string ABSENT = "<absent>";

// The whole list of effects gaps in question order, final full stop included. It applies only when
// none of the four points is known; partial cases spell out their own list.
const std::string EFF_GAPS = "signes de surdosage et conduite à tenir, signes de sous-dosage et conduite à tenir, "
                             "médicaments contre-indiqués à connaître, contre-indication des injections "
                             "intramusculaires.";
// Same for the six daily life points. Both texts are used twice, for the form itself and for its
// copy in the conclusions.
const std::string VIE_GAPS = "précautions contre le risque hémorragique, alimentation et aliments riches en vitamine "
                             "K, tisanes et compléments alimentaires, information des autres soignants, présentation "
                             "de la carte AVK, information du médecin avant une intervention.";
// Expected only when no other treatment or self-medication is reported; a yes to either question
// makes the step leave the field unwritten.
const std::string SANS_INTERACTION =
    "Aucun autre traitement ni automédication déclarés : pas d'interaction identifiée.";

// The boxes of the three forms: knowledge grids A, PA, NA, yes/no boxes OUI, NON.
std::vector<CatalogueField> catalogue(const FormId& fiche)
{
    // First list of each pair: grid boxes; second list: yes/no boxes. That makes 5 + 6 for the
    // effects form, 7 + 4 for daily life and 0 + 9 for the conclusions, totals that the size
    // checks rely on. Names must match to the character, including the double blank in "citer des
    // contres indiqués" and the curly apostrophes.
    const std::map<FormId, std::pair<std::vector<std::string>, std::vector<std::string>>> boxes{
        {EFF,
         {{"signe de surdosage", "signes de sous-dosage", "citer des  contres indiqués", "medocs contres indiqués",
           "injections intramusculaires"},
          {"ressenti signes", "autre traitement que AOD", "Medocs armoire a pharmacie",
           "Présence d\u2019un accompagnant", "Orientation du patient", "Prise de contact"}}},
        {VIE,
         {{"Citer", "Risque", "Règles", "Compléments", "Prévenir", "Carte", "Changement"},
          {"Suivi", "accompagnant", "orientation", "contact"}}},
        {CON,
         {{},
          {"Questions effets", "Questions vie", "Questions fin programme", "Présence d\u2019un accompagnant effet",
           "Présence d\u2019un accompagnant vie", "Orientation du patient effet", "Orientation du patient vie",
           "Prise de contact effet", "Prise de contact vie"}}},
    };
    std::vector<CatalogueField> out{fixtures::texte("Lesquels"), fixtures::texte("Date 2")};
    // The lookup with at() throws for a form outside the map, so a mistyped identifier fails at
    // once instead of giving an empty catalogue.
    for (const std::string& champ : boxes.at(fiche).first) {
        out.push_back(bouton(champ, "q", {"A", "PA", "NA"}, "partage"));
    }
    for (const std::string& champ : boxes.at(fiche).second) {
        out.push_back(bouton(champ, "q", {"OUI", "NON"}));
    }
    return out;
}

StepFormData data_with(const std::map<std::string, std::string>& valeurs)
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2025, 2, 14), QTime(10, 5));
    return data;
}

// Chooses the catalogue from the same identifier that is passed to valeurs, so the two cannot
// disagree.
FormValues values(const Answers& rep, const StepFormData& data, const FormId& fiche)
{
    return etape_avk_e3()->valeurs(rep, data, catalogue(fiche), fiche);
}

std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : ABSENT;
}

// "abcdefghi" repeated `words` times, one blank between.
std::string words(int count)
{
    // Gives 10 × count − 1 characters, since each word has nine letters and the first has no blank
    // before it. Thus words(100) is 999 characters long.
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += (i == 0 ? "" : " ") + std::string("abcdefghi");
    }
    return out;
}

TEST(EtapeAvkE3, StepAsksTwentyQuestionsInSixGroupsForThreeForms)
{
    const StepModuleTable modules = compiled_step_modules();
    const StepModuleFactory* factory = modules.trouver("ameli_etape_avk_e3");
    ASSERT_NE(factory, nullptr);
    const StepSpec step = (*factory)()->construire_etape();
    EXPECT_EQ(step.label, "Entretien 3 \u2014 Effets, vie quotidienne et conclusions");
    EXPECT_FALSE(step.girerd);
    ASSERT_EQ(step._ameli.size(), 3u);
    EXPECT_EQ(step._ameli[0].fiche, EFF);
    EXPECT_EQ(step._ameli[1].fiche, VIE);
    EXPECT_EQ(step._ameli[2].fiche, CON);

    // Titles with the number of questions in each group; 3 + 6 + 3 + 4 + 1 + 3 makes the twenty of
    // the test name.
    const std::vector<std::pair<std::string, std::size_t>> groups{
        {"Effets du traitement \u2014 signes d'alerte", 3}, {"Interactions et contre-indications", 6},
        {"Vie quotidienne et alimentation", 3},          {"Autres professionnels de santé", 4},
        {"Conclusions de la séquence", 1},               {"Suites à donner", 3}};
    // Both lists must have the expected length before the loop indexes them side by side.
    ASSERT_EQ(step.groups.size(), groups.size());
    ASSERT_EQ(step._ouinon.size(), groups.size());
    // Flattens the groups so that the order of questions is checked across the whole step and not
    // just inside a group.
    std::vector<QuestionKey> keys;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(step.groups[g].title, groups[g].first);
        EXPECT_EQ(step._ouinon[g].size(), groups[g].second) << groups[g].first;
        for (const StepItemRef& item : step._ouinon[g]) {
            keys.push_back(item->cle);
        }
    }
    const std::vector<QuestionKey> expected{
        "surdosage",        "deja_ressenti",   "sousdosage",   "autres_traitements", "liste_traitements",
        "armoire",          "liste_automedication", "contre_indiques", "injection_im", "precautions",
        "alimentation",     "complements",     "autres_soignants", "prevenir",    "carte",
        "changement",       "questions_patient", "accompagnant", "orientation",    "contact"};
    EXPECT_EQ(keys, expected);
    // Answers are stored by key, so two questions sharing one would overwrite each other; the set
    // drops duplicates and would come out smaller.
    EXPECT_EQ(std::set<QuestionKey>(keys.begin(), keys.end()).size(), keys.size());
    EXPECT_EQ(step.groups[5].labels[0], "Présence d'un accompagnant pour l'entretien suivant.");
}

TEST(EtapeAvkE3, HelpOpensOnTheAnswerThatCallsForIt)
{
    const StepSpec step = etape_avk_e3()->construire_etape();
    // Indexes the questions by key, which frees the checks below from their position in the
    // groups.
    std::map<QuestionKey, StepItemRef> by_key;
    for (const StepItems& group : step._ouinon) {
        for (const StepItemRef& item : group) {
            by_key[item->cle] = item;
        }
    }
    // The three loops split the twenty questions into four whose help is tied to a yes, ten
    // knowledge points whose help has no such condition, and six without help. The ten are the
    // four scored effects points plus the six scored daily life points.
    for (const char* key : {"deja_ressenti", "autres_traitements", "armoire", "questions_patient"}) {
        EXPECT_EQ(by_key.at(key)->aide_si, std::optional<std::string>("oui")) << key;
        EXPECT_EQ(by_key.at(key)->aide.size(), 3u) << key;
    }
    for (const char* key : {"surdosage", "sousdosage", "contre_indiques", "injection_im", "precautions",
                            "alimentation", "complements", "prevenir", "carte", "changement"}) {
        EXPECT_FALSE(by_key.at(key)->aide_si.has_value()) << key;
        EXPECT_EQ(by_key.at(key)->aide.size(), 3u) << key;
        EXPECT_TRUE(by_key.at(key)->connaissance.has_value()) << key;
    }
    for (const char* key : {"liste_traitements", "liste_automedication", "autres_soignants", "accompagnant",
                            "orientation", "contact"}) {
        EXPECT_TRUE(by_key.at(key)->aide.empty()) << key;
    }
    const StepItem& traitements = *by_key.at("liste_traitements");
    const StepItem& automedication = *by_key.at("liste_automedication");
    EXPECT_TRUE(traitements.ouvert && automedication.ouvert && by_key.at("autres_soignants")->ouvert);
    EXPECT_EQ(traitements.libelle, "Si oui, lesquels");
    EXPECT_EQ(automedication.libelle, "Si oui, lesquels");
    EXPECT_EQ(traitements.exemple, "amiodarone, levothyrox - vide si aucun");
    EXPECT_EQ(automedication.exemple, "ibuprofene, aspirine - vide si aucun");
    // The help sends the user to another input for the details, and the step does use that text:
    // the signs field is filled from "alertes" when bleeding was reported.
    EXPECT_EQ(by_key.at("deja_ressenti")->aide[1],
              "Le noter dans « Points de vigilance » en bas du panneau : le texte est reporté sur la fiche.");
}

TEST(EtapeAvkE3, UntouchedStepWritesLastStatesSynthesesAndFullGaps)
{
    const StepFormData data = data_with({});
    const FormValues effets = values({}, data, EFF);
    // Lists every field the effects form should contain: eleven boxes, the interaction sentence,
    // the synthesis and the score. Comparing the dumps of the whole objects also catches a field
    // written by mistake, which checks on single fields would miss.
    const FormValues expected_effets = {
        {"signe de surdosage", "NA"},
        {"ressenti signes", "NON"},
        {"signes de sous-dosage", "NA"},
        {"autre traitement que AOD", "NON"},
        {"Medocs armoire a pharmacie", "NON"},
        {"citer des  contres indiqués", "NA"},
        {"medocs contres indiqués", "NA"},
        {"injections intramusculaires", "NA"},
        {"Présence d\u2019un accompagnant", "NON"},
        {"Orientation du patient", "NON"},
        {"Prise de contact", "NON"},
        {"interactions medicamenteuses 2", SANS_INTERACTION},
        {"Synthèse de l\u2019entretien et duré 2", "Entretien effets du traitement du 14/02/2025."},
        {"Appréciation sur le niveau de connaissance du patient 2", "0/4 acquis. À renforcer : " + EFF_GAPS},
    };
    EXPECT_EQ(effets.dump(), expected_effets.dump());

    const FormValues vie = values({}, data, VIE);
    EXPECT_EQ(at(vie, "Appréciation"), "0/6 acquis. À renforcer : " + VIE_GAPS);
    EXPECT_EQ(at(vie, "synthèse"), "Entretien vie quotidienne et alimentation du 14/02/2025.");
    EXPECT_EQ(at(vie, "Suivi"), "NON");
    EXPECT_EQ(at(vie, "Risque"), "NA");
    // No contact was asked for, so the date of the exchange stays unwritten although the interview
    // itself has a date.
    EXPECT_EQ(at(vie, "Date"), ABSENT);
    // Eleven boxes plus the score and the synthesis; the optional texts add nothing when they are
    // not given.
    EXPECT_EQ(vie.size(), 11u + 2u);

    // The conclusions form works out both earlier syntheses and scores from the same answers, so
    // it can be requested alone without producing the other two first.
    const FormValues conclusion = values({}, data, CON);
    for (const char* date : {"Date effets 2", "Date vie 2", "Date fin 2", "Date effet 2", "Date vi 2"}) {
        EXPECT_EQ(at(conclusion, date), "14/02/2025") << date;
    }
    EXPECT_EQ(at(conclusion, "Synthèse entretien effet 2"), "Entretien effets du traitement du 14/02/2025.");
    EXPECT_EQ(at(conclusion, "Synthèse entretien vie 2"), "Entretien vie quotidienne et alimentation du 14/02/2025.");
    EXPECT_EQ(at(conclusion, "Appréciation connaissance effet 2"), "0/4 acquis. À renforcer : " + EFF_GAPS);
    EXPECT_EQ(at(conclusion, "Appréciation connaissance vie 2"), "0/6 acquis. À renforcer : " + VIE_GAPS);
    EXPECT_EQ(at(conclusion, "Questions fin programme"), "NON");
    EXPECT_EQ(at(conclusion, "Prise de contact vie"), "NON");
    // Five dates, two syntheses, two scores and nine boxes, eighteen fields in all.
    EXPECT_EQ(conclusion.size(), 5u + 2u + 2u + 9u);

    // Builds an explicit no for each question, with text for the open ones because a boolean there
    // raises an exception. The loop below then requires the same output as for no answers at all,
    // on all three forms.
    Answers all_no;
    for (const StepItems& group : etape_avk_e3()->construire_etape()._ouinon) {
        for (const StepItemRef& item : group) {
            all_no[item->cle] = item->ouvert ? Answer(std::string()) : Answer(false);
        }
    }
    for (const FormId& fiche : {EFF, VIE, CON}) {
        EXPECT_EQ(values(all_no, data, fiche).dump(), values({}, data, fiche).dump()) << fiche;
    }
}

TEST(EtapeAvkE3, FormsFollowAnswersAndFreeTexts)
{
    struct Case {
        const char* name;
        FormId fiche;
        Answers rep;
        std::map<std::string, std::string> valeurs;
        std::map<std::string, std::string> expected;
        // Has a default so that only the row about the billing code needs to give one.
        std::optional<std::string> code{};
    };
    const std::string long_text = words(100);
    // One answer can tick several boxes: "contre_indiques" fills two of the five effects grids,
    // which is why the score is out of four. Bleeding details need both the yes and the noted
    // text. Patient questions reach the conclusions form only with a yes, while the daily life
    // form writes the remark without one. Contact writes the date even when no advice is given,
    // but advice without contact writes nothing. The treatment list is kept even if its yes/no
    // question stays at no.
    const std::vector<Case> cases{
        {"worked synthesis and two gaps", EFF, {{"surdosage", true}, {"contre_indiques", true}},
         {{"molecule", "warfarine (Coumadine)"}},
         {{"Synthèse de l\u2019entretien et duré 2",
           "Entretien effets du traitement du 14/02/2025 - AVK : warfarine (Coumadine) - acte ASI."},
          {"Appréciation sur le niveau de connaissance du patient 2",
           "2/4 acquis. À renforcer : signes de sous-dosage et conduite à tenir, contre-indication des injections "
           "intramusculaires."},
          {"signe de surdosage", "A"}, {"citer des  contres indiqués", "A"}, {"medocs contres indiqués", "A"},
          {"injections intramusculaires", "NA"}},
         "ASI"},
        {"four effects points known", CON,
         {{"surdosage", true}, {"sousdosage", true}, {"contre_indiques", true}, {"injection_im", true}}, {},
         {{"Appréciation connaissance effet 2", "4/4 acquis. Points de la fiche tous maîtrisés."}}},
        {"four effects points known, effects form", EFF,
         {{"surdosage", true}, {"sousdosage", true}, {"contre_indiques", true}, {"injection_im", true}}, {},
         {{"Appréciation sur le niveau de connaissance du patient 2", "4/4 acquis. Points de la fiche tous maîtrisés."}}},
        {"bleeding felt, nothing noted", EFF, {{"deja_ressenti", true}}, {{"conclusions", "RAS"}},
         {{"SI oui, lesquels signes 2", ABSENT}, {"ressenti signes", "OUI"}, {"Remarques/Questions patien 2", "RAS"}}},
        {"vigilance noted, no bleeding felt", EFF, {}, {{"alertes", "gencives"}},
         {{"SI oui, lesquels signes 2", ABSENT}}},
        {"bleeding felt and noted", EFF, {{"deja_ressenti", true}}, {{"alertes", "gencives en janvier"}},
         {{"SI oui, lesquels signes 2", "gencives en janvier"}}},
        {"other treatment, no list", EFF, {{"autres_traitements", true}}, {},
         {{"interactions medicamenteuses 2", ABSENT}, {"SI oui, lesquels trairtements 2", ABSENT},
          {"autre traitement que AOD", "OUI"}}},
        {"cabinet medicines and lists", EFF,
         {{"armoire", true},
          {"liste_traitements", std::string("  amiodarone ")},
          {"liste_automedication", std::string("ibuprofène")}},
         {},
         {{"interactions medicamenteuses 2", ABSENT}, {"SI oui, lesquels trairtements 2", "amiodarone"},
          {"SI oui, lesquels pharmacie 2", "ibuprofène"}, {"autre traitement que AOD", "NON"}}},
        {"blank carers list", VIE, {{"autres_soignants", std::string(" \t ")}}, {},
         {{"Lesquels", ABSENT}, {"Suivi", "NON"}}},
        {"carers listed", VIE, {{"autres_soignants", std::string(" dentiste, kiné ")}}, {},
         {{"Lesquels", "dentiste, kiné"}, {"Suivi", "OUI"}}},
        {"advice without contact", EFF, {}, {{"actions", "Appeler le médecin"}},
         {{"Date 2", ABSENT}, {"Sujet de l'echange 2", ABSENT}}},
        {"advice without contact, daily life", VIE, {}, {{"actions", "Appeler le médecin"}},
         {{"Date", ABSENT}, {"echange", ABSENT}}},
        {"contact without advice", EFF, {{"contact", true}}, {},
         {{"Date 2", "14/02/2025"}, {"Sujet de l'echange 2", ABSENT}, {"Prise de contact", "OUI"}}},
        {"contact with advice, daily life", VIE, {{"contact", true}}, {{"actions", "Relais avant extraction"}},
         {{"Date", "14/02/2025"}, {"echange", "Relais avant extraction"}, {"contact", "OUI"}}},
        {"questions without text", CON, {{"questions_patient", true}}, {},
         {{"Tx effets 2", ABSENT}, {"Tx vie 2", ABSENT}, {"Tx fin 2", ABSENT}, {"Questions effets", "OUI"},
          {"Questions vie", "OUI"}, {"Questions fin programme", "OUI"}}},
        {"text without questions", CON, {}, {{"conclusions", "Et le pamplemousse ?"}},
         {{"Tx effets 2", ABSENT}, {"Tx fin 2", ABSENT}}},
        {"text without questions, daily life", VIE, {}, {{"conclusions", "Et le pamplemousse ?"}},
         {{"Remarques", "Et le pamplemousse ?"}}},
        {"follow-ups on the conclusions lines", CON, {{"accompagnant", true}, {"orientation", true}}, {},
         {{"Présence d\u2019un accompagnant effet", "OUI"}, {"Présence d\u2019un accompagnant vie", "OUI"},
          {"Orientation du patient vie", "OUI"}, {"Prise de contact effet", "NON"}}},
        {"long remarks", EFF, {}, {{"conclusions", long_text}},
         {{"Remarques/Questions patien 2", words(90) + "..."}}},
        {"long remarks on the three lines", CON, {{"questions_patient", true}}, {{"conclusions", long_text}},
         {{"Tx effets 2", words(23) + "..."}, {"Tx vie 2", words(23) + "..."}, {"Tx fin 2", words(23) + "..."}}},
        {"plain typography", VIE, {}, {{"conclusions", "l\u2019INR \u2014 stable\u2026"}},
         {{"Remarques", "l'INR - stable..."}}},
    };
    for (const Case& c : cases) {
        StepFormData data = data_with(c.valeurs);
        // Set after data_with because that helper takes free texts only; for most rows it stays
        // empty and the synthesis then ends without an "acte" part.
        data.billing_code = c.code;
        const FormValues v = values(c.rep, data, c.fiche);
        for (const auto& [field, expected] : c.expected) {
            // The long remark rows show that the room depends on the field: from the same 999
            // characters, the effects form keeps 90 words, 899 characters plus three dots, and
            // each conclusions line keeps 23 words, 229 plus three. The typography row expects the
            // curly apostrophe, long dash and ellipsis character to become plain ones.
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
    }
}

TEST(EtapeAvkE3, OtherFormsAndWrongAnswerTypes)
{
    // The effects catalogue is passed on purpose: the form identifier alone decides, so a form of
    // another interview gets nothing even with known boxes and a valid answer.
    EXPECT_TRUE(etape_avk_e3()->valeurs({{"surdosage", true}}, data_with({}), catalogue(EFF), "avk/03_observance").empty());
    EXPECT_THROW(values({{"liste_traitements", true}}, data_with({}), EFF), std::exception);
    // A box the catalogue lists unfavourable first still takes the first state for yes.
    const std::vector<CatalogueField> reversed{bouton("Carte", "q", {"NA", "PA", "A"}, "partage")};
    EXPECT_EQ(at(etape_avk_e3()->valeurs({{"carte", true}}, data_with({}), reversed, VIE), "Carte"), "NA");
}

TEST(EtapeAvkE3, WorkedCaseIsWrittenIntoTheStandIns)
{
    fixtures::ProducedStep produced;
    // The three free texts have separate destinations: "alertes" fills the signs field,
    // "conclusions" the patient questions and "actions" the subject of the exchange. Distinct
    // wording makes a mix-up visible.
    StepFormData data = data_with({{"nom", "EXEMPLE"},
                                   {"prenom", "Test"},
                                   {"molecule", "warfarine (Coumadine)"},
                                   {"alertes", "Saignement de nez le 02/02"},
                                   {"conclusions", "Et les brocolis ?"},
                                   {"actions", "Avis sur un relais avant extraction"}});
    data.billing_code = "ASI";
    // Typed answers go in this map, while the list passed to produce_step holds only the questions
    // answered yes.
    data._ouverts = std::map<QuestionKey, std::string>{{"liste_traitements", "amiodarone"},
                                                       {"autres_soignants", "dentiste"}};
    // Two effects points and two daily life points are listed, so the scores should read 2/4 and
    // 2/6. The other four yes answers carry no point and act on boxes and texts only.
    fixtures::produce_step(produced, "avk", 3, data,
                           {"surdosage", "deja_ressenti", "autres_traitements", "contre_indiques", "precautions",
                            "carte", "questions_patient", "contact"});
    // Stops here if a form is missing, since the paths are then read by index in the order
    // effects, daily life, conclusions.
    ASSERT_EQ(produced.paths.size(), 3u);

    const auto effets = fixtures::field_values(produced.paths[0]);
    // The interaction sentence must be missing because another treatment was reported, although
    // the medicine cabinet question was left at no.
    const std::map<std::string, std::string> expected_effets{
        {"Nom", "EXEMPLE"},
        {"signe de surdosage", "A"},
        {"signes de sous-dosage", "NA"},
        {"ressenti signes", "OUI"},
        {"autre traitement que AOD", "OUI"},
        {"citer des  contres indiqués", "A"},
        {"medocs contres indiqués", "A"},
        {"Présence d\u2019un accompagnant", "NON"},
        {"Prise de contact", "OUI"},
        {"SI oui, lesquels signes 2", "Saignement de nez le 02/02"},
        {"SI oui, lesquels trairtements 2", "amiodarone"},
        {"interactions medicamenteuses 2", ABSENT},
        {"Synthèse de l\u2019entretien et duré 2",
         "Entretien effets du traitement du 14/02/2025 - AVK : warfarine (Coumadine) - acte ASI."},
        {"Date 2", "14/02/2025"},
        {"Sujet de l'echange 2", "Avis sur un relais avant extraction"},
    };
    for (const auto& [field, expected] : expected_effets) {
        EXPECT_EQ(effets.contains(field) ? effets.at(field) : ABSENT, expected) << field;
    }

    const auto vie = fixtures::field_values(produced.paths[1]);
    // "Citer" and "Risque" both follow the single answer "precautions", so seven grid boxes still
    // score out of six. Reading with at() makes a missing field throw, which also fails the test.
    EXPECT_EQ(vie.at("Citer"), "A");
    EXPECT_EQ(vie.at("Risque"), "A");
    EXPECT_EQ(vie.at("Règles"), "NA");
    // No question with this name was answered yes; the box is ticked because the list of other
    // carers contains text.
    EXPECT_EQ(vie.at("Suivi"), "OUI");
    EXPECT_EQ(vie.at("Lesquels"), "dentiste");
    EXPECT_EQ(vie.at("Date"), "14/02/2025");
    EXPECT_EQ(vie.at("Appréciation"),
              "2/6 acquis. À renforcer : alimentation et aliments riches en vitamine K, tisanes et compléments "
              "alimentaires, information des autres soignants, information du médecin avant une intervention.");

    const auto conclusion = fixtures::field_values(produced.paths[2]);
    // The remark reaches this line because "questions_patient" is among the yes answers; the text
    // alone would leave it unwritten.
    EXPECT_EQ(conclusion.at("Tx fin 2"), "Et les brocolis ?");
    EXPECT_EQ(conclusion.at("Questions vie"), "OUI");
    EXPECT_EQ(conclusion.at("Prise de contact vie"), "OUI");
    EXPECT_EQ(conclusion.at("Orientation du patient effet"), "NON");
    EXPECT_EQ(conclusion.at("Date vi 2"), "14/02/2025");
    // The score is recomputed from the effects answers and names the same two gaps that the direct
    // call in the table test gives for the effects form.
    EXPECT_EQ(conclusion.at("Appréciation connaissance effet 2"),
              "2/4 acquis. À renforcer : signes de sous-dosage et conduite à tenir, contre-indication des injections "
              "intramusculaires.");
    EXPECT_FALSE(testing::render_pdf(produced.paths[0], produced.dir.path().toStdString()).empty());
}

} // namespace ameli_etape_avk_e3_test
} // namespace velmora::ameli
