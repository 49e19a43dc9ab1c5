#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "ameli/ameli_anticancer.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_anticancer_test {

namespace ac = anticancer;
using fixtures::bouton;
using fixtures::texte;
using nlohmann::json;

StepFormData data_with(const std::map<std::string, std::string>& valeurs)
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2026, 3, 5), QTime(10, 15));
    return data;
}

std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : std::string("<absent>");
}

// The conclusions form as a catalogue lists it: six zones and nine boxes, favourable state first.
std::vector<CatalogueField> conclusion_catalogue()
{
    std::vector<CatalogueField> out;
    for (int n = 1; n <= 6; ++n) {
        out.push_back(texte("Champ de texte " + std::to_string(n)));
    }
    for (int num = 1; num <= 3; ++num) {
        const ac::Colonne& col = ac::colonne(num);
        for (const char* champ : {col.accompagnant, col.orientation, col.contact}) {
            out.push_back(bouton(champ, "q", {"Oui", "Non"}));
        }
    }
    return out;
}

TEST(Anticancer, EachStepAsksItsTwoGroupsThenTheConclusions)
{
    struct Case {
        int num;
        std::vector<std::pair<std::string, std::size_t>> groups;
        std::vector<FormId> forms;
        const char* accompagnant;
    };
    const Case cases[] = {
        {1, {{"Recueil", 2}, {"Conditions de prise & schéma", 3}, {"Conclusions de l'entretien", 4}}, {},
         "Prévoir la présence d'un accompagnant pour l'entretien suivant ?"},
        {2, {{"Effets indésirables", 3}, {"Interactions", 3}, {"Conclusions de l'entretien", 4}}, {},
         "Prévoir la présence d'un accompagnant pour l'entretien suivant ?"},
        {3, {{"Observance", 2}, {"Coordination ville-hôpital & bilan", 3}, {"Conclusions de l'entretien", 4}},
         {"anticancer/00_liaison", "anticancer/01_conclusion"},
         "Prévoir la présence d'un accompagnant pour la prochaine séquence ?"},
    };
    const StepModuleTable table = compiled_step_modules();
    for (const Case& c : cases) {
        const ac::Groupes groupes = ac::groupes(c.num);
        ASSERT_EQ(groupes.size(), c.groups.size());
        for (std::size_t g = 0; g < groupes.size(); ++g) {
            EXPECT_EQ(groupes[g].first, c.groups[g].first);
            EXPECT_EQ(groupes[g].second.size(), c.groups[g].second) << groupes[g].first;
            for (const StepItemRef& item : groupes[g].second) {
                EXPECT_EQ(item->fiche, "anticancer/01_conclusion") << item->cle;
                if (g < 2) {
                    EXPECT_FALSE(item->champ) << item->cle;
                    EXPECT_FALSE(item->aide_si || item->ouvert) << item->cle;
                }
            }
        }
        const StepItems& conclusions = groupes[2].second;
        EXPECT_TRUE(conclusions[0]->ouvert && conclusions[0]->aide.empty() && !conclusions[0]->aide_si);
        EXPECT_EQ(conclusions[0]->exemple, "Vide = calculée depuis les réponses ci-dessus");
        EXPECT_EQ(conclusions[1]->libelle, c.accompagnant);
        for (std::size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(conclusions[i]->aide_si, "oui");
        }

        const StepModuleFactory* factory = table.trouver("ameli_etape_anticancer_e" + std::to_string(c.num));
        ASSERT_NE(factory, nullptr);
        const StepSpec step = (*factory)()->construire_etape();
        EXPECT_EQ(step.label, ac::titre(c.num));
        EXPECT_TRUE(step._fiche_interne);
        EXPECT_FALSE(step.girerd);
        std::vector<FormId> forms;
        for (const FormEntry& entry : step._ameli) {
            forms.push_back(entry.fiche.value_or("?"));
        }
        EXPECT_EQ(forms, c.forms);
        ASSERT_EQ(step.groups.size(), 3u);
        EXPECT_EQ(step.groups[2].labels[1], c.accompagnant);
        EXPECT_EQ(step._ouinon[0][0]->cle, groupes[0].second[0]->cle);
    }
    const StepItems step2 = ac::groupes(2)[2].second;
    EXPECT_EQ(step2[0]->champ, "Champ de texte 5");
    EXPECT_EQ(step2[1]->champ, "Prevoir présence entretien vie quod");
    EXPECT_EQ(step2[2]->champ, "Prevoir orientation entretien vie quod");
    EXPECT_EQ(step2[3]->champ, "Prevoir prise de contact entretien vie quod");
    EXPECT_EQ(ac::titre(1), "Entretien 1 — Recueil & schéma de prise");
}

