/*
 * Checks the second avk interview, where one set of answers fills two forms, one on INR monitoring
 * and one on taking the treatment. Each form is asked for separately from valeurs with its own
 * catalogue, and table rows compare the scores, syntheses, contact fields and typed texts. The six
 * Girerd answers do not travel with the others: they come in the scored member of the step data
 * and affect the second form. A final test writes both PDFs from a single case and reads them
 * back.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ameli/ameli_etape_avk_e2.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_etape_avk_e2_test {

using fixtures::bouton;
using fixtures::texte;

const FormId F2 = "avk/02_surveillance";
const FormId F3 = "avk/03_observance";
// The seven points that the monitoring form scores, hence the "/7" in its expected texts. The list
// feeds both the catalogue and all_known(), which keeps the two in step.
const std::vector<std::string> SURVEILLANCE{"INR", "dosage", "calendrier", "matin", "résultats", "carnet", "appeler"};

// Catalogue for F2 only. It must not be mixed with observance(), whose boxes have other names and
// other states.
std::vector<CatalogueField> surveillance()
{
    std::vector<CatalogueField> out;
    for (const std::string& champ : SURVEILLANCE) {
        out.push_back(bouton(champ, "q", {"A", "PA", "NA"}));
    }
    // The states are in mixed case here, and the step writes them as the catalogue spells them:
    // the tests expect "Oui" and "Non" from these boxes.
    for (const char* champ : {"présence", "prescripteur", "contact"}) {
        out.push_back(bouton(champ, "q", {"Oui", "Non"}));
    }
    for (const char* champ : {"Quelle", "fréquence", "Appréciation", "Synhèse", "Remarques", "Sujet", "Date contact",
                              "Date de naissance"}) {
        out.push_back(texte(champ));
    }
    return out;
}

std::vector<CatalogueField> observance()
{
    // The knowledge boxes have just two states, without "PA". The follow-up boxes use "0" and "1"
    // with yes listed first, so a yes writes "0" and a no writes "1", the reverse of what the
    // digits suggest.
    std::vector<CatalogueField> out{bouton("Risques en cas d'oubli", "q", {"A", "NA"}),
                                    bouton("Oubli d'une dose", "q", {"A", "NA"}),
                                    bouton("Présence d’un accompagnant", "q", {"0", "1"}),
                                    bouton("Orientation du patient", "q", {"0", "1"})};
    // Same order as the answers in scored: the first answer goes to "Ce matin", the third to "En
    // retard" and the sixth to "Trop de médicaments".
    for (const char* marker : {"Ce matin", "Depuis votre dernière visite", "En retard", "Par mémoire",
                               "Plus de mal que de bien", "Trop de médicaments"}) {
        out.push_back(bouton(std::string("Girerd ") + marker, "q", {"OUI", "NON"}));
    }
    // Listed out of numeric order, so the position of a state says nothing about the total it
    // stands for.
    out.push_back(bouton("Total réponses", "q", {"2", "0", "1"}));
    for (const char* champ : {"Appréciation", "Synthèse", "Remarques"}) {
        out.push_back(texte(champ));
    }
    return out;
}

// Two levels of absence matter in scored: no vector at all means that the Girerd questions were
// not answered, while an empty element inside it means that one of the six is missing. The fixed
// date feeds the syntheses and the contact date.
StepFormData data_with(const std::map<std::string, std::string>& valeurs,
                       std::optional<std::vector<std::optional<bool>>> scored = std::nullopt)
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2025, 3, 5), QTime(9, 30));
    data.scored = std::move(scored);
    return data;
}

// Nine yes answers, giving 7/7 on one form and 2/2 on the other. The follow-up questions are left
// out on purpose and therefore count as no until a row sets them.
Answers all_known()
{
    Answers rep;
    for (const std::string& champ : SURVEILLANCE) {
        rep[F2 + "|" + champ] = true;
    }
    rep[F3 + "|Risques en cas d'oubli"] = true;
    rep[F3 + "|Oubli d'une dose"] = true;
    return rep;
}

std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : std::string("<absent>");
}

// Fourteen is seven monitoring points, two on missed doses, three follow-ups and two typed INR
// questions. The Girerd questions are not part of that count; the girerd flag announces them.
TEST(EtapeAvkE2, StepAsksFourteenQuestionsWithGirerdForTwoForms)
{
    const StepModuleTable modules = compiled_step_modules();
    const StepModuleFactory* factory = modules.trouver("ameli_etape_avk_e2");
    ASSERT_NE(factory, nullptr);
    const StepSpec step = (*factory)()->construire_etape();
    EXPECT_EQ(step.label, "Entretien 2 — Surveillance de l'INR et observance");
    EXPECT_TRUE(step.girerd);
    ASSERT_EQ(step._ouinon.size(), 3u);
    EXPECT_EQ(step._ouinon[0].size() + step._ouinon[1].size() + step._ouinon[2].size(), 14u);
    ASSERT_EQ(step._ameli.size(), 2u);
    EXPECT_EQ(step._ameli[1].fiche, F3);
    EXPECT_EQ(step._ouinon[0][1]->cle, "inr_cible_valeur");
    EXPECT_EQ(step._ouinon[0][1]->exemple, "2 a 3");
    // The key names the monitoring form, yet this one answer also serves the contact box of the
    // observance form, so the question is asked once.
    EXPECT_EQ(step._ouinon[2][2]->cle, "avk/02_surveillance|contact");
}

TEST(EtapeAvkE2, SurveillanceFormFollowsAnswersAndFreeTexts)
{
    struct Case {
        const char* name;
        // Holds the general answer type instead of bool, because the typed INR questions need text
        // in the same table.
        std::map<QuestionKey, Answer> changes;
        std::map<std::string, std::string> valeurs;
        std::map<std::string, std::string> expected;
    };
    // The contact rows show a chain. Without a yes to contact, neither subject nor date is
    // written. With it, the advice becomes the subject; with no free text, the gaps are listed
    // instead; and with nothing to revisit, both fields stay unwritten, date included. In the last
    // row the frequency, 62 characters once trimmed, is cut before "stable" to 55 characters plus
    // three dots.
    const std::vector<Case> cases{
        {"two gaps",
         {{F2 + "|matin", false}, {F2 + "|carnet", false}},
         {{"molecule", "warfarine"}},
         {{"Appréciation",
           "5/7 acquis. À renforcer : prise de sang le matin ; report des INR sur le carnet."},
          {"matin", "NA"},
          {"INR", "A"},
          {"Synhèse", "Entretien surveillance de l'INR du 05/03/2025 - traitement : warfarine."},
          {"Sujet", "<absent>"},
          {"Date contact", "<absent>"},
          {"contact", "Non"}}},
        {"all known",
         {},
         {},
         {{"Appréciation", "7/7 acquis. Points de la fiche tous maîtrisés."}}},
        {"contact with advice only",
         {{"avk/02_surveillance|contact", true}},
         {{"actions", "Pilulier proposé"}, {"conclusions", "RAS"}},
         {{"Sujet", "Pilulier proposé"},
          {"Date contact", "05/03/2025"},
          {"Date de naissance", "<absent>"},
          {"contact", "Oui"},
          {"Remarques", "RAS"},
          {"Synhèse", "Entretien surveillance de l'INR du 05/03/2025. Conseils délivrés : Pilulier proposé"}}},
        {"contact, no free text, gaps listed",
         {{"avk/02_surveillance|contact", true}, {F2 + "|INR", false}, {F2 + "|appeler", false}},
         {},
         {{"Sujet", "Points à revoir avec le prescripteur : valeur de l'INR cible, conduite à tenir hors fourchette"},
          {"Date contact", "05/03/2025"}}},
        {"contact, no free text, nothing to revisit",
         {{"avk/02_surveillance|contact", true}},
         {},
         {{"Sujet", "<absent>"}, {"Date contact", "<absent>"}}},
        {"typed inputs",
         {{"inr_cible_valeur", std::string("   ")},
          {"inr_frequence", std::string(" tous les quinze jours environ puis une fois par mois si stable ")}},
         {{"conclusions", "RAS"}, {"alertes", "saignement"}},
         {{"Quelle", "<absent>"},
          {"fréquence", "tous les quinze jours environ puis une fois par mois si..."},
          {"Remarques", "RAS saignement"}}},
    };
    for (const Case& c : cases) {
        Answers rep = all_known();
        for (const auto& [key, value] : c.changes) {
            rep[key] = value;
        }
        // Form and catalogue must be passed as a matching pair, here F2 with surveillance().
        const FormValues v = etape_avk_e2()->valeurs(rep, data_with(c.valeurs), surveillance(), F2);
        for (const auto& [field, expected] : c.expected) {
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
    }
}

TEST(EtapeAvkE2, ObservanceFormCarriesTheGirerdBoxesTotalAndScore)
{
    using G = std::optional<bool>;
    struct Case {
        const char* name;
        // The outer optional separates a questionnaire that was not filled in from one that was,
        // even in part.
        std::optional<std::vector<G>> scored;
        bool known;
        std::map<std::string, std::string> expected;
    };
    // A no is the favourable Girerd answer. Six no give 6/6 and total "0"; two yes give 4/6 and
    // total "1"; three yes give total "2". With one answer missing, the given ones are still
    // ticked, but total and score sentence are withheld because they would rest on an incomplete
    // questionnaire.
    const std::vector<Case> cases{
        {"no Girerd answer",
         std::nullopt,
         true,
         {{"Appréciation", "2/2 acquis. Points de la fiche tous maîtrisés."},
          {"Girerd Ce matin", "<absent>"},
          {"Total réponses", "<absent>"}}},
        {"six no",
         std::vector<G>(6, false),
         true,
         {{"Appréciation", "2/2 acquis. Points de la fiche tous maîtrisés. Girerd : 6/6 réponses favorables - bonne "
                           "observance."},
          {"Girerd Ce matin", "NON"},
          {"Girerd Trop de médicaments", "NON"},
          {"Total réponses", "0"}}},
        {"four no",
         std::vector<G>{true, false, false, true, false, false},
         true,
         {{"Girerd Ce matin", "OUI"}, {"Total réponses", "1"},
          {"Appréciation", "2/2 acquis. Points de la fiche tous maîtrisés. Girerd : 4/6 réponses favorables - "
                           "observance faible."}}},
        {"three no",
         std::vector<G>{true, true, true, false, false, false},
         true,
         {{"Total réponses", "2"}}},
        {"five answers, one missing: boxes only",
         std::vector<G>{false, false, std::nullopt, false, false, false},
         true,
         {{"Girerd Ce matin", "NON"},
          {"Girerd En retard", "<absent>"},
          {"Total réponses", "<absent>"},
          {"Appréciation", "2/2 acquis. Points de la fiche tous maîtrisés."}}},
        {"missed dose unknown and six yes",
         std::vector<G>(6, true),
         false,
         {{"Appréciation", "0/2 acquis. À renforcer : risques en cas d'oubli ; conduite à tenir après un oubli. "
                           "Girerd : 0/6 réponses favorables - non-observance."},
          {"Risques en cas d'oubli", "NA"},
          {"Synthèse", "Entretien observance du 05/03/2025."}}},
    };
    for (const Case& c : cases) {
        Answers rep = c.known ? all_known() : Answers{};
        // Set under the monitoring form's key while the observance form is requested, which proves
        // that follow-up answers are shared by both.
        rep["avk/02_surveillance|présence"] = true;
        const FormValues v = etape_avk_e2()->valeurs(rep, data_with({}, c.scored), observance(), F3);
        for (const auto& [field, expected] : c.expected) {
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
        // Yes writes the first state, "0"; the unanswered orientation question on the next line
        // writes the last, "1".
        EXPECT_EQ(at(v, "Présence d’un accompagnant"), "0") << c.name;
        EXPECT_EQ(at(v, "Orientation du patient"), "1") << c.name;
    }
}

// The synthesis adds its optional parts in a fixed order, treatment and then billing code, and
// closes with a full stop.
TEST(EtapeAvkE2, BillingCodeJoinsTheSynthesisAndAWrongAnswerTypeRaises)
{
    StepFormData data = data_with({{"molecule", "fluindione"}});
    data.billing_code = "AKI";
    const FormValues v = etape_avk_e2()->valeurs(all_known(), data, observance(), F3);
    EXPECT_EQ(at(v, "Synthèse"), "Entretien observance du 05/03/2025 - traitement : fluindione - acte AKI.");
    Answers rep = all_known();
    // Text in a yes/no question must raise an exception rather than be read as a yes.
    rep[F2 + "|INR"] = std::string("oui");
    EXPECT_THROW(etape_avk_e2()->valeurs(rep, data, surveillance(), F2), std::exception);
}

TEST(EtapeAvkE2, WorkedCaseIsWrittenIntoTheStandIns)
{
    fixtures::ProducedStep produced;
    // The only yes in the scored list is the third, which should come back as "Girerd 3" ticked
    // OUI and a score of 5/6.
    StepFormData data = data_with({{"nom", "EXEMPLE"},
                                   {"prenom", "Test"},
                                   {"naissance", "12/01/1948"},
                                   {"molecule", "warfarine"},
                                   {"alertes", "INR à 4,2 le 10/03"},
                                   {"conclusions", "Revoir le carnet"}},
                                  std::vector<std::optional<bool>>{false, false, true, false, false, false});
    data.billing_code = "AKI";
    data._ouverts
        = std::map<QuestionKey, std::string>{{"inr_cible_valeur", " 2 a 3 "}, {"inr_frequence", "mensuelle"}};
    // Five of the seven monitoring points are listed, leaving "résultats" and "appeler" as gaps,
    // and one of the two observance points. Contact is answered yes once and must show on both
    // forms.
    fixtures::produce_step(produced, "avk", 2, data,
                           {F2 + "|INR", F2 + "|dosage", F2 + "|calendrier", F2 + "|matin", F2 + "|carnet",
                            F3 + "|Risques en cas d'oubli", F2 + "|contact"});
    ASSERT_EQ(produced.paths.size(), 2u);

    const std::string absent = "<absent>";
    // Compares only the fields named in the expected map; a field missing from the PDF reads as
    // the marker text, so it is reported by name instead of throwing.
    const auto check = [&absent](const std::map<std::string, std::string>& read,
                                 const std::map<std::string, std::string>& expected) {
        for (const auto& [field, value] : expected) {
            EXPECT_EQ(read.contains(field) ? read.at(field) : absent, value) << field;
        }
    };
    // The written form names some fields differently from the catalogue above, for example "Sujet
    // de l'échange" where the direct tests use "Sujet", so expectations cannot be copied from one
    // to the other. With no advice given, the alert becomes the contact subject, and the remarks
    // join the conclusions and the alert with one blank.
    check(fixtures::field_values(produced.paths[0]),
          {{"Nom", "EXEMPLE"},
           {"Date de naissance", "12/01/1948"},
           {"Date", "05/03/2025"},
           {"INR", "A"},
           {"résultats", "NA"},
           {"appeler", "NA"},
           {"Quelle", "2 a 3"},
           {"fréquence", "mensuelle"},
           {"présence", "NON"},
           {"prescripteur", "NON"},
           {"contact", "OUI"},
           {"Appréciation",
            "5/7 acquis. À renforcer : transmission de l'INR le jour même ; conduite à tenir hors fourchette."},
           {"Synthèse", "Entretien surveillance de l'INR du 05/03/2025 - traitement : warfarine - acte AKI."},
           {"Remarques", "Revoir le carnet INR à 4,2 le 10/03"},
           {"Sujet de l'échange", "INR à 4,2 le 10/03"},
           {"Date de l'échange", "05/03/2025"}});
    check(fixtures::field_values(produced.paths[1]),
          {{"Date de naissance", "12/01/1948"},
           {"Risques en cas d'oubli", "A"},
           {"Oubli d'une dose", "NA"},
           {"Prise de contact", "OUI"},
           {"Girerd 3", "OUI"},
           {"Girerd 6", "NON"},
           {"Appréciation",
            "1/2 acquis. À renforcer : conduite à tenir après un oubli. Girerd : 5/6 réponses "
            "favorables - observance faible."},
           {"Synthèse", "Entretien observance du 05/03/2025 - traitement : warfarine - acte AKI."},
           {"Date de l'échange", "05/03/2025"}});
    EXPECT_FALSE(testing::render_pdf(produced.paths[0], produced.dir.path().toStdString()).empty());
}

} // namespace ameli_etape_avk_e2_test
} // namespace velmora::ameli
