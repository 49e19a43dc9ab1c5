/*
 * Checks how yes/no answers, typed texts and a billing act become field values on the three forms
 * of the second asthma interview. Small hand-built catalogues describe the forms' fields. A test
 * sends a set of answers through values(), which picks the catalogue for a form and calls the
 * module's valeurs(); at() then reads one field back. Answers are keyed by question and not by the
 * form being filled, so one set serves all three forms and a gap on one form can appear on
 * another. The last test runs the whole production and reads the written files instead.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QString>

#include "ameli/ameli_etape_asthme_e2.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/log_capture.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_etape_asthme_e2_test {

using fixtures::bouton;

// Keep these above the keys: CONTACT, RAISON and TOGGLES are built from the form ids, and objects
// at namespace scope are initialised from top to bottom within a source file.
const FormId F2 = "asthme/02_principes";
const FormId F3 = "asthme/03_inhalation";
const FormId F5 = "asthme/05_observance";
// A key with "|" ends in the name of a field on its form, whereas one with "#" names a question
// that has no box of its own there.
const QuestionKey CONTACT = F2 + "|Prise de contact";
const QuestionKey RAISON = F5 + "#raison_arret";

// Fills all four attributes, because an entry without its type, nature or champ makes valeurs()
// throw.
CatalogueField zone(const std::string& champ, const std::string& type = "Text")
{
    return {.champ = champ, .question = champ, .nature = "texte", .type = type};
}

// Takes the fields by value, so the caller's list stays as it was, then appends the follow-up
// boxes and the text zones. The contact box is a parameter because the inhalation form calls it
// "Contact" and the other two "Prise de contact".
std::vector<CatalogueField> with_suites(std::vector<CatalogueField> fields, const std::string& contact,
                                        const std::vector<std::string>& zones)
{
    for (const std::string& champ : {std::string("Présence"), std::string("Orientation"), contact}) {
        fields.push_back(bouton(champ, "q", {"Oui", "Non"}));
    }
    for (const std::string& champ : zones) {
        fields.push_back(zone(champ));
    }
    return fields;
}

// The five graded boxes are the denominator of "5/5 acquis". The tests expect A for yes and NA for
// no or no answer; PA is offered as a state but expected nowhere here.
std::vector<CatalogueField> principes()
{
    std::vector<CatalogueField> fields;
    for (const char* champ : {"compréhension", "nommer", "agir", "avoir sur lui", "cas"}) {
        fields.push_back(bouton(champ, "q", {"A", "PA", "NA"}, "partage"));
    }
    fields.push_back(zone("Nom"));
    return with_suites(fields, "Prise de contact",
                       {"Synthèse", "Appréciation", "Conclusion", "La raison de l'arrêt", "Sujet de l'échange"});
}

// Two entries are decoys: the extra "Prise de contact" has no states to choose from, and "Synthèse
// (case)" has the type Button. Both must stay unwritten although contact is answered yes and a
// summary is produced.
std::vector<CatalogueField> inhalation()
{
    return with_suites({bouton("La technique est-elle acquise ?", "q", {"A", "PA", "NA"}, "partage"),
                        bouton("Prise de contact", "q", {}), zone("Synthèse (case)", "Button")},
                       "Contact", {"Synthèse", "Appréciation", "Remarques", "Contact avec le médecin"});
}

// The reason zone is named "La raison de l'interruption" here and "La raison de l'arrêt" on the
// principles form; the typed reason is expected on this form and not on the other.
std::vector<CatalogueField> observance()
{
    return with_suites({bouton("importance", "q", {"A", "PA", "NA"}, "partage"),
                        bouton("arret", "q", {"A", "PA", "NA"}, "partage")},
                       "Prise de contact",
                       {"Synthèse", "Appréciation", "Remarques", "La raison de l'interruption", "Sujet de l'échange"});
}

const std::vector<std::pair<FormId, std::vector<CatalogueField>>>& forms()
{
    static const std::vector<std::pair<FormId, std::vector<CatalogueField>>> all{
        {F2, principes()}, {F3, inhalation()}, {F5, observance()}};
    return all;
}

// Thirteen questions answered by a boolean. RAISON is left out because it takes text, and a
// boolean under it makes valeurs() throw. Presence, orientation and contact appear under the first
// form's id alone, yet they also set the boxes of the other forms.
const std::vector<QuestionKey> TOGGLES{F2 + "|compréhension",
                                       F2 + "|nommer",
                                       F2 + "|agir",
                                       F2 + "|avoir sur lui",
                                       F2 + "|cas",
                                       F3 + "|La technique est-elle acquise ?",
                                       F3 + "#rincage",
                                       F5 + "|importance",
                                       F5 + "|arret",
                                       F5 + "#secours",
                                       F2 + "|Présence",
                                       F2 + "|Orientation",
                                       CONTACT};

Answers all_yes()
{
    Answers rep;
    for (const QuestionKey& key : TOGGLES) {
        rep[key] = true;
    }
    return rep;
}

// The fixed date lets the summaries be compared as literal text, with 14/03/2025 in them.
StepFormData data_with(const std::map<std::string, std::string>& valeurs, std::optional<std::string> act = {})
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2025, 3, 14), QTime(10, 0));
    data.billing_code = std::move(act);
    return data;
}

// A missing field becomes "<absent>", so a table of expected values can assert absence in the same
// way as content.
std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : std::string("<absent>");
}

// An id that forms() doesn't hold ends in this helper's own logic_error before the module is
// reached. A test of how the module treats an unknown form must therefore call valeurs() directly.
FormValues values(const Answers& rep, const FormId& fiche, const StepFormData& data = data_with({}))
{
    for (const auto& [id, catalogue] : forms()) {
        if (id == fiche) {
            return etape_asthme_e2()->valeurs(rep, data, catalogue, fiche);
        }
    }
    throw std::logic_error("no catalogue");
}

TEST(EtapeAsthmeE2, StepAsksFourteenQuestionsWithGirerdForThreeForms)
{
    const StepModuleTable modules = compiled_step_modules();
    const StepModuleFactory* factory = modules.trouver("ameli_etape_asthme_e2");
    // ASSERT is needed here and on the sizes below: a failure must end the test before the null
    // pointer is dereferenced or a missing index is read.
    ASSERT_NE(factory, nullptr);
    const StepSpec step = (*factory)()->construire_etape();
    EXPECT_EQ(step.label, "Entretien 2 — Principes, inhalation et observance");
    EXPECT_TRUE(step.girerd);
    ASSERT_EQ(step._ouinon.size(), 3u);
    // The groups add up to 5 + 6 + 3 = 14 questions, which are the thirteen toggles and the open
    // reason. Girerd is a flag on the step and isn't part of that count.
    EXPECT_EQ(step._ouinon[0].size(), 5u);
    EXPECT_EQ(step._ouinon[1].size(), 6u);
    EXPECT_EQ(step._ouinon[2].size(), 3u);
    ASSERT_EQ(step._ameli.size(), 3u);
    EXPECT_EQ(step._ameli[2].fiche, F5);
    const StepItem& raison = *step._ouinon[1][4];
    EXPECT_EQ(raison.cle, RAISON);
    EXPECT_TRUE(raison.ouvert);
    EXPECT_EQ(raison.exemple, "Ex : boîte terminée, plus aucun symptôme, voix rauque");
    EXPECT_EQ(step._ouinon[1][1]->cle, F3 + "#rincage");
    EXPECT_FALSE(step._ouinon[1][1]->champ);
    EXPECT_EQ(step._ouinon[2][2]->cle, CONTACT);
    EXPECT_EQ(step._ouinon[2][2]->fiche, F2);
}

// An unanswered question counts as no. The contact subject needs both a yes to contact and at
// least one gap: all yes has the contact but no gap, no answers at all has gaps but no contact,
// and both leave the zone absent.
TEST(EtapeAsthmeE2, AnswersGiveBoxesSummariesAndTheContactSubjectOnEachForm)
{
    struct Case {
        const char* name;
        Answers rep;
        FormId fiche;
        std::map<std::string, std::string> expected;
    };
    // One gap per form. All three forms must then carry the same subject, as gaps are gathered
    // over the whole interview, while the score stays local to the form: observance shows 2/3.
    Answers contact_gaps = all_yes();
    for (const QuestionKey& key : {F2 + "|cas", F3 + "#rincage", F5 + "#secours"}) {
        contact_gaps[key] = false;
    }
    // The subject names the first three gaps in question order, so the two observance gaps are
    // dropped even on the observance form.
    Answers five_gaps = all_yes();
    for (const QuestionKey& key : {F2 + "|nommer", F2 + "|agir", F3 + "|La technique est-elle acquise ?",
                                   F5 + "|importance", F5 + "|arret"}) {
        five_gaps[key] = false;
    }
    // Rinsing has no box but counts in the score: the technique box stays at A while the form
    // falls to 1/2.
    Answers rinse_only = all_yes();
    rinse_only[F3 + "#rincage"] = false;
    const std::string subject = "À évoquer : quand prendre le traitement de crise ; rinçage de bouche après le "
                                "corticoïde ; recours trop fréquent au traitement de crise.";
    const std::vector<Case> cases{
        {"all yes, principles", all_yes(), F2,
         {{"compréhension", "A"}, {"cas", "A"}, {"Présence", "Oui"}, {"Prise de contact", "Oui"},
          {"Appréciation", "5/5 acquis. Points de la fiche tous maîtrisés."},
          {"Sujet de l'échange", "<absent>"}, {"Conclusion", "<absent>"}, {"La raison de l'arrêt", "<absent>"}}},
        {"all yes, inhalation", all_yes(), F3,
         {{"La technique est-elle acquise ?", "A"}, {"Contact", "Oui"}, {"Prise de contact", "<absent>"},
          {"Appréciation", "2/2 acquis. Points de la fiche tous maîtrisés."}, {"Synthèse (case)", "<absent>"}}},
        {"all yes, observance", all_yes(), F5,
         {{"importance", "A"}, {"arret", "A"}, {"Appréciation", "3/3 acquis. Points de la fiche tous maîtrisés."}}},
        {"nothing answered, principles", {}, F2,
         {{"nommer", "NA"}, {"Orientation", "Non"}, {"Prise de contact", "Non"},
          {"Appréciation", "0/5 acquis. À renforcer : mécanismes de l'asthme ; distinction fond / crise ; mode "
                           "d'action des deux traitements ; traitement de crise toujours sur soi ; quand prendre le "
                           "traitement de crise."},
          {"Sujet de l'échange", "<absent>"}}},
        {"nothing answered, inhalation", {}, F3,
         {{"La technique est-elle acquise ?", "NA"}, {"Contact", "Non"},
          {"Appréciation", "0/2 acquis. À renforcer : technique d'inhalation ; rinçage de bouche après le "
                           "corticoïde."}}},
        {"contact with gaps, principles", contact_gaps, F2, {{"Sujet de l'échange", subject}}},
        {"contact with gaps, inhalation", contact_gaps, F3, {{"Contact avec le médecin", subject}}},
        {"contact with gaps, observance", contact_gaps, F5,
         {{"Sujet de l'échange", subject},
          {"Appréciation", "2/3 acquis. À renforcer : recours trop fréquent au traitement de crise."}}},
        {"five gaps give the first three", five_gaps, F5,
         {{"Sujet de l'échange", "À évoquer : distinction fond / crise ; mode d'action des deux traitements ; "
                                 "technique d'inhalation."}}},
        {"rinsing alone sets no box", rinse_only, F3,
         {{"La technique est-elle acquise ?", "A"},
          {"Appréciation", "1/2 acquis. À renforcer : rinçage de bouche après le corticoïde."}}},
    };
    for (const Case& c : cases) {
        const FormValues v = values(c.rep, c.fiche);
        for (const auto& [field, expected] : c.expected) {
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
    }
    // 191 characters: within the summary's limit, not cut.
    EXPECT_EQ(QString::fromStdString(at(values({}, F2), "Appréciation")).size(), 191);
}

TEST(EtapeAsthmeE2, TypedTextsGoToTheirZonesWithinTheirLimits)
{
    Answers rep = all_yes();
    rep[RAISON] = std::string("  boîte terminée  ");
    // The conclusions and the trimmed actions are joined by one space in the remarks zone. The
    // alertes text must not turn up there.
    const StepFormData data =
        data_with({{"conclusions", "Bonne maîtrise."}, {"actions", "  Chambre d'inhalation proposée. "},
                   {"alertes", "Toux"}, {"molecule", "budésonide (Pulmicort, Novopulmon)"}},
                  "ASI");
    const FormValues observance = values(rep, F5, data);
    EXPECT_EQ(at(observance, "La raison de l'interruption"), "boîte terminée");
    EXPECT_EQ(at(observance, "Remarques"), "Bonne maîtrise. Chambre d'inhalation proposée.");
    const FormValues principles = values(rep, F2, data);
    EXPECT_EQ(at(principles, "La raison de l'arrêt"), "<absent>");
    EXPECT_EQ(at(principles, "Conclusion"), "Bonne maîtrise. Chambre d'inhalation proposée.");
    EXPECT_EQ(at(principles, "Synthèse"), "Entretien 2 asthme - principes du traitement - 14/03/2025 - traitement "
                                          "de fond : budésonide (Pulmicort, Novopulmon) - acte ASI.");

    // 100 times "abc " gives 400 characters. The conclusion zone keeps 259 of them, which end on a
    // whole "abc", and adds "..." for 262 in all. The observance remarks lose nothing but the
    // trailing space, hence 399.
    std::string long_text;
    for (int i = 0; i < 100; ++i) {
        long_text += "abc ";
    }
    const StepFormData long_data = data_with({{"conclusions", long_text}});
    const std::string cut = at(values(all_yes(), F2, long_data), "Conclusion");
    EXPECT_EQ(cut, long_text.substr(0, 259) + "...");
    EXPECT_EQ(at(values(all_yes(), F5, long_data), "Remarques"), long_text.substr(0, 399));

    // Without a date the summary falls back to today's, and without a molecule it has no treatment
    // part between the date and the act.
    StepFormData undated = data_with({}, "ASS");
    undated.date.reset();
    EXPECT_EQ(at(values(all_yes(), F5, undated), "Synthèse"),
              "Entretien 2 asthme - observance - " + QDate::currentDate().toString("dd/MM/yyyy").toStdString()
                  + " - acte ASS.");
}

TEST(EtapeAsthmeE2, MalformedCatalogueEntriesAndUnknownFormsFail)
{
    const auto module = etape_asthme_e2();
    EXPECT_THROW(module->valeurs(all_yes(), data_with({}), principes(), "asthme/04_effets"), std::exception);
    // The entries leave out the type, the nature and the champ in turn.
    const std::vector<std::vector<CatalogueField>> faulty{
        {CatalogueField{.champ = "Synthèse", .nature = "texte"}},
        {CatalogueField{.champ = "Synthèse", .type = "Text"}},
        {CatalogueField{.nature = "texte", .type = "Text"}},
    };
    for (const auto& catalogue : faulty) {
        EXPECT_THROW(module->valeurs(all_yes(), data_with({}), catalogue, F2), std::exception);
    }
    // An open question answered by a boolean must raise an error instead of being written as text.
    Answers wrong = all_yes();
    wrong[RAISON] = true;
    EXPECT_THROW(module->valeurs(wrong, data_with({}), observance(), F5), std::exception);
}

TEST(EtapeAsthmeE2, WorkedCaseIsWrittenIntoTheStandIns)
{
    // The capture has to exist before the step is produced, or the warnings checked below would be
    // missed.
    const testing::LogCapture log("velmora.entretien");
    fixtures::ProducedStep produced;
    StepFormData data = data_with({{"nom", "EXEMPLE"}, {"prenom", "Test"}, {"molecule", "budésonide"},
                                   {"conclusions", "Bonne maîtrise."}},
                                  "ASI");
    // The typed reason travels in the form data, because the list given to produce_step() holds
    // just the keys answered yes.
    data._ouverts = std::map<QuestionKey, std::string>{{RAISON, "boîte terminée"}};
    // Six Girerd answers, all no, which the third form must show as "NON" and a total of "Bonne".
    data.scored = std::vector<std::optional<bool>>(6, false);
    std::vector<QuestionKey> oui = TOGGLES;
    // Leaving out these two keys amounts to answering no, which gives 4/5 on the first form, 2/3
    // on the third and both gaps in the shared subject.
    std::erase_if(oui, [](const QuestionKey& k) { return k == F2 + "|cas" || k == F5 + "#secours"; });
    fixtures::produce_step(produced, "asthme", 2, data, oui);
    ASSERT_EQ(produced.paths.size(), 3u);
    // Every value found its field and no form fell back to the generic values.
    EXPECT_EQ(log.messages(spdlog::level::warn), std::vector<std::string>{});
    const std::string subject =
        "À évoquer : quand prendre le traitement de crise ; recours trop fréquent au traitement de crise.";
    const std::vector<std::map<std::string, std::string>> expected{
        {{"compréhension", "A"},
         {"cas", "NA"},
         {"Prise de contact", "Oui"},
         {"Appréciation des connaissances",
          "4/5 acquis. À renforcer : quand prendre le traitement de crise."},
         {"Synthèse de l'entretien", "Entretien 2 asthme - principes du traitement - 14/03/2025 - traitement de "
                                     "fond : budésonide - acte ASI."},
         {"Conclusion", "Bonne maîtrise."},
         {"Sujet de l'échange", subject},
         {"La raison de l'arrêt", "<absent>"}},
        {{"La technique est-elle acquise ?", "A"},
         {"Contact", "Oui"},
         {"Présence", "Oui"},
         {"Appréciation", "2/2 acquis. Points de la fiche tous maîtrisés."},
         {"Contact avec le médecin", subject}},
        {{"importance", "A"},
         {"La raison de l'interruption", "boîte terminée"},
         {"Appréciation", "2/3 acquis. À renforcer : recours trop fréquent au traitement de crise."},
         {"Girerd 1", "NON"},
         {"Total réponses", "Bonne"}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto fields = fixtures::field_values(produced.paths[i]);
        for (const auto& [field, value] : expected[i]) {
            // A field can exist in the written file and be empty, so empty and missing are both
            // read as "<absent>".
            const std::string got = fields.contains(field) && !fields.at(field).empty() ? fields.at(field) : "<absent>";
            EXPECT_EQ(got, value) << produced.paths[i] << " / " << field;
        }
    }
    const auto pages = testing::render_pdf(produced.paths[2], produced.dir.path().toStdString());
    EXPECT_FALSE(pages.empty());
}

} // namespace ameli_etape_asthme_e2_test
} // namespace velmora::ameli