TEST(Anticancer, TernaryReadsTheExactStateBeforeTheAnswers)
{
    const QuestionKey key = "conclusion.contact";
    StepFormData with_none;
    with_none._ouinon = std::map<QuestionKey, std::optional<bool>>{{key, std::nullopt}};
    StepFormData without_key;
    without_key._ouinon = std::map<QuestionKey, std::optional<bool>>{{"conclusion.orientation", true}};
    const Answers no{{key, false}};
    EXPECT_EQ(ac::_ternaire(no, with_none, key), std::nullopt) << "an unanswered toggle wins over rep's false";
    EXPECT_EQ(ac::_ternaire(no, StepFormData{}, key), std::optional<bool>(false));
    EXPECT_EQ(ac::_ternaire(Answers{{key, true}}, without_key, key), std::optional<bool>(true));
    EXPECT_EQ(ac::_ternaire({}, without_key, key), std::nullopt);
}

TEST(Anticancer, AutomaticAppreciationCountsKnowledgeQuestionsOnly)
{
    EXPECT_EQ(ac::appreciation_auto(1, {{"moment_prise", true}, {"schema_cycles", false}}),
              "1/3 acquis. À renforcer : schéma et cycles, comprimé entier.");
    EXPECT_EQ(ac::appreciation_auto(1, {{"moment_prise", true},
                                        {"schema_cycles", true},
                                        {"integrite_comprime", true},
                                        {"interactions_analysees", false}}),
              "3/3 acquis. Points de l'entretien tous maîtrisés.");
    EXPECT_EQ(ac::appreciation_auto(2, {}),
              "0/6 acquis. À renforcer : effets indésirables attendus, prévention et gestion des EI, contacter "
              "l'oncologie si EI grade ≥ 2, éviction du pamplemousse, éviction du millepertuis, signalement des "
              "nouveaux médicaments.");
    EXPECT_EQ(ac::appreciation_auto(3, {{"prise_reguliere", true}, {"liaison_transmise", true}}),
              "1/3 acquis. À renforcer : moyen d'aide à la prise, qui contacter en cas d'EI marqué.");
}

