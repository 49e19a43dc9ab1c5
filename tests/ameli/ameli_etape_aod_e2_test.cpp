#include <gtest/gtest.h>

#include "ameli/ameli_etape_aod_e2.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_etape_aod_e2_test {

using fixtures::bouton;
using fixtures::texte;

const FormId OBS = "aod/02_observance";
const FormId SUR = "aod/03_surveillance";
const std::string CONTACT = OBS + "|Prise de contact";

std::vector<CatalogueField> suites()
{
    return {bouton("Présence d\u2019un accompagnant", "q", {"0", "1"}), bouton("Orientation du patient", "q", {"0", "1"}),
            bouton("Prise de contact", "q", {"0", "1"})};
}

std::vector<CatalogueField> catalogue(const FormId& fiche)
{
    std::vector<CatalogueField> out;
    if (fiche == OBS) {
        out = {bouton("Conscience de l'observance", "q", {"0", "1", "2"}),
               bouton("Risques en cas d'oubli", "q", {"0", "1", "2"}), bouton("Oubli d'une dose", "q", {"0", "1", "2"}),
               texte("Tx Conscience observance"), texte("Appreciation des connaissances"),
               texte("Synthese entretien"), texte("Sujet de l'echange"), texte("Sujet de l'echange 2"),
               texte("Remarques/Questions patient"), texte("Date entretien"), texte("Nom pharmacien"),
               texte("Date de naissance")};
    } else {
        out = {bouton("fonction rénale doit être évaluée", "q", {"0", "1", "2"}),
               bouton("Situations cliniques", "q", {"0", "1", "2"}),
               bouton("considéré comme fragile", "q", {"0", "1", "2"}),
               bouton("boire régulierement", "q", {"0", "1", "2"}), bouton("Taux d'hémoglobine", "q", {"0", "1", "2"}),
               texte("Appréciation sur le niveau"), texte("Synthèse de l'entretien"), texte("SUJET DE L'ECHANGE"),
               texte("Remarques/Questions patient"), texte("DATE")};
    }
    for (const CatalogueField& f : suites()) {
        out.push_back(f);
    }
    return out;
}

std::vector<QuestionKey> all_keys()
{
    std::vector<QuestionKey> keys;
    for (const StepItems& items : etape_aod_e2()->construire_etape()._ouinon) {
        for (const StepItemRef& item : items) {
            keys.push_back(item->cle);
        }
    }
    return keys;
}

Answers all_yes()
{
    Answers rep;
    for (const QuestionKey& key : all_keys()) {
        rep[key] = true;
    }
    return rep;
}

StepFormData data_with(const std::map<std::string, std::string>& valeurs,
                       std::optional<std::vector<std::optional<bool>>> girerd = std::nullopt)
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
    data.scored = std::move(girerd);
    return data;
}

std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : std::string("<absent>");
}

std::vector<std::optional<bool>> girerd(int non, int oui)
{
    std::vector<std::optional<bool>> out(6, std::nullopt);
    for (int i = 0; i < non; ++i) {
        out[static_cast<std::size_t>(i)] = false;
    }
    for (int i = non; i < non + oui; ++i) {
        out[static_cast<std::size_t>(i)] = true;
    }
    return out;
}

TEST(EtapeAodE2, StepAsksTheGirerdTestAndThirteenTogglesOnTwoForms)
{
    const StepSpec step = etape_aod_e2()->construire_etape();
    EXPECT_EQ(step.label, "Entretien 2 — Observance et surveillance");
    EXPECT_TRUE(step.girerd);
    ASSERT_EQ(step.groups.size(), 3u);
    EXPECT_EQ(step.groups[0].title, "Observance — la protection ne dure qu'un jour");
    EXPECT_EQ(step.groups[2].labels[0], "Présence d'un accompagnant pour l'entretien suivant");
    EXPECT_EQ(all_keys().size(), 13u);
    EXPECT_EQ(step._ouinon[0][0]->cle, "aod/02_observance|Conscience de l'observance");
    EXPECT_EQ(step._ouinon[0][3]->cle, "moyen_oubli");
    EXPECT_EQ(step._ouinon[2][0]->cle, "aod/02_observance|Présence d\u2019un accompagnant");
    ASSERT_EQ(step._ameli.size(), 2u);
    EXPECT_EQ(step._ameli[1].fiche, SUR);
    EXPECT_NE(compiled_step_modules().trouver("ameli_etape_aod_e2"), nullptr);
}

