/*
 * Checks the first asthma interview: the questions it asks, the values it computes for the
 * evaluation form, the gaps it reports for later interviews and the PDF it finally writes. values
 * feeds answers, typed data and a small catalogue to the module, and at reads single fields back.
 * Several tests start from all(true) and flip a few answers, so a change in the result can be
 * traced to those keys. The last test runs the whole production through fixtures::produce_step and
 * reads the first PDF back.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QString>

#include "ameli/ameli_etape_asthme_e1.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/log_capture.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_etape_asthme_e1_test {

using fixtures::bouton;

const FormId F = "asthme/01_evaluation";
const std::vector<std::string> GRADED{"Prescription", "nommer", "crise", "fond", "posologie crise", "régulier"};
const std::vector<std::string> YES_NO{"Orientation", "Prise", "Présence"};
const std::vector<std::string> COUNTS{"Nombre principes", "Nombre technique", "Nombre effets", "Nombre observance",
                                      "Nombre facteurs"};
// The order is that of the questions in the step, group after group, because the first test
// compares the flattened step with this list. all and the worked case take their keys from here
// too, so a new question has to be added at its own place.
const std::vector<QuestionKey> KEYS{"pourquoi",  "nom_fond",  "nom_crise", "poso_fond", "poso_crise",
                                    "regulier",  "technique", "effets",    "facteurs",  "plan_action",
                                    "peak_flow", "gene",      "difficulte", "orienter", "contacter"};

// Every entry lists its states, an empty list for a text zone.
std::vector<CatalogueField> catalogue()
{
    // A graded box is written only if it has an entry here. Text and count fields need none: the
    // tests read Nombre principes, Remarques and Pharmacien, which are not listed.
    std::vector<CatalogueField> out;
    for (const std::string& champ : GRADED) {
        out.push_back(bouton(champ, "q", {"A", "PA", "NA"}, "partage"));
    }
    for (const std::string& champ : YES_NO) {
        out.push_back(bouton(champ, "q", {"Oui", "Non"}));
    }
    // Text zones are made with bouton and an empty state list because valeurs throws on an entry
    // made by fixtures::texte, as the test on catalogue faults shows.
    for (const char* champ : {"appréciation", "Bilan", "Date"}) {
        out.push_back(bouton(champ, champ, {}, "texte"));
    }
    return out;
}

Answers all(bool value)
{
    Answers rep;
    for (const QuestionKey& key : KEYS) {
        rep[key] = value;
    }
    return rep;
}

StepFormData data_with(const std::map<std::string, std::string>& valeurs, std::optional<std::string> act = {})
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2025, 3, 14), QTime(10, 0));
    data.billing_code = std::move(act);
    return data;
}

FormValues values(const Answers& rep, const StepFormData& data = data_with({}))
{
    return etape_asthme_e1()->valeurs(rep, data, catalogue(), F);
}

std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : std::string("<absent>");
}

// Counts code points, not bytes. In UTF-8 an é takes two bytes and the ellipsis three, so size()
// would overstate the length that the limits are expressed in.
qsizetype characters(const std::string& text)
{
    return static_cast<qsizetype>(QString::fromStdString(text).toStdU32String().size());
}

TEST(EtapeAsthmeE1, StepAsksFifteenTogglesForTheEvaluationAndReservesTheEducationBlock)
{
    const StepModuleTable modules = compiled_step_modules();
    const StepModuleFactory* factory = modules.trouver("ameli_etape_asthme_e1");
    ASSERT_NE(factory, nullptr);
    const auto module = (*factory)();
    const StepSpec step = module->construire_etape();
    EXPECT_EQ(step.label, "Entretien 1 — Évaluation");
    EXPECT_FALSE(step.girerd);
    ASSERT_EQ(step.groups.size(), 4u);
    std::vector<QuestionKey> keys;
    for (const StepItems& group : step._ouinon) {
        for (const StepItemRef& item : group) {
            keys.push_back(item->cle);
            EXPECT_FALSE(item->ouvert) << item->cle;
            EXPECT_EQ(item->aide_si, item->cle == "gene" || item->cle == "difficulte"
                                         ? std::optional<std::string>("oui")
                                         : std::nullopt)
                << item->cle;
        }
    }
    EXPECT_EQ(keys, KEYS);
    EXPECT_EQ(step.groups[3].title, "Suites à donner");
    EXPECT_TRUE(step._ouinon[3][0]->aide.empty());
    EXPECT_EQ(step._ouinon[1][1]->aide[0],
              "Corticoïde inhalé : voix rauque, irritation de la gorge, mycose buccale — le rinçage de bouche les "
              "évite dans la plupart des cas.");
    ASSERT_EQ(step._ameli.size(), 1u);
    EXPECT_EQ(step._ameli[0].fiche, F);
    // The module declares these two names as ones it does not fill, and the next test checks that
    // valeurs gives neither of them a value.
    EXPECT_EQ(module->champs_reserves(), (std::set<std::string>{"Durée", "Date"}));
}

TEST(EtapeAsthmeE1, AnswersSetTheBoxesTheProgrammeAndTheSentences)
{
    struct Case {
        const char* name;
        Answers rep;
        std::map<std::string, std::string> expected;
        // An empty string here or in count skips the uniform check, for rows where the boxes or
        // counts differ from one another.
        std::string box;   // the state of every graded box
        std::string count; // every count
    };
    Answers regulier_no = all(true);
    regulier_no["regulier"] = false;
    // Nine of the fifteen keys make up the score. These four are outside it, so setting them to
    // false still gives 9/9; they show in the descriptive sentences and, for difficulte, in the
    // Présence box. The remaining two, orienter and contacter, drive the follow-ups.
    Answers context_no = all(true);
    for (const char* key : {"plan_action", "peak_flow", "gene", "difficulte"}) {
        context_no[key] = false;
    }
    // A missing answer counts as a no: empty answers give 0/9, NA in each graded box and 1 in each
    // count. A single no on regulier gives 8/9, sets Nombre observance to 1 while Nombre principes
    // stays 0, and makes observance the one theme named in Bilan.
    const std::vector<Case> cases{
        {"every answer yes",
         all(true),
         {{"appréciation", "9/9 acquis. Patient autonome sur l'ensemble des items évalués."},
          {"Bilan", "Aucune lacune identifiée : programme allégé, suivi de l'observance. Patient orienté vers son "
                    "prescripteur. Prise de contact avec le prescripteur prévue."},
          {"Document", "Dispose d'un plan d'action écrit de l'asthme. Utilise un débitmètre de pointe ou un "
                       "auto-questionnaire de suivi."},
          {"vivre son asthme",
           "Asthme vécu comme une gêne au quotidien : limitation ressentie dans les activités courantes."},
          {"Identification", "Difficulté motrice, cognitive ou sensorielle identifiée : à prendre en compte pour le "
                             "choix du dispositif d'inhalation et le rythme des entretiens."},
          {"Orientation", "Oui"},
          {"Prise", "Oui"},
          {"Présence", "Oui"}},
         "A",
         "0"},
        {"nothing answered",
         {},
         {{"appréciation", "0/9 acquis. À renforcer : raison du traitement, nom du fond, nom de la crise, posologie "
                           "du fond, posologie de la…"},
          {"Bilan", "Entretiens thématiques retenus : principes du traitement, observance, technique d'inhalation, "
                    "effets du traitement, facteurs déclenchants."},
          {"Document",
           "Pas de plan d'action écrit : à demander au prescripteur. Aucun outil d'auto-surveillance utilisé."},
          {"vivre son asthme", "Asthme bien vécu, traitement intégré au quotidien."},
          {"Identification", "Aucune difficulté motrice, cognitive ou sensorielle identifiée."},
          {"Présence", "Non"}},
         "NA",
         "1"},
        {"only the regular intake missing",
         regulier_no,
         {{"appréciation", "8/9 acquis. À renforcer : régularité des prises."},
          {"Bilan", "Entretiens thématiques retenus : observance. Patient orienté vers son prescripteur. Prise de "
                    "contact avec le prescripteur prévue."},
          {"régulier", "NA"},
          {"Nombre observance", "1"},
          {"Nombre principes", "0"}},
         "",
         ""},
        {"context answers carry no theme",
         context_no,
         {{"appréciation", "9/9 acquis. Patient autonome sur l'ensemble des items évalués."},
          {"Présence", "Non"},
          {"Document",
           "Pas de plan d'action écrit : à demander au prescripteur. Aucun outil d'auto-surveillance utilisé."}},
         "A",
         "0"},
    };
    for (const Case& c : cases) {
        const FormValues v = values(c.rep);
        for (const auto& [field, expected] : c.expected) {
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
        // The conditional yields a temporary vector, either empty or a copy of GRADED, which the
        // range-for keeps alive until the loop ends.
        for (const std::string& field : c.box.empty() ? std::vector<std::string>{} : GRADED) {
            EXPECT_EQ(at(v, field), c.box) << c.name << " / " << field;
        }
        for (const std::string& field : c.count.empty() ? std::vector<std::string>{} : COUNTS) {
            EXPECT_EQ(at(v, field), c.count) << c.name << " / " << field;
        }
        EXPECT_FALSE(v.contains("Date")) << c.name;
        EXPECT_FALSE(v.contains("Durée")) << c.name;
    }
    // The list of gaps is too long for its field and stops after "posologie de la", on a whole
    // word: 112 characters plus one ellipsis make 113.
    EXPECT_EQ(characters(at(values({}), "appréciation")), 113);
}

TEST(EtapeAsthmeE1, SynthesisRemarksPharmacistAndDateComeFromTheData)
{
    struct Case {
        const char* name;
        StepFormData data;
        std::map<std::string, std::string> expected;
    };
    StepFormData undated = data_with({});
    // data_with always sets a date, so it has to be cleared by hand. The module then falls back to
    // today, and the expected texts are built from the same clock.
    undated.date.reset();
    // Remarques joins conclusions, actions and alertes in that order with single spaces, which is
    // not the alphabetical order of the map keys. With none of them typed it is still written, as
    // an empty text, whereas a Pharmacien that was not typed is left out altogether.
    const std::vector<Case> cases{
        {"molecule and act",
         data_with({{"molecule", "budésonide (Pulmicort, Novopulmon)"}, {"pharmacien", "Dr Exemple"}}, "ASI"),
         {{"synhèse", "Entretien d'évaluation asthme du 14/03/2025 - traitement de fond : budésonide (Pulmicort, "
                      "Novopulmon) - acte ASI."},
          {"Pharmacien", "Dr Exemple"},
          {"Date entretien", "14/03/2025"},
          {"Remarques", ""}}},
        {"act without molecule, free texts joined",
         data_with({{"conclusions", " Gêne la nuit. "}, {"alertes", "Toux"}, {"actions", "Plan remis."}}, "ASI"),
         {{"synhèse", "Entretien d'évaluation asthme du 14/03/2025 - acte ASI."},
          {"Remarques", "Gêne la nuit. Plan remis. Toux"},
          {"Pharmacien", "<absent>"}}},
        {"no date, empty act",
         undated,
         {{"synhèse", "Entretien d'évaluation asthme du "
                          + QDate::currentDate().toString("dd/MM/yyyy").toStdString() + "."},
          {"Date entretien", QDate::currentDate().toString("dd/MM/yyyy").toStdString()}}},
    };
    for (const Case& c : cases) {
        const FormValues v = values(all(true), c.data);
        for (const auto& [field, expected] : c.expected) {
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
    }
}

TEST(EtapeAsthmeE1, LongTextsAreCutOnAWholeWordWithOneEllipsis)
{
    // Fifty times ten characters make 500, well over the limit of 330. Either word may come last,
    // since what matters is that none is cut in half and that the tabs are gone.
    std::string words;
    for (int i = 0; i < 50; ++i) {
        words += "mot\t\nlong ";
    }
    const std::string cut = at(values(all(true), data_with({{"conclusions", words}})), "Remarques");
    EXPECT_LE(characters(cut), 330);
    EXPECT_TRUE(cut.ends_with("mot…") || cut.ends_with("long…")) << cut;
    EXPECT_EQ(cut.find('\t'), std::string::npos);

    // With no space to fall back to, the cut lands at exactly 330 characters and the ellipsis
    // comes on top, which makes 331.
    const std::string unbroken(400, 'x');
    const std::string whole = at(values(all(true), data_with({{"conclusions", unbroken}})), "Remarques");
    EXPECT_EQ(characters(whole), 331);
    EXPECT_EQ(whole, std::string(330, 'x') + "…");
}

TEST(EtapeAsthmeE1, CatalogueFaultsAndOtherForms)
{
    EXPECT_TRUE(etape_asthme_e1()->valeurs(all(true), data_with({}), catalogue(), "asthme/00_adhesion").empty());

    std::vector<CatalogueField> without_states = catalogue();
    without_states.push_back(fixtures::texte("Remarques"));
    EXPECT_THROW(etape_asthme_e1()->valeurs(all(true), data_with({}), without_states, F), std::exception);

    // An empty state list is not the same as a missing one: it does not throw, and the box is just
    // left out. So is nommer, which has no entry at all, while Bilan is still computed.
    std::vector<CatalogueField> empty_states{bouton("Prescription", "q", {}, "partage")};
    const FormValues v = etape_asthme_e1()->valeurs(all(true), data_with({}), empty_states, F);
    EXPECT_FALSE(v.contains("Prescription"));
    EXPECT_FALSE(v.contains("nommer"));
    EXPECT_TRUE(v.contains("Bilan"));

    Answers wrong = all(true);
    // gene accepts only a bool. Text is refused even when it reads as a yes, so a wrongly typed
    // answer cannot pass for a real one.
    wrong["gene"] = std::string("oui");
    EXPECT_THROW(values(wrong), std::exception);
}

TEST(EtapeAsthmeE1, GapsNameTheLaterFormsThemesOnce)
{
    const auto module = etape_asthme_e1();
    EXPECT_TRUE(module->lacunes(all(true), data_with({})).empty());
    EXPECT_EQ(module->lacunes({}, data_with({})),
              (std::vector<std::string>{"principes", "observance", "technique", "effets_declencheurs"}));
    // facteurs and effets have separate counts on the evaluation form but share one later theme,
    // so two noes give effets_declencheurs only once. nom_crise gives principes, which comes first
    // because the result follows the order of the themes.
    Answers rep = all(true);
    rep["facteurs"] = false;
    rep["effets"] = false;
    rep["nom_crise"] = false;
    EXPECT_EQ(module->lacunes(rep, data_with({})), (std::vector<std::string>{"principes", "effets_declencheurs"}));
}

TEST(EtapeAsthmeE1, WorkedCaseIsWrittenIntoTheStandIn)
{
    // The capture has to exist before produce_step runs, or warnings logged during production
    // would be missed.
    const testing::LogCapture log("velmora.entretien");
    fixtures::ProducedStep produced;
    const StepFormData data = data_with(
        {{"nom", "EXEMPLE"}, {"prenom", "Test"}, {"pharmacien", "Dr Exemple"}, {"molecule", "budésonide"}}, "ASI");
    std::vector<QuestionKey> oui = KEYS;
    // Eleven keys stay as yes. technique and facteurs are scored, so the result is 7/9 with both
    // named and counted. Dropping difficulte turns Présence to Non and dropping contacter turns
    // Prise to Non, while orienter stays and keeps Orientation at Oui.
    std::erase_if(oui, [](const QuestionKey& k) {
        return k == "technique" || k == "facteurs" || k == "difficulte" || k == "contacter";
    });
    fixtures::produce_step(produced, "asthme", 1, data, oui);
    ASSERT_EQ(produced.paths.size(), 2u);
    // Every value found its field and no form fell back to the generic values.
    EXPECT_EQ(log.messages(spdlog::level::warn), std::vector<std::string>{});
    const auto fields = fixtures::field_values(produced.paths[0]);
    const std::map<std::string, std::string> expected{
        {"Prescription", "A"},
        {"régulier", "A"},
        {"Orientation", "Oui"},
        {"Prise", "Non"},
        {"Présence", "Non"},
        {"appréciation", "7/9 acquis. À renforcer : technique d'inhalation, facteurs déclenchants."},
        {"synhèse", "Entretien d'évaluation asthme du 14/03/2025 - traitement de fond : budésonide - acte ASI."},
        {"Bilan", "Entretiens thématiques retenus : technique d'inhalation, facteurs déclenchants. Patient orienté "
                  "vers son prescripteur."},
        {"Pharmacien", "Dr Exemple"},
        {"Date entretien", "14/03/2025"},
        {"Nombre principes", "0"},
        {"Nombre technique", "1"},
        {"Nombre facteurs", "1"},
    };
    for (const auto& [field, value] : expected) {
        EXPECT_EQ(fields.contains(field) ? fields.at(field) : "<absent>", value) << field;
    }
    // A field passes as blank whether it is missing from the PDF or present with an empty value.
    // Remarques belongs here because none of the three texts it joins was typed.
    for (const char* blank : {"Date", "Durée", "Date technique 1", "Remarques"}) {
        EXPECT_FALSE(fields.contains(blank) && !fields.at(blank).empty()) << blank;
    }
    const auto pages = testing::render_pdf(produced.paths[0], produced.dir.path().toStdString());
    EXPECT_FALSE(pages.empty());
}

} // namespace ameli_etape_asthme_e1_test
} // namespace velmora::ameli