TEST(Anticancer, SynthesisJoinsWhatTheWorkstationKnowsThenTheConclusions)
{
    StepFormData data = data_with({{"molecule", "  capécitabine "}, {"conclusions", "Bonne compréhension."}});
    data.duree_min = 25;
    data.billing_code = "AC1";
    EXPECT_EQ(ac::synthese(1, data),
              "Entretien initial du 05/03/2026 (env. 25 min) - capécitabine - acte AC1. Bonne compréhension.");
    EXPECT_EQ(ac::synthese(3, data_with({})), "Entretien observance du 05/03/2026.");

    struct Duree {
        json value;
        std::optional<long long> whole;
        const char* synthese;
    };
    const Duree durees[] = {
        {json(), 0, "Entretien observance du 05/03/2026."},
        {"", 0, "Entretien observance du 05/03/2026."},
        {"abc", std::nullopt, "Entretien observance du 05/03/2026."},
        {"12.5", std::nullopt, "Entretien observance du 05/03/2026."},
        {"2.0", std::nullopt, "Entretien observance du 05/03/2026."},
        {json::array({12}), std::nullopt, "Entretien observance du 05/03/2026."},
        {0, 0, "Entretien observance du 05/03/2026."},
        {-3, -3, "Entretien observance du 05/03/2026."},
        {12.9, 12, "Entretien observance du 05/03/2026 (env. 12 min)."},
        {" 15 ", 15, "Entretien observance du 05/03/2026 (env. 15 min)."},
    };
    for (const Duree& d : durees) {
        EXPECT_EQ(ac::_entier(d.value), d.whole) << d.value.dump();
        StepFormData timed = data_with({});
        timed.duree_min = d.value;
        EXPECT_EQ(ac::synthese(3, timed), d.synthese) << d.value.dump();
    }

    StepFormData no_act = data_with({{"molecule", "imatinib\n   400 mg "}});
    no_act.billing_code = "";
    EXPECT_EQ(ac::synthese(2, no_act),
              "Entretien vie quotidienne et effets indésirables du 05/03/2026 - imatinib 400 mg.");
    std::string long_text;
    for (int i = 0; i < 40; ++i) {
        long_text += "mot" + std::to_string(i) + " ";
    }
    const std::string cut = ac::synthese(1, data_with({{"conclusions", long_text}}));
    EXPECT_LE(cut.size(), 263u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ(cut.substr(0, 60), ("Entretien initial du 05/03/2026. " + long_text).substr(0, 60));
    EXPECT_EQ(ac::_date(StepFormData{}), QDate::currentDate().toString("dd/MM/yyyy").toStdString());
}

TEST(Anticancer, ConclusionColumnIsTextWithUnansweredTogglesLeftOut)
{
    StepFormData data = data_with({{"molecule", "capécitabine"}});
    data.duree_min = 12.9;
    data._ouinon = std::map<QuestionKey, std::optional<bool>>{
        {"conclusion.accompagnant", true}, {"conclusion.orientation", false}, {"conclusion.contact", std::nullopt}};
    const Answers rep{{"moment_prise", true}, {"conclusion.appreciation", "   "}, {"conclusion.contact", false}};
    EXPECT_EQ(ac::conclusion(1, rep, data),
              (json{{"etape", "1"},
                    {"date", "05/03/2026"},
                    {"synthese", "Entretien initial du 05/03/2026 (env. 12 min) - capécitabine."},
                    {"duree_min", "12"},
                    {"appreciation", "1/3 acquis. À renforcer : schéma et cycles, comprimé entier."},
                    {"accompagnant", "oui"},
                    {"orientation", "non"}}));

    StepFormData bare = data_with({});
    bare.duree_min = "abc";
    const json typed = ac::conclusion(
        3, {{"conclusion.appreciation", "  Bien   informé\n du traitement "}, {"conclusion.orientation", false}}, bare);
    EXPECT_EQ(typed.at("appreciation"), "Bien informé du traitement");
    EXPECT_FALSE(typed.contains("duree_min"));
    EXPECT_EQ(typed.at("orientation"), "non") << "without exact states the answers are read";
    EXPECT_THROW(ac::conclusion(3, {{"conclusion.appreciation", true}}, bare), std::invalid_argument);
}

TEST(Anticancer, ConclusionsFormAccumulatesEarlierColumnsAndToday)
{
    const std::vector<CatalogueField> catalogue = conclusion_catalogue();
    StepFormData data = data_with({});
    data._ouinon = std::map<QuestionKey, std::optional<bool>>{{"conclusion.accompagnant", false},
                                                              {"conclusion.orientation", std::nullopt},
                                                              {"conclusion.contact", std::nullopt}};
    const Answers rep{{"prise_reguliere", true}, {"aide_observance", true}, {"sait_qui_contacter", true}};
    const FormValues today = ac::_valeurs_conclusion(3, rep, data, catalogue);
    EXPECT_EQ(today, (FormValues{{"Champ de texte 3", "Entretien observance du 05/03/2026."},
                                 {"Champ de texte 6", "3/3 acquis. Points de l'entretien tous maîtrisés."},
                                 {"Prevoir présence entretien observance", "Non"}}));

    data._conclusions_cycle = json::array({
        "not a column",
        {{"etape", "1"}, {"synthese", "Entretien initial du 02/01/2026."}, {"accompagnant", " OUI "},
         {"contact", "peut-être"}},
        {{"etape", 2}, {"synthese", "première"}, {"appreciation", "avant"}, {"orientation", "oui"}},
        {{"etape", 2.0}, {"synthese", "seconde"}, {"contact", "Non"}},
        {{"etape", 3}, {"synthese", "today comes from the answers"}},
        {{"etape", "2.0"}, {"synthese", "skipped"}},
        {{"etape", "deux"}, {"synthese", "skipped"}},
        {{"etape", 0}, {"synthese", "skipped"}},
        {{"etape", 4}, {"synthese", "skipped"}},
        {{"synthese", "no number"}},
    });
    const FormValues all = ac::_valeurs_conclusion(3, rep, data, catalogue);
    EXPECT_EQ(at(all, "Champ de texte 1"), "Entretien initial du 02/01/2026.");
    EXPECT_EQ(at(all, "Prevoir présence entretien initial"), "Oui");
    EXPECT_EQ(at(all, "Prevoir prise de contact entretien initial"), "<absent>");
    EXPECT_EQ(at(all, "Champ de texte 2"), "seconde") << "the later entry of an interview wins";
    EXPECT_EQ(at(all, "Champ de texte 5"), "avant") << "fields the later entry lacks keep the earlier value";
    EXPECT_EQ(at(all, "Prevoir orientation entretien vie quod"), "Oui");
    EXPECT_EQ(at(all, "Prevoir prise de contact entretien vie quod"), "Non");
    EXPECT_EQ(at(all, "Champ de texte 3"), "Entretien observance du 05/03/2026.");
    EXPECT_EQ(all.size(), 9u);

    const FormValues no_states = ac::_valeurs_conclusion(3, rep, data, {});
    EXPECT_EQ(at(no_states, "Champ de texte 1"), "Entretien initial du 02/01/2026.");
    EXPECT_EQ(at(no_states, "Prevoir présence entretien initial"), "<absent>") << "a box without states";
}

TEST(Anticancer, LiaisonFormFromContextAndTypedTexts)
{
    StepFormData data = data_with({{"nom", "DUPONT  Marie"},
                                   {"prenom", "Anne "},
                                   {"naissance", "15/06/1958"},
                                   {"pharmacie", "Pharmacie du Centre"},
                                   {"adresse_pharmacie", " 1 rue Haute, 75001 Paris "},
                                   {"telephone_pharmacie", "01 02 03 04 05"},
                                   {"molecule", "capécitabine\t500 mg"},
                                   {"alertes", "Syndrome main-pied\ngrade 1 \u2014 l\u2019ongle"},
                                   {"echanges", "Appel de l'IDE"}});
    data.date = QDateTime(QDate(2025, 6, 14), QTime(9, 0));
    data._complements = std::map<std::string, std::string>{{"posologie", " 2 cp matin et soir "}, {"poids", "70"}};
    const FormValues expected{
        {"001 Nom ", "DUPONT  Marie"},
        {"002 Prenom ", "Anne "},
        {"003 Âge", "66 ans"},
        {"006 Coordonnees officine", "Pharmacie du Centre"},
        {"006 Coordonnes officine (2)", "1 rue Haute, 75001 Paris - Tél. 01 02 03 04 05"},
        {"007 Traitement prescrit 1", "capécitabine 500 mg - 2 cp matin et soir"},
        {"008 Echanges", "Syndrome main-pied grade 1 - l'ongle"},
        {"008 Point attention/alertes 1", "Appel de l'IDE"},
    };
    for (int num = 1; num <= 3; ++num) {
        EXPECT_EQ(ac::valeurs(num, {}, data, {}, "anticancer/00_liaison"), expected) << num;
    }
    EXPECT_EQ(ac::valeurs(3, {}, data_with({}), {}, "anticancer/00_liaison"), FormValues::object());
    EXPECT_EQ(ac::valeurs(3, {}, data, {}, "avk/02_surveillance"), FormValues::object());

    struct Case {
        std::map<std::string, std::string> valeurs;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    const std::string long_name = "Pharmacie " + std::string(60, 'x') + " des Arcades";
    std::string long_alert;
    while (long_alert.size() < 500) {
        long_alert += "effet signalé ";
    }
    const Case cases[] = {
        {{{"telephone_pharmacie", "01 02"}}, {{"006 Coordonnes officine (2)", "01 02"}}},
        {{{"adresse_pharmacie", "1 rue Haute"}, {"telephone_pharmacie", "  "}},
         {{"006 Coordonnes officine (2)", "1 rue Haute"}}},
        {{{"pharmacie", long_name}}, {{"006 Coordonnees officine", "Pharmacie..."}}},
        {{{"molecule", "imatinib"}}, {{"007 Traitement prescrit 1", "imatinib"}}},
    };
    for (const Case& c : cases) {
        const FormValues v = ac::valeurs(3, {}, data_with(c.valeurs), {}, "anticancer/00_liaison");
        ASSERT_EQ(v.size(), c.fields.size()) << v.dump();
        for (const auto& [field, value] : c.fields) {
            EXPECT_EQ(at(v, field), value);
        }
    }
    const std::string alert = at(ac::valeurs(3, {}, data_with({{"alertes", long_alert}}), {}, "anticancer/00_liaison"),
                                 "008 Echanges");
    EXPECT_LE(QString::fromStdString(alert).size(), 433);
    EXPECT_EQ(alert.substr(alert.size() - 3), "...");
    EXPECT_EQ(alert.substr(0, 200), long_alert.substr(0, 200));

    StepFormData posology_only = data_with({});
    posology_only._complements = std::map<std::string, std::string>{{"posologie", "2 cp"}};
    EXPECT_EQ(ac::valeurs(3, {}, posology_only, {}, "anticancer/00_liaison"), FormValues::object());
}

TEST(Anticancer, AgeFromTheTypedBirthDateWithTheWorkstationAgeAsFallback)
{
    struct Case {
        const char* naissance;
        const char* age;  // the workstation's, "" for none
        QDate reference;
        const char* expected;
    };
    const QDate ref(2025, 6, 15);
    const Case cases[] = {
        {"15/06/1958", "", QDate(2025, 6, 14), "66"},
        {"15/06/1958", "", ref, "67"},
        {"29/02/2000", "", QDate(2025, 2, 28), "24"},
        {"29/02/2000", "", QDate(2025, 3, 1), "25"},
        {"  15/06/1958 ", "", ref, "67"},
        {"5/06/1958", "66", ref, "66"},
        {"15/6/1958", "66", ref, "66"},
        {"1958-06-15", "66", ref, "66"},
        {"15.06.1958", "66", ref, "66"},
        {"15.06.1958", "", ref, ""},
        {"", "  66 ", ref, "66"},
        {"31/02/1980", "66", ref, ""},
        {"16/06/2025", "66", ref, ""},
        {"15/06/1895", "", ref, ""},
        {"16/06/1895", "", ref, "129"},
    };
    for (const Case& c : cases) {
        StepFormData data = data_with({{"naissance", c.naissance}, {"age", c.age}});
        data.date = QDateTime(c.reference, QTime(8, 0));
        EXPECT_EQ(ac::_age(data), c.expected) << c.naissance << " / " << c.age;
        EXPECT_EQ(at(ac::valeurs(3, {}, data, {}, "anticancer/00_liaison"), "003 Âge"),
                  std::string(c.expected).empty() ? "<absent>" : std::string(c.expected) + " ans");
    }
}

TEST(Anticancer, StepModulesForwardWithTheirNumber)
{
    const StepModuleTable table = compiled_step_modules();
    StepFormData data = data_with({{"nom", "EXEMPLE"}});
    data.duree_min = 20;
    const Answers rep{{"ei_reperes", true}, {"conclusion.contact", true}};
    const std::shared_ptr<const StepModule> e2 = (*table.trouver("ameli_etape_anticancer_e2"))();
    EXPECT_EQ(e2->conclusion(rep, data), std::optional<json>(ac::conclusion(2, rep, data)));
    EXPECT_EQ(e2->valeurs(rep, data, conclusion_catalogue(), "anticancer/01_conclusion"),
              ac::valeurs(2, rep, data, conclusion_catalogue(), "anticancer/01_conclusion"));
    EXPECT_EQ(e2->valeurs(rep, data, conclusion_catalogue(), "anticancer/01_conclusion").at("Champ de texte 2"),
              "Entretien vie quotidienne et effets indésirables du 05/03/2026 (env. 20 min).");
    EXPECT_TRUE(e2->champs_reserves().empty());
    EXPECT_TRUE(e2->lacunes(rep, data).empty());
}

TEST(Anticancer, ThirdInterviewIsWrittenIntoBothStandIns)
{
    fixtures::ProducedStep produced;
    StepFormData data = data_with({{"nom", "EXEMPLE"},
                                   {"prenom", "Test"},
                                   {"naissance", "15/06/1958"},
                                   {"molecule", "capécitabine"},
                                   {"pharmacie", "Pharmacie Test"},
                                   {"alertes", "Diarrhée grade 1"},
                                   {"echanges", "Appel du service"},
                                   {"conclusions", "Bonne observance."}});
    data.duree_min = 18;
    data.billing_code = "AC3";
    data._complements = std::map<std::string, std::string>{{"posologie", "1000 mg x2"}};
    data._ouinon = std::map<QuestionKey, std::optional<bool>>{
        {"conclusion.accompagnant", false}, {"conclusion.orientation", true}, {"conclusion.contact", std::nullopt}};
    data._conclusions_cycle = json::array({{{"etape", "1"}, {"synthese", "Entretien initial du 05/01/2026."},
                                            {"contact", "oui"}}});
    fixtures::produce_step(produced, "anticancer", 3, data,
                           {"prise_reguliere", "sait_qui_contacter", "conclusion.orientation"});
    ASSERT_EQ(produced.paths.size(), 2u);

    const auto liaison = fixtures::field_values(produced.paths[0]);
    EXPECT_EQ(liaison.at("001 Nom "), "EXEMPLE");
    EXPECT_EQ(liaison.at("003 Âge"), "67 ans");
    EXPECT_EQ(liaison.at("006 Coordonnees officine"), "Pharmacie Test");
    EXPECT_EQ(liaison.at("007 Traitement prescrit 1"), "capécitabine - 1000 mg x2");
    EXPECT_EQ(liaison.at("008 Echanges"), "Diarrhée grade 1");
    EXPECT_EQ(liaison.at("008 Point attention/alertes 1"), "Appel du service");

    const auto concl = fixtures::field_values(produced.paths[1]);
    EXPECT_EQ(concl.at("Champ de texte 1"), "Entretien initial du 05/01/2026.");
    EXPECT_EQ(concl.at("Prevoir prise de contact entretien initial"), "Oui");
    EXPECT_EQ(concl.at("Champ de texte 3"),
              "Entretien observance du 05/03/2026 (env. 18 min) - capécitabine - acte AC3. Bonne observance.");
    EXPECT_EQ(concl.at("Champ de texte 6"), "2/3 acquis. À renforcer : moyen d'aide à la prise.");
    EXPECT_EQ(concl.at("Prevoir présence entretien observance"), "Non");
    EXPECT_EQ(concl.at("Prevoir orientation entretien observance"), "Oui");
    EXPECT_FALSE(concl.contains("Prevoir prise de contact entretien observance"));
    EXPECT_FALSE(concl.contains("Champ de texte 2"));

    const std::string work = produced.dir.path().toStdString();
    const auto written = testing::render_pdf(produced.paths[1], work);
    const auto blank = testing::render_pdf(fixtures::shipped_ameli() / "fiches" / "anticancer" / "01_conclusion.pdf",
                                           std::filesystem::path(work) / "blank");
    ASSERT_FALSE(written.empty());
    ASSERT_EQ(written.size(), blank.size());
    EXPECT_NE(written[0], blank[0]) << "the written values show on the page";
}

} // namespace ameli_anticancer_test
} // namespace velmora::ameli
