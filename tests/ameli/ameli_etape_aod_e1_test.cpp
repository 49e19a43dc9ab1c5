#include <gtest/gtest.h>

#include "ameli/ameli_etape_aod_e1.h"
#include "ameli/ameli_util.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_etape_aod_e1_test {

using fixtures::bouton;

const FormId F = "aod/01_evaluation";

QuestionKey k(const std::string& champ)
{
    return F + "|" + champ;
}

// The knowledge items 1 to 11 in table order.
const std::vector<QuestionKey> KNOWLEDGE{k("Nom spécialité AOD"),         k("pourquoi le traitement est prescrit"),
                                         k("traitement présente des risques"), k("dose prescrite "),
                                         k("SI oui, respect"),            k("Quand prendre le médicament"),
                                         k("Pour le Xarelto"),            "protection_24h",
                                         "renal",                         k("Carte traitement anticoagulant"),
                                         k("Intervention bénigne")};

// Every toggle answered in the patient's favour.
Answers favourable()
{
    Answers rep;
    for (const QuestionKey& key : KNOWLEDGE) {
        rep[key] = true;
    }
    rep["automedication"] = false;
    rep["contre_indication"] = true;
    rep["habitudes"] = false;
    rep["difficulte"] = false;
    return rep;
}

std::vector<CatalogueField> catalogue()
{
    return {bouton("Nom spécialité AOD", "q", {"0", "1", "2"}),
            bouton("pourquoi le traitement est prescrit", "q", {"0", "1", "2"}),
            bouton("traitement présente des risques", "q", {"2", "1", "0"}),
            bouton("dose prescrite ", "q", {"0", "1", "2"}),
            bouton("SI oui, respect", "q", {"0", "1"}),
            bouton("Quand prendre le médicament", "q", {"0", "1", "2"}),
            bouton("Pour le Xarelto", "q", {"0", "1"}),
            bouton("Carte traitement anticoagulant", "q", {"0", "1", "2"}),
            bouton("Intervention bénigne", "q", {"0", "1", "2"})};
}

StepFormData data_with(const std::map<std::string, std::string>& valeurs)
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
    return data;
}

FormValues values(const Answers& rep, const StepFormData& data)
{
    return etape_aod_e1()->valeurs(rep, data, catalogue(), F);
}

std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : std::string("<absent>");
}

TEST(EtapeAodE1, StepHasItsThreeGroupsAndOneFormRegisteredByName)
{
    const StepModuleTable modules = compiled_step_modules();
    const StepModuleFactory* factory = modules.trouver("ameli_etape_aod_e1");
    ASSERT_NE(factory, nullptr);
    const StepSpec step = (*factory)()->construire_etape();
    EXPECT_EQ(step.label, "Entretien 1 — Évaluation");
    EXPECT_FALSE(step.girerd);
    ASSERT_EQ(step.groups.size(), 3u);
    EXPECT_EQ(step.groups[1].title, "Sécurité au quotidien");
    EXPECT_EQ(step._ouinon[0].size() + step._ouinon[1].size() + step._ouinon[2].size(), 17u);
    ASSERT_EQ(step._ameli.size(), 1u);
    EXPECT_EQ(step._ameli[0].fiche, F);

    const StepItem& first = *step._ouinon[0][0];
    EXPECT_EQ(first.cle, k("Nom spécialité AOD"));
    EXPECT_EQ(first.fiche, F);
    const StepItem& dose = *step._ouinon[0][3];
    EXPECT_EQ(dose.cle, "aod/01_evaluation|dose prescrite ");
    const StepItem& protection = *step._ouinon[0][7];
    EXPECT_EQ(protection.cle, "protection_24h");
    EXPECT_TRUE(protection.fiche.empty());
    const StepItem& automedication = *step._ouinon[1][2];
    EXPECT_EQ(automedication.aide_si, "oui");
    EXPECT_EQ(automedication.fiche, F);
    const StepItem& poids = *step._ouinon[2][2];
    EXPECT_TRUE(poids.ouvert);
    EXPECT_EQ(poids.exemple, "72");
}

struct Case {
    const char* name;
    std::map<QuestionKey, bool> changes;
    std::map<std::string, std::string> valeurs;
    std::map<std::string, std::string> expected; // "<absent>" for a field left unwritten
};