struct Case {
    const char* name;
    FormId fiche;
    Answers rep;
    StepFormData data;
    std::map<std::string, std::string> expected;
};

TEST(EtapeAodE2, FormValuesFollowTheAnswersAndTheGirerdScore)
{
    Answers contact_only{{CONTACT, true}};
    Answers renal_gaps = all_yes();
    for (const char* key : {"aod/03_surveillance|fonction rénale doit être évaluée", "bilan_recent",
                            "aod/03_surveillance|Situations cliniques"}) {
        renal_gaps[key] = false;
    }
    const std::vector<Case> cases{
        {"all yes on observance", OBS, all_yes(), data_with({}),
         {{"Conscience de l'observance", "0"}, {"Oubli d'une dose", "0"}, {"Prise de contact", "0"},
          {"Présence d\u2019un accompagnant", "0"},
          {"Appreciation des connaissances", "4/4 acquis. Points de la fiche tous maîtrisés."},
          {"Tx Conscience observance",
           "Importance de la régularité comprise. Un pilulier ou un rappel sécurise déjà la prise quotidienne."},
          {"Sujet de l'echange", " "}, {"Date entretien", " "}, {"Remarques/Questions patient", "<absent>"},
          {"Nom pharmacien", "<absent>"}, {"Date de naissance", "<absent>"}}},
        {"nothing on observance", OBS, {}, data_with({}),
         {{"Conscience de l'observance", "2"}, {"Prise de contact", "1"},
          {"Appreciation des connaissances",
           "0/4 acquis. À renforcer : importance de la régularité des prises ; risques encourus en cas d'oubli ; "
           "conduite à tenir en cas d'oubli."},
          {"Tx Conscience observance",
           "Importance de la régularité reprise : la protection tombe en une journée environ dès la prise sautée. "
           "Aucun repère de prise en place : pilulier ou rappel proposé au comptoir."},
          {"Sujet de l'echange", " "}, {"Sujet de l'echange 2", " "}}},
        {"nothing on monitoring", SUR, {}, data_with({}),
         {{"boire régulierement", "2"},
          {"Appréciation sur le niveau",
           "0/6 acquis. À renforcer : contrôle annuel de la fonction rénale ; bilan biologique de moins de douze "
           "mois ; situations qui altèrent la fonction rénale."},
          {"Synthèse de l'entretien",
           "Entretien 2 - surveillance AOD du 05/03/2026. Aucun bilan biologique documenté depuis plus de douze "
           "mois."},
          {"SUJET DE L'ECHANGE", " "}, {"DATE", " "}}},
        {"synthesis with molecule, act and six NON", OBS, all_yes(),
         [] {
             StepFormData d = data_with({{"molecule", "apixaban (Eliquis)"}}, girerd(6, 0));
             d.billing_code = "ASI";
             return d;
         }(),
         {{"Synthese entretien", "Entretien 2 - observance AOD du 05/03/2026 - apixaban (Eliquis) - acte ASI. "
                                 "Girerd : 6/6 réponses favorables - bonne observance."}}},
        {"four NON two blank", OBS, all_yes(), data_with({}, girerd(4, 0)),
         {{"Synthese entretien",
           "Entretien 2 - observance AOD du 05/03/2026. Girerd : 4/6 réponses favorables - observance faible."},
          {"Sujet de l'echange", " "}}},
        {"three NON three OUI with the contact ticked", OBS, contact_only, data_with({}, girerd(3, 3)),
         {{"Synthese entretien",
           "Entretien 2 - observance AOD du 05/03/2026. Girerd : 3/6 réponses favorables - non-observance."},
          {"Sujet de l'echange", "Points à signaler : observance insuffisante (Girerd 3/6) ; importance de la "
                                 "régularité des prises ; risques encourus en cas d'oubli."},
          {"Sujet de l'echange 2", "Points à signaler : observance insuffisante (Girerd 3/6) ; importance de la "
                                   "régularité des prises ; risques encourus en cas d'oubli."}}},
        {"renal gaps reported once", SUR, renal_gaps, data_with({}),
         {{"SUJET DE L'ECHANGE",
           "Points à signaler : bilan rénal de plus de douze mois, ordonnance de biologie à prévoir ; contrôle "
           "annuel de la fonction rénale ; situations qui altèrent la fonction rénale."},
          {"Synthèse de l'entretien",
           "Entretien 2 - surveillance AOD du 05/03/2026. Aucun bilan biologique documenté depuis plus de douze "
           "mois."}}},
        {"remarks without alerts", SUR, all_yes(), data_with({{"conclusions", "RAS"}, {"actions", "boire 1,5 L"}}),
         {{"Remarques/Questions patient", "RAS Conseils délivrés : boire 1,5 L"},
          {"Synthèse de l'entretien",
           "Entretien 2 - surveillance AOD du 05/03/2026. Dernier bilan biologique de moins de douze mois."}}},
        {"every point covered, contact ticked, good score", OBS, all_yes(), data_with({}, girerd(5, 1)),
         {{"Sujet de l'echange", " "}}},
    };
    for (const Case& c : cases) {
        const FormValues v = etape_aod_e2()->valeurs(c.rep, c.data, catalogue(c.fiche), c.fiche);
        for (const auto& [field, expected] : c.expected) {
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
    }
}

TEST(EtapeAodE2, LongTextsAreCutOnAWholeWordAtTheirZonesLimit)
{
    std::string remarks;
    for (int i = 0; i < 75; ++i) {
        remarks += "observe, ";
    }
    const FormValues v =
        etape_aod_e2()->valeurs(all_yes(), data_with({{"conclusions", remarks}, {"molecule", std::string(300, 'x')}}),
                                catalogue(OBS), OBS);
    const std::string cut = at(v, "Remarques/Questions patient");
    EXPECT_EQ(cut.size(), 475u + 3u) << cut;
    EXPECT_TRUE(cut.ends_with("observe...")) << cut;
    EXPECT_EQ(at(v, "Synthese entretien"), "Entretien 2 - observance AOD du 05/03/2026 -...");
}

TEST(EtapeAodE2, ACatalogueFieldWithoutNatureRaises)
{
    std::vector<CatalogueField> broken = catalogue(OBS);
    broken.push_back(CatalogueField{.champ = "Zone"});
    EXPECT_THROW(etape_aod_e2()->valeurs(all_yes(), data_with({}), broken, OBS), std::exception);
}

TEST(EtapeAodE2, WorkedCaseIsWrittenIntoTheStandIns)
{
    fixtures::ProducedStep produced;
    StepFormData data = data_with({{"nom", "EXEMPLE"}, {"prenom", "Test"}, {"molecule", "apixaban"}}, girerd(6, 0));
    fixtures::produce_step(produced, "aod", 2, data,
                           {"aod/02_observance|Conscience de l'observance", "moyen_oubli", CONTACT,
                            "aod/03_surveillance|Taux d'hémoglobine"});
    ASSERT_EQ(produced.paths.size(), 2u);
    const auto obs = fixtures::field_values(produced.paths[0]);
    EXPECT_EQ(obs.at("Conscience de l'observance"), "0");
    EXPECT_EQ(obs.at("Risques en cas d'oubli"), "2");
    EXPECT_EQ(obs.at("Prise de contact"), "0");
    EXPECT_EQ(obs.at("Girerd 1"), "NON");
    EXPECT_EQ(obs.at("Synthese entretien"),
              "Entretien 2 - observance AOD du 05/03/2026 - apixaban. Girerd : 6/6 réponses favorables - bonne "
              "observance.");
    EXPECT_EQ(obs.at("Sujet de l'echange"),
              "Points à signaler : risques encourus en cas d'oubli ; conduite à tenir en cas d'oubli.");
    const auto sur = fixtures::field_values(produced.paths[1]);
    EXPECT_EQ(sur.at("Taux d'hémoglobine"), "0");
    EXPECT_EQ(sur.at("boire régulierement"), "2");
    EXPECT_EQ(sur.at("Prise de contact"), "0");
    EXPECT_FALSE(testing::render_pdf(produced.paths[1], produced.dir.path().toStdString()).empty());
}

} // namespace ameli_etape_aod_e2_test
} // namespace velmora::ameli
