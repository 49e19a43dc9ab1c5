/*
 * Checks how the yes answers of the third asthma interview become boxes, sentences and dates on
 * three forms: treatment effects, triggering factors, and a conclusion that repeats the findings
 * of the first two. A test lists the keys answered yes, yes() turns them into answers, values()
 * passes them with a catalogue to the module's valeurs(), and at() reads a field back. The keys
 * carry no form id, so one set of answers can be put to any of the three forms. The catalogue
 * provides the boxes and their states, whereas most text zones are expected without being listed
 * in it. The last test checks the written files.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "ameli/ameli_etape_asthme_e3.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/log_capture.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_etape_asthme_e3_test {

using fixtures::bouton;
using fixtures::texte;

const FormId F04 = "asthme/04_effets";
const FormId F06 = "asthme/06_facteurs";
const FormId F07 = "asthme/07_conclusion";

// These are box names and not question keys, and the two don't match one to one: "effets" becomes
// Oui for ei_toux alone as well as for ei_fond alone, and "autres" stays Non when bb_ains is yes
// without autres_ttt.
const std::vector<std::string> BOXES_04{"effets", "crise", "autres", "grippe", "présence", "orientation", "contact"};
// Pairs a question key with the box it sets. The order matters: the step test compares it index by
// index with the fourth group of questions, and the sentences name the factors in this order, so
// it decides which ones come before the cut in the contact subject. Box names must match exactly,
// with or without accents.
const std::vector<std::pair<QuestionKey, std::string>> FACTEURS{
    {"acariens", "Les acariens et moisissures"}, {"animaux", "Les animaux domestiques"}, {"pollens", "Les pollens"},
    {"aliments", "Les aliments"},                {"pollution_ext", "atmospherique"},      {"pollution_int", "interieur"},
    {"tabac_actif", "Tabac actif"},              {"tabac_passif", "Tabac passif"},        {"infections", "infection"},
    {"stress", "facteurs"},                      {"meteo", "temps"}};
const std::vector<std::string> BOXES_07{"Questions effets",
                                        "Questions facteurs",
                                        "Présence d\u2019un accompagnant effet",
                                        "Orientation du patient effet",
                                        "Prise de contact effet",
                                        "Présence d\u2019un accompagnant facteurs",
                                        "Orientation du patient facteurs",
                                        "Prise de contact facteurs"};

// One memo box, the eleven factors and three follow-up boxes make 15 names.
std::vector<std::string> boxes_06()
{
    std::vector<std::string> out{"Mémo facteurs déclenchants"};
    for (const auto& [key, box] : FACTEURS) {
        out.push_back(box);
    }
    for (const char* box : {"présence", "orientation", "contact"}) {
        out.emplace_back(box);
    }
    return out;
}

// The order of the states carries meaning: the first is written for yes and the second for no.
// "Date" is the one text zone listed; zones such as "conseils" are absent here and still come back
// from valeurs().
std::vector<CatalogueField> catalogue(const std::vector<std::string>& boxes)
{
    std::vector<CatalogueField> out;
    for (const std::string& box : boxes) {
        out.push_back(bouton(box, "q", {"Oui", "Non"}));
    }
    out.push_back(texte("Date"));
    return out;
}

// Any id other than F04 and F06 gets the boxes of the conclusion form. An unknown id therefore
// reaches the module, and the error a test sees for it comes from valeurs() and not from this
// helper.
std::vector<CatalogueField> catalogue_of(const FormId& fiche)
{
    return catalogue(fiche == F04 ? BOXES_04 : fiche == F06 ? boxes_06() : BOXES_07);
}

// The date is fixed so that sentences and date fields can be compared with the literal 14/03/2025.
StepFormData data_with(const std::map<std::string, std::string>& valeurs, std::optional<std::string> act = {})
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2025, 3, 14), QTime(10, 0));
    data.billing_code = std::move(act);
    return data;
}

// Keys that aren't listed are left out instead of being set to false, so the tests also rely on a
// missing answer being treated as no.
Answers yes(const std::vector<QuestionKey>& keys)
{
    Answers rep;
    for (const QuestionKey& key : keys) {
        rep[key] = true;
    }
    return rep;
}

FormValues values(const Answers& rep, const FormId& fiche, const StepFormData& data = data_with({}))
{
    return etape_asthme_e3()->valeurs(rep, data, catalogue_of(fiche), fiche);
}

// Absence gets a text of its own, which lets the tables below state that a field must not be
// written.
std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : std::string("<absent>");
}

TEST(EtapeAsthmeE3, StepAsksTwentyTwoTogglesInFiveGroupsForThreeForms)
{
    const StepModuleTable modules = compiled_step_modules();
    const StepModuleFactory* factory = modules.trouver("ameli_etape_asthme_e3");
    // ASSERT ends the test here, before the null pointer would be dereferenced on the next line.
    ASSERT_NE(factory, nullptr);
    const StepSpec step = (*factory)()->construire_etape();
    EXPECT_EQ(step.label, "Entretien 3 - Effets du traitement et facteurs déclenchants");
    EXPECT_FALSE(step.girerd);
    std::vector<std::size_t> sizes;
    for (const StepItems& group : step._ouinon) {
        sizes.push_back(group.size());
        for (const StepItemRef& item : group) {
            EXPECT_FALSE(item->ouvert) << item->cle;
            // Two kinds of item have no aide_si: grippe and memo, which do carry help, and the
            // three follow-up toggles, which carry none. For the remaining items the help is tied
            // to the answer "oui".
            const bool help_on_no = item->cle == "grippe" || item->cle == "memo";
            const bool silent = item->cle == "accompagnant" || item->cle == "orientation" || item->cle == "contact";
            EXPECT_EQ(item->aide.empty(), silent) << item->cle;
            EXPECT_EQ(item->aide_si, help_on_no || silent ? std::nullopt : std::optional<std::string>("oui"))
                << item->cle;
        }
    }
    // 3 + 3 + 1 + 11 + 4 gives the 22 toggles.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 1, 11, 4}));
    for (std::size_t i = 0; i < FACTEURS.size(); ++i) {
        EXPECT_EQ(step._ouinon[3][i]->cle, FACTEURS[i].first);
        EXPECT_EQ(step._ouinon[3][i]->champ, FACTEURS[i].second);
        EXPECT_EQ(step._ouinon[3][i]->fiche, F06);
    }
    ASSERT_EQ(step._ameli.size(), 3u);
    EXPECT_EQ(step._ameli[0].fiche, F04);
    EXPECT_EQ(step._ameli[2].fiche, F07);
    // Index 6 of the factor group is tabac_actif. Its third help line ends with a web address, and
    // the call below shows that an address passed to etape_asthme_e3() replaces the default one.
    EXPECT_EQ(step._ouinon[3][6]->aide[2], "Donner le 3989 ou https://www.tabac-info-service.fr.");
    EXPECT_EQ(etape_asthme_e3("https://exemple.test")->construire_etape()._ouinon[3][6]->aide[2],
              "Donner le 3989 ou https://exemple.test.");
}

// With no answers the boxes read Non and the text zones still get full sentences, so an empty
// interview doesn't give an empty form.
TEST(EtapeAsthmeE3, NoAnswerGivesTheNoStatesAndTheNoSentences)
{
    const FormValues effets = values({}, F04);
    for (const std::string& box : BOXES_04) {
        EXPECT_EQ(at(effets, box), "Non") << box;
    }
    EXPECT_EQ(at(effets, "conseils"), "Aucun effet indésirable signalé avec le traitement de fond. Rinçage de bouche "
                                      "après chaque prise rappelé en prévention.");
    EXPECT_EQ(at(effets, "lesquels"), "Aucun effet indésirable signalé avec le traitement de crise.");
    EXPECT_EQ(at(effets, "traitements"), "Aucun autre traitement déclaré, automédication comprise.");
    EXPECT_EQ(at(effets, "Interagir"), "Aucun autre traitement à confronter : recherche d'interaction sans objet.");
    EXPECT_EQ(at(effets, "Conclusion"), "Pas de question ni de remarque en fin d'entretien.");
    EXPECT_EQ(at(effets, "Appréciation"),
              "Effets du traitement de fond : aucun signalé. Traitement de crise : aucun signalé. Traitements "
              "associés : aucun autre traitement déclaré. Vaccination antigrippale : non faite, vaccination proposée "
              "à l'officine.");
    // The contact subject and its date go together, and neither is written without a yes to
    // contact.
    EXPECT_EQ(at(effets, "échange"), "<absent>");
    EXPECT_EQ(at(effets, "Date"), "<absent>");

    const FormValues facteurs = values({}, F06);
    for (const std::string& box : boxes_06()) {
        EXPECT_EQ(at(facteurs, box), "Non") << box;
    }
    // The key has a single p on this form, and at() finds it under that exact spelling only. The
    // first sentence depends on memo, the second on the number of factors answered yes.
    EXPECT_EQ(at(facteurs, "Apréciation"),
              "Facteurs déclenchants non identifiés à ce jour : mémo remis à compléter d'ici au prochain entretien. "
              "Aucun facteur retrouvé parmi les 11 de la grille.");

    const FormValues conclusion = values({}, F07);
    // The same interview date goes into four fields of the conclusion form, two for the effects
    // and two for the factors.
    for (const char* date : {"Date effects 2", "Date facteurs déclencheurs", "Date effet 2", "Date facteurs"}) {
        EXPECT_EQ(at(conclusion, date), "14/03/2025") << date;
    }
    for (const std::string& box : BOXES_07) {
        EXPECT_EQ(at(conclusion, box), "Non") << box;
    }
    EXPECT_EQ(at(conclusion, "Synthèse entretien facteurs"), "Entretien facteurs déclenchants du 14/03/2025.");
    // The conclusion form must repeat the appreciations of the other two forms word for word, so
    // they are compared with those results and not with a second copy of the text.
    EXPECT_EQ(at(conclusion, "Appréciation connaissance effet 2"), at(effets, "Appréciation"));
    EXPECT_EQ(at(conclusion, "Appréciation connaissance facteurs"), at(facteurs, "Apréciation"));
    // The 8 boxes, 4 dates and 3 texts checked above make 15. The exact total covers the remaining
    // fields too, and fails if the module writes one more, for instance in the evaluation part of
    // the form.
    EXPECT_EQ(conclusion.size(), 18u);
}

// The contact subject lists the points found, joined by " ; ". A flu vaccination that isn't done
// is one of them, so contact alone already gives a subject and a date, while contact with grippe
// leaves nothing to report and both fields stay absent.
TEST(EtapeAsthmeE3, EffectsFormFollowsTheAnswers)
{
    struct Case {
        const char* name;
        std::vector<QuestionKey> yes;
        std::map<std::string, std::string> expected;
    };
    // The two treatment questions are independent. With bb_ains but not autres_ttt, "traitements"
    // still says that nothing was declared while "Interagir" reports the drug; with autres_ttt but
    // not bb_ains, the search is described as finding none.
    const std::vector<Case> cases{
        {"contact, vaccinated, nothing else", {"contact", "grippe"}, {{"échange", "<absent>"}, {"Date", "<absent>"}}},
        {"contact, not vaccinated",
         {"contact"},
         {{"échange", "Sujet : vaccination antigrippale non réalisée."}, {"Date", "14/03/2025"}}},
        {"cough alone",
         {"ei_toux", "contact", "grippe"},
         {{"effets", "Oui"},
          {"conseils", "Toux ou gêne respiratoire au décours immédiat de l'inhalation. Conseil : prendre le "
                       "traitement de crise et consulter rapidement le médecin pour lui décrire ce phénomène."},
          {"Appréciation", "Effets du traitement de fond : toux au décours de l'inhalation. Traitement de crise : "
                           "aucun signalé. Traitements associés : aucun autre traitement déclaré. Vaccination "
                           "antigrippale : à jour."},
          {"échange", "Sujet : toux ou gêne respiratoire au décours de l'inhalation."}}},
        {"both background effects",
         {"ei_fond", "ei_toux", "ei_crise", "autres_ttt"},
         {{"conseils", "Voix rauque, gêne pharyngée ou candidose, et toux au décours de l'inhalation. Conseil : "
                       "rinçage de bouche avec crachat après chaque prise ; la gêne immédiate après la bouffée est à "
                       "faire voir rapidement au médecin."},
          {"lesquels", "Tremblements, palpitations ou céphalées après le traitement de crise. Conseil : effet "
                       "passager et sans gravité ; en revanche plus de 3 prises par semaine en dehors de l'effort "
                       "signalent un asthme insuffisamment contrôlé, à revoir avec le prescripteur."},
          {"traitements", "Autres traitements en cours, sans bêtabloquant, aspirine ni AINS identifié."},
          {"Interagir", "Recherche sur les broncho-constricteurs (bêtabloquants, collyres compris, aspirine, AINS), "
                        "les dépresseurs respiratoires et les irritants en aérosol : aucun repéré."},
          {"Appréciation", "Effets du traitement de fond : gêne pharyngée et toux au décours de l'inhalation. "
                           "Traitement de crise : tremblements ou palpitations, expliqués comme passagers. "
                           "Traitements associés : aucun broncho-constricteur repéré. Vaccination antigrippale : non "
                           "faite, vaccination proposée à l'officine."}}},
        {"beta-blocker without other treatments",
         {"bb_ains", "contact", "ei_fond"},
         {{"autres", "Non"},
          {"conseils", "Voix rauque, gêne pharyngée ou candidose oropharyngée. Conseil : se rincer la bouche et "
                       "cracher après chaque prise, chambre d'inhalation si besoin ; une candidose se traite sans "
                       "arrêter le traitement de fond."},
          {"traitements", "Aucun autre traitement déclaré, automédication comprise."},
          {"Interagir", "Bêtabloquant (collyre compris), aspirine ou AINS repéré : peut resserrer les bronches et "
                        "participer au non-contrôle de l'asthme. À signaler au prescripteur, rien n'est arrêté au "
                        "comptoir."},
          {"échange", "Sujet : effets ORL du corticoïde inhalé ; bêtabloquant, aspirine ou AINS associé au "
                      "traitement de l'asthme ; vaccination antigrippale non réalisée."}}},
        {"other treatments with a beta-blocker",
         {"autres_ttt", "bb_ains"},
         {{"traitements",
           "Autres traitements en cours, dont un bêtabloquant (collyre compris), de l'aspirine ou un AINS."},
          {"Appréciation", "Effets du traitement de fond : aucun signalé. Traitement de crise : aucun signalé. "
                           "Traitements associés : bêtabloquant, aspirine ou AINS repéré, à signaler au "
                           "prescripteur. Vaccination antigrippale : non faite, vaccination proposée à l'officine."}}},
    };
    for (const Case& c : cases) {
        const FormValues v = values(yes(c.yes), F04);
        for (const auto& [field, expected] : c.expected) {
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
    }
}

// The subject needs both contact and at least one factor. It names up to four factors and counts
// the others: five give "et 1 autres", six give "et 2 autres". The memo answer changes the
// appreciation but not the subject.
TEST(EtapeAsthmeE3, FactorsFormCountsAndNamesTheFactorsFound)
{
    struct Case {
        const char* name;
        std::vector<QuestionKey> yes;
        std::string appreciation; // empty: not checked
        std::string subject;
    };
    const std::vector<Case> cases{
        {"memo and three factors",
         {"memo", "acariens", "pollens", "tabac_actif", "contact"},
         "Le patient identifie ses facteurs déclenchants. Facteurs retrouvés (3/11) : acariens et moisissures ; "
         "pollens ; tabac actif.",
         "Sujet : facteurs déclenchants identifiés avec le patient - acariens et moisissures ; pollens ; tabac "
         "actif."},
        {"no factor, contact", {"memo", "contact"}, "", "<absent>"},
        {"four factors",
         {"acariens", "animaux", "pollens", "aliments", "contact"},
         "",
         "Sujet : facteurs déclenchants identifiés avec le patient - acariens et moisissures ; animaux domestiques ; "
         "pollens ; aliments ou additifs."},
        {"five factors",
         {"acariens", "animaux", "pollens", "aliments", "stress", "contact"},
         "",
         "Sujet : facteurs déclenchants identifiés avec le patient - acariens et moisissures ; animaux domestiques ; "
         "pollens ; aliments ou additifs et 1 autres."},
        {"six factors",
         {"acariens", "animaux", "pollens", "aliments", "tabac_actif", "stress", "contact"},
         "",
         "Sujet : facteurs déclenchants identifiés avec le patient - acariens et moisissures ; animaux domestiques ; "
         "pollens ; aliments ou additifs et 2 autres."},
        {"factors without contact", {"acariens"}, "", "<absent>"},
    };
    for (const Case& c : cases) {
        const FormValues v = values(yes(c.yes), F06);
        // Skipping the empty entries keeps the cases that are about the subject free of the longer
        // appreciation text.
        if (!c.appreciation.empty()) {
            EXPECT_EQ(at(v, "Apréciation"), c.appreciation) << c.name;
        }
        EXPECT_EQ(at(v, "Contact avec le médecin du patient"), c.subject) << c.name;
        // The date must be present exactly when a subject is, so its expected value is derived
        // from the subject.
        EXPECT_EQ(at(v, "Date"), c.subject == "<absent>" ? "<absent>" : "14/03/2025") << c.name;
    }

    // Contact and the eleven factors are answered yes, but not memo, which is why the memo box is
    // still Non at the end.
    std::vector<QuestionKey> every{"contact"};
    for (const auto& [key, box] : FACTEURS) {
        every.push_back(key);
    }
    const FormValues all = values(yes(every), F06);
    // 11 factors less the 4 named leaves 7.
    EXPECT_TRUE(at(all, "Contact avec le médecin du patient").ends_with(" et 7 autres.")) << all.dump();
    // The length is taken in QString units, since std::string::size() would count two bytes for an
    // accented letter.
    EXPECT_EQ(QString::fromStdString(at(all, "Apréciation")).size(), 375);
    EXPECT_EQ(at(all, "Tabac actif"), "Oui");
    EXPECT_EQ(at(all, "Mémo facteurs déclenchants"), "Non");
}

TEST(EtapeAsthmeE3, FreeTextsFeedTheRemarksAndSyntheses)
{
    std::string long_text;
    for (int i = 0; i < 60; ++i) {
        long_text += "mots ";
    }
    long_text.pop_back(); // 299 characters
    // The two typed texts take different paths: the conclusions fill the remark zones, and the
    // actions go to the effects synthesis after "Conseils délivrés".
    const StepFormData data = data_with({{"conclusions", long_text}, {"actions", "Rinçage rappelé."},
                                         {"molecule", "budésonide (Pulmicort, Novopulmon)"}},
                                        "ASI");
    const Answers rep = yes({"questions"});
    // The typed text takes precedence over the stock sentence for a yes to questions, and its 299
    // characters fit whole on this form.
    EXPECT_EQ(at(values(rep, F04, data), "Conclusion"), long_text);
    // The trailing space is part of the field name.
    EXPECT_EQ(at(values(rep, F06, data), "Remarques/Questions du patient "), long_text);
    const FormValues conclusion = values(rep, F07, data);
    for (const char* zone : {"Tx effets 2", "Tx facteurs"}) {
        // The conclusion form has shorter zones: 259 characters, which here end on a whole "mots",
        // and then "..." make 262.
        EXPECT_EQ(at(conclusion, zone), long_text.substr(0, 259) + "...") << zone;
    }
    EXPECT_EQ(at(conclusion, "Questions effets"), "Oui");
    EXPECT_EQ(at(conclusion, "Synthèse entretien effet 2"),
              "Entretien effets du traitement du 14/03/2025 - traitement de fond : budésonide (Pulmicort, Novopulmon) "
              "- acte ASI. Conseils délivrés : Rinçage rappelé.");
    // With no typed text, a yes to questions gives the stock sentence.
    EXPECT_EQ(at(values(rep, F04), "Conclusion"), "Le patient a posé des questions pendant l'entretien.");
}

TEST(EtapeAsthmeE3, StatesComeFromTheCatalogueAndFaultsRaise)
{
    // With the states reversed, a yes must give "Non", which proves that the module takes the
    // first state of the entry and doesn't write a fixed "Oui".
    const std::vector<CatalogueField> reversed{bouton("grippe", "q", {"Non", "Oui"}), bouton("crise", "q", {})};
    const FormValues v = etape_asthme_e3()->valeurs(yes({"grippe"}), data_with({}), reversed, F04);
    EXPECT_EQ(at(v, "grippe"), "Non");
    // A box without states and a box missing from the catalogue are both left unwritten, without
    // an error.
    EXPECT_EQ(at(v, "crise"), "<absent>");
    EXPECT_EQ(at(v, "autres"), "<absent>");
    // Text zones don't depend on the catalogue: this one is written although the two entries above
    // don't mention it.
    EXPECT_TRUE(v.contains("conseils"));

    EXPECT_THROW(values({}, "asthme/01_evaluation"), std::exception);
    Answers wrong;
    // A toggle must hold a boolean; text under its key raises an error, even when it reads "oui".
    wrong["grippe"] = std::string("oui");
    EXPECT_THROW(values(wrong, F04), std::exception);
}

TEST(EtapeAsthmeE3, WorkedCaseIsWrittenIntoTheStandIns)
{
    // Declared ahead of the production so that any warning logged during it is captured.
    const testing::LogCapture log("velmora.entretien");
    fixtures::ProducedStep produced;
    const StepFormData data =
        data_with({{"nom", "EXEMPLE"}, {"prenom", "Test"}, {"molecule", "budésonide"}, {"conclusions", "Gêne le soir."}},
                  "ASI");
    // As grippe is yes and ei_fond is the only effect, the subject on the first form is reduced to
    // a single point. The two factors give 2/11 on the second.
    fixtures::produce_step(produced, "asthme", 3, data,
                           {"ei_fond", "grippe", "memo", "acariens", "pollens", "questions", "orientation", "contact"});
    ASSERT_EQ(produced.paths.size(), 3u);
    // Every value found its field and no form fell back to the generic values.
    EXPECT_EQ(log.messages(spdlog::level::warn), std::vector<std::string>{});
    // One map per form, in the order of produced.paths. The last three entries make sure that the
    // evaluation fields of the conclusion form stay empty, as this interview has nothing to put in
    // them.
    const std::vector<std::map<std::string, std::string>> expected{
        {{"effets", "Oui"},
         {"crise", "Non"},
         {"grippe", "Oui"},
         {"orientation", "Oui"},
         {"présence", "Non"},
         {"Conclusion", "Gêne le soir."},
         {"entretien", "Entretien effets du traitement du 14/03/2025 - traitement de fond : budésonide - acte ASI."},
         {"échange", "Sujet : effets ORL du corticoïde inhalé."},
         {"Date", "14/03/2025"}},
        {{"Mémo facteurs déclenchants", "Oui"},
         {"Les pollens", "Oui"},
         {"Tabac actif", "Non"},
         {"contact", "Oui"},
         {"Apréciation", "Le patient identifie ses facteurs déclenchants. Facteurs retrouvés (2/11) : acariens et "
                         "moisissures ; pollens."},
         {"Contact avec le médecin du patient",
          "Sujet : facteurs déclenchants identifiés avec le patient - acariens et moisissures ; pollens."}},
        {{"Questions effets", "Oui"},
         {"Prise de contact facteurs", "Oui"},
         {"Présence d\u2019un accompagnant effet", "Non"},
         {"Tx facteurs", "Gêne le soir."},
         {"Date effects 2", "14/03/2025"},
         {"Synthèse entretien facteurs",
          "Entretien facteurs déclenchants du 14/03/2025 - traitement de fond : budésonide - acte ASI."},
         {"Questions évaluation", "<absent>"},
         {"Tx évaluation", "<absent>"},
         {"Date évaluation", "<absent>"}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto fields = fixtures::field_values(produced.paths[i]);
        for (const auto& [field, value] : expected[i]) {
            // Fields of the written file that hold an empty text count as absent, like those that
            // don't exist.
            const std::string got = fields.contains(field) && !fields.at(field).empty() ? fields.at(field) : "<absent>";
            EXPECT_EQ(got, value) << produced.paths[i] << " / " << field;
        }
    }
    // Rendering the conclusion form checks that the written file can still be opened and drawn,
    // which reading its fields alone wouldn't show.
    const auto pages = testing::render_pdf(produced.paths[2], produced.dir.path().toStdString());
    EXPECT_FALSE(pages.empty());
}

} // namespace ameli_etape_asthme_e3_test
} // namespace velmora::ameli