TEST(EtapeAodE1, ValuesFollowTheAnswersAndTheMolecule)
{
    const std::vector<Case> cases{
        {"all acquired, Xarelto",
         {},
         {{"molecule", "Xarelto 20 mg"}},
         {{"Pour le Xarelto", "0"},
          {"traitement présente des risques", "2"},
          {"SI oui, respect", "0"},
          {"Patient vit son traitement",
           "Xarelto 20 mg - 11/11 notions acquises. Patient autonome sur l'ensemble des points évalués."},
          {"Bilan entretien", "Aucune lacune identifiée : programme allégé, suivi de l'observance."},
          {"Nombre observance", "0"}, {"Nombre surveillance", "0"}, {"Nombre effets", "0"}, {"Nombre vie", "0"},
          {"Vérification contre-indications",
           "Absence de contre-indication vérifiée à l'entretien : pas de saignement en cours, pas de grossesse ni "
           "d'allaitement, pas d'insuffisance rénale sévère connue, pas d'autre anticoagulant associé."},
          {"Doc patient",
           "Carte « Je prends un traitement anticoagulant par AOD » en sa possession et présentée aux soignants."},
          {"Date entretien initial", "05/03/2026"}}},
        {"another molecule leaves question 7 out even when answered no",
         {{k("Pour le Xarelto"), false}},
         {{"molecule", "apixaban (Eliquis)"}, {"indication", "fibrillation auriculaire"}},
         {{"Pour le Xarelto", "<absent>"},
          {"Patient vit son traitement", "apixaban (Eliquis) - fibrillation auriculaire - 10/10 notions acquises. "
                                         "Patient autonome sur l'ensemble des points évalués."},
          {"Nombre observance", "0"}}},
        {"no molecule: question 7 unanswered is a gap",
         {{k("Pour le Xarelto"), false}},
         {},
         {{"Pour le Xarelto", "1"},
          {"Patient vit son traitement", "10/11 notions acquises. À renforcer : prise au cours d'un repas."},
          {"Nombre observance", "1"},
          {"Bilan entretien", "Entretiens thématiques retenus : observance."}}},
        {"dose not known: the respect box is left alone",
         {{k("dose prescrite "), false}},
         {{"molecule", "warfarine"}},
         {{"dose prescrite ", "2"}, {"SI oui, respect", "<absent>"}, {"Nombre observance", "1"}}},
        {"time of intake missed and a risky activity",
         {{k("Quand prendre le médicament"), false}, {"habitudes", true}},
         {{"actions", "Pilulier proposé."}},
         {{"Bilan entretien",
           "Entretiens thématiques retenus : observance, vie quotidienne et alimentation. Pilulier proposé."},
          {"Habitudes de vie", "Activité à risque de choc ou de chute déclarée (sport, bricolage, jardinage) : "
                               "précautions rappelées, avis médical rapide en cas de choc à la tête."},
          {"Quand prendre le médicament", "2"}}},
        {"every toggle yes: the risks present make effets and vie deficient",
         {{"automedication", true}, {"habitudes", true}, {"difficulte", true}},
         {{"molecule", "rivaroxaban"}},
         {{"Nombre effets", "1"}, {"Nombre vie", "1"}, {"Nombre observance", "0"}, {"Nombre surveillance", "0"},
          {"Patient vit son traitement",
           "rivaroxaban - 11/11 notions acquises. Patient autonome sur l'ensemble des points évalués."}}},
        {"renal check unknown",
         {{"renal", false}},
         {{"molecule", "Xarelto"}},
         {{"Nombre surveillance", "1"}, {"Nombre observance", "0"}, {"Nombre effets", "0"}, {"Nombre vie", "0"},
          {"Bilan entretien", "Entretiens thématiques retenus : surveillance biologique."}}},
        {"six missing knowledge items name the first four",
         {{k("Nom spécialité AOD"), false},
          {k("traitement présente des risques"), false},
          {k("SI oui, respect"), false},
          {"protection_24h", false},
          {"renal", false},
          {k("Intervention bénigne"), false}},
         {{"molecule", "Xarelto"}},
         {{"Patient vit son traitement", "Xarelto - 5/11 notions acquises. À renforcer : à quoi sert son AOD, "
                                         "risques du traitement, respect de la dose, perte de protection en 24 h."}}},
        {"contraindication not cleared",
         {{"contre_indication", false}},
         {{"molecule", "Xarelto"}},
         {{"Vérification contre-indications",
           "Point de contre-indication à lever avec le prescripteur avant la prochaine délivrance."},
          {"Bilan entretien", "Aucune lacune identifiée : programme allégé, suivi de l'observance. Contre-indication "
                              "à lever avec le prescripteur."}}},
        {"remarks and pharmacist",
         {},
         {{"conclusions", "RAS"}, {"alertes", "saignement gencives"}, {"pharmacien", "Dr Exemple"}},
         {{"Remarques/Questions patient", "RAS saignement gencives"}, {"Nom pharmacien", "Dr Exemple"}}},
    };
    for (const Case& c : cases) {
        Answers rep = favourable();
        for (const auto& [key, value] : c.changes) {
            rep[key] = value;
        }
        const FormValues v = values(rep, data_with(c.valeurs));
        for (const auto& [field, expected] : c.expected) {
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
    }
}

TEST(EtapeAodE1, UnansweredTogglesWriteTheLastStateAndTheOtherSentence)
{
    const FormValues v = values({}, data_with({}));
    EXPECT_EQ(at(v, "Nom spécialité AOD"), "2");
    EXPECT_EQ(at(v, "traitement présente des risques"), "0");
    EXPECT_EQ(at(v, "SI oui, respect"), "<absent>");
    EXPECT_EQ(at(v, "Autres compléments alimentaires"),
              "Aucune automédication ni complément alimentaire déclaré : ni aspirine, ni anti-inflammatoire, ni "
              "millepertuis.");
    EXPECT_EQ(at(v, "Identification difficultés"), "Aucune difficulté motrice, cognitive ou sensorielle identifiée.");
    EXPECT_EQ(at(v, "Bilan entretien"),
              "Entretiens thématiques retenus : observance, surveillance biologique, effets du traitement, vie "
              "quotidienne et alimentation. Contre-indication à lever avec le prescripteur.");
    EXPECT_EQ(at(v, "Poids"), "<absent>");
    EXPECT_EQ(at(v, "Remarques/Questions patient"), "<absent>");
    EXPECT_EQ(at(v, "Nom pharmacien"), "<absent>");
    EXPECT_EQ(etape_aod_e1()->lacunes({}, data_with({})),
              (std::vector<std::string>{"observance", "surveillance", "interactions", "vie_quotidienne"}));
}

TEST(EtapeAodE1, FreeInputsAndLongTextsAreTrimmedToTheirZones)
{
    const struct {
        const char* typed;
        const char* written;
    } weights[] = {{"72,5 kg", "72,5"}, {"1.75 m, 80 kg", "1.75"}, {"soixante-dix", "<absent>"}, {"72", "72"},
        {"poids 72, taille 1,80", "72"}, {"72.", "72"}};
    for (const auto& w : weights) {
        Answers rep = favourable();
        rep["poids"] = std::string(w.typed);
        EXPECT_EQ(at(values(rep, data_with({})), "Poids"), w.written) << w.typed;
    }
    // A long run of figures is read without recursing once per figure (a pattern matcher overflowed the stack).
    Answers figures = favourable();
    figures["poids"] = "kg " + std::string(1'000'000, '7');
    const std::string written = at(values(figures, data_with({})), "Poids");
    EXPECT_TRUE(written.starts_with("7777")) << written.substr(0, 40);
    Answers rep = favourable();
    rep["professionnels"] = std::string("  dentiste,   kiné ");
    std::string remarks;
    for (int i = 0; i < 60; ++i) {
        remarks += "remarque ";
    }
    const FormValues v = values(rep, data_with({{"conclusions", remarks}}));
    EXPECT_EQ(at(v, "Autres professionnels rencontrés"), "dentiste, kiné");
    const std::string cut = at(v, "Remarques/Questions patient");
    EXPECT_LE(QString::fromStdString(cut).size(), 333);
    EXPECT_TRUE(cut.ends_with("remarque...")) << cut;
}

TEST(EtapeAodE1, OtherFormsGetNothingAndAWrongAnswerTypeRaises)
{
    EXPECT_TRUE(etape_aod_e1()->valeurs(favourable(), data_with({}), catalogue(), "aod/00_adhesion").empty());
    Answers rep = favourable();
    rep["renal"] = std::string("oui");
    EXPECT_THROW(values(rep, data_with({})), std::exception);
    rep = favourable();
    rep["poids"] = true;
    EXPECT_THROW(values(rep, data_with({})), std::exception);
}

TEST(EtapeAodE1, LacunesNameTheFormThemesOfTheProgramme)
{
    Answers rep = favourable();
    EXPECT_TRUE(etape_aod_e1()->lacunes(rep, data_with({})).empty());
    rep["automedication"] = true;
    rep["renal"] = false;
    EXPECT_EQ(etape_aod_e1()->lacunes(rep, data_with({})), (std::vector<std::string>{"surveillance", "interactions"}));
}

TEST(EtapeAodE1, WorkedCaseIsWrittenIntoTheStandIn)
{
    fixtures::ProducedStep produced;
    StepFormData data = data_with({{"nom", "EXEMPLE"}, {"prenom", "Test"}, {"molecule", "apixaban (Eliquis)"}});
    data._ouverts = std::map<QuestionKey, std::string>{{"poids", "72,5 kg"}};
    std::vector<QuestionKey> oui = KNOWLEDGE;
    oui.push_back("contre_indication");
    fixtures::produce_step(produced, "aod", 1, data, oui);
    ASSERT_EQ(produced.paths.size(), 2u);
    const auto fields = fixtures::field_values(produced.paths[0]);
    EXPECT_EQ(fields.at("Nom spécialité AOD"), "0");
    EXPECT_EQ(fields.at("traitement présente des risques"), "2");
    EXPECT_FALSE(fields.contains("Pour le Xarelto"));
    EXPECT_EQ(fields.at("Poids"), "72,5");
    EXPECT_EQ(fields.at("Nombre observance"), "0");
    EXPECT_EQ(fields.at("Date entretien initial"), "05/03/2026");
    EXPECT_EQ(fields.at("Patient vit son traitement"),
              "apixaban (Eliquis) - 10/10 notions acquises. Patient autonome sur l'ensemble des points évalués.");
    const auto pages = testing::render_pdf(produced.paths[0], produced.dir.path().toStdString());
    EXPECT_FALSE(pages.empty());
}

} // namespace ameli_etape_aod_e1_test
} // namespace velmora::ameli
