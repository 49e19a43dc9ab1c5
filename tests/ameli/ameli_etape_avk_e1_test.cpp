/*
 * Checks how the first avk interview turns answers and free texts into the fields of its
 * evaluation form. Most tests start from a fully favourable set of answers, change a few, call
 * valeurs with a hand-made catalogue and compare the resulting fields one by one. Others look at
 * the declared questions and at lacunes, which names the themes still to be worked on. The last
 * test takes the longer path through produce_step, so that the same rules are seen in a written
 * PDF.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "ameli/ameli_etape_avk_e1.h"
#include "ameli_fixtures.h"
#include "step_production.h"
#include "support/pdf_render.h"

namespace velmora::ameli {
namespace ameli_etape_avk_e1_test {

using fixtures::bouton;

// Also the first half of every box question's key, so a change here moves both the form asked for
// and the answers given.
const FormId F = "avk/01_evaluation";

// Joins form and box with a bar: k("dose") gives "avk/01_evaluation|dose". Questions without a box
// of their own, such as "habitudes", use the bare word as key and must not go through this helper.
QuestionKey k(const std::string& champ)
{
    return F + "|" + champ;
}

// The fifteen answer boxes in table order; the ninth ("Oubli du traitement") is favourable when answered no.
const std::vector<std::string> BOXES{"AVK",
                                     "spécialité",
                                     "risques",
                                     "biologique",
                                     "dose",
                                     "Si oui, respect",
                                     "Posologie médecin",
                                     "heure de prise",
                                     "Oubli du traitement",
                                     "QUoi faire en cas d'oubli de dose",
                                     "suivi",
                                     "Noter les prise sur carnet",
                                     "Noter les oublis",
                                     "Carte traitement avk",
                                     "Intervention bénigne"};

// Every point favourable, "habitudes" known.
Answers favourable()
{
    // The box loop gives fourteen yes answers and one no, which together score 15/15. The open
    // question "autres_soignants" is left out because it takes text, not a yes or no.
    Answers rep;
    for (const std::string& box : BOXES) {
        rep[k(box)] = box != "Oubli du traitement";
    }
    // These four answers carry no point in the score. "vecu", "difficulte" and
    // "contre_indications" only choose between sentences, while "habitudes" set to false also adds
    // the daily life theme to the proposed interviews.
    rep["vecu"] = false;
    rep["habitudes"] = true;
    rep["difficulte"] = false;
    rep["contre_indications"] = true;
    return rep;
}

// One entry per box, with its states in the order the step relies on: a yes writes the first
// state, and a no or a missing answer writes the last. "PA" sits in the middle of the grids and is
// not expected by any test here.
std::vector<CatalogueField> catalogue()
{
    std::vector<CatalogueField> out;
    for (const std::string& box : BOXES) {
        // Three boxes offer OUI and NON and the other twelve offer A, PA and NA. The test of
        // unanswered questions repeats this condition to know which last state to expect, so both
        // must change together.
        const bool ouinon = box == "Oubli du traitement" || box == "suivi" || box == "Carte traitement avk";
        out.push_back(bouton(box, "q", ouinon ? std::vector<std::string>{"OUI", "NON"}
                                             : std::vector<std::string>{"A", "PA", "NA"}));
    }
    return out;
}

// The date is fixed so that the date field can be compared with the literal "05/03/2026". A test
// that wants the fallback to today resets it afterwards.
StepFormData data_with(const std::map<std::string, std::string>& valeurs)
{
    StepFormData data;
    data.valeurs = valeurs;
    data.date = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
    return data;
}

// Always asks for the evaluation form with the full catalogue. A test that needs another form
// identifier has to call valeurs itself.
FormValues values(const Answers& rep, const StepFormData& data)
{
    return etape_avk_e1()->valeurs(rep, data, catalogue(), F);
}

// Turns a missing field into a marker text, so a table of expected values can also require that a
// field was left unwritten, and a missing field shows up as a plain mismatch instead of an
// exception.
std::string at(const FormValues& v, const std::string& field)
{
    return v.contains(field) ? v.at(field).get<std::string>() : std::string("<absent>");
}

// Pins the declaration that the other tests depend on. The twenty items are the fifteen boxes plus
// "vecu", "habitudes", "difficulte", "contre_indications" and "autres_soignants".
TEST(EtapeAvkE1, StepHasFourGroupsOfTwentyItemsOnOneForm)
{
    const StepModuleTable modules = compiled_step_modules();
    const StepModuleFactory* factory = modules.trouver("ameli_etape_avk_e1");
    // Must stop the test on failure, because the factory is dereferenced on the next line. The
    // size assertions further down protect the indexed accesses in the same way.
    ASSERT_NE(factory, nullptr);
    const StepSpec step = (*factory)()->construire_etape();
    EXPECT_EQ(step.label, "Entretien 1 — Évaluation");
    EXPECT_FALSE(step.girerd);
    ASSERT_EQ(step.groups.size(), 4u);
    EXPECT_EQ(step.groups[2].title, "Carnet, carte et autres soignants");
    ASSERT_EQ(step._ouinon.size(), 4u);
    EXPECT_EQ(step._ouinon[0].size() + step._ouinon[1].size() + step._ouinon[2].size() + step._ouinon[3].size(), 20u);
    ASSERT_EQ(step._ameli.size(), 1u);
    EXPECT_EQ(step._ameli[0].fiche, F);

    // Access by position makes the order of the questions part of the check: moving a question
    // inside its group fails here even if its key is unchanged.
    EXPECT_EQ(step._ouinon[1][5]->cle, "avk/01_evaluation|QUoi faire en cas d'oubli de dose");
    EXPECT_EQ(step._ouinon[1][4]->aide_si, "oui");
    const StepItem& autres = *step._ouinon[2][4];
    EXPECT_EQ(autres.cle, "autres_soignants");
    EXPECT_TRUE(autres.ouvert);
    EXPECT_EQ(autres.exemple, "Dentiste, infirmier, kiné - vide si aucun");
    const StepItem& vecu = *step._ouinon[3][0];
    EXPECT_EQ(vecu.cle, "vecu");
    // "vecu" is attached to the form but names no box, so its answer can reach the form only
    // through a sentence.
    EXPECT_EQ(vecu.fiche, F);
    EXPECT_FALSE(vecu.champ);
}

// One row of the table below. The changes are laid over favourable(), so a row lists only what
// differs from a perfect interview; they are yes/no only, and typed answers have their own test.
struct Case {
    const char* name;
    std::map<QuestionKey, bool> changes;
    std::map<std::string, std::string> valeurs;
    std::map<std::string, std::string> expected; // "<absent>" for a field left unwritten
};

TEST(EtapeAvkE1, SummaryAndZonesFollowTheAnswers)
{
    // The score counts the fifteen boxes: the first row has two unfavourable ones, "biologique" at
    // no and "Oubli du traitement" at yes, hence 13/15. At most four weak points are named and the
    // rest are counted, so four gaps give 11/15 with a plain full stop, while five give 10/15 and
    // "et 1 autres points". The text under "actions" is appended at the end of the summary.
    const std::vector<Case> cases{
        {"INR unknown, forgets doses, diet not known",
         {{k("biologique"), false}, {k("Oubli du traitement"), true}, {"habitudes", false}},
         {},
         {{"Bilan entretien 2", "13/15 points acquis. À renforcer : surveillance par l'INR, oublis de prise. "
                                "Entretiens proposés : surveillance biologique, observance, vie quotidienne et "
                                "alimentation."},
          {"biologique", "NA"},
          {"Oubli du traitement", "OUI"},
          {"Habitudes de vie 1", "Regularite des apports en legumes verts et moderation de l'alcool expliquees ce "
                                 "jour : c'est elle qui stabilise l'INR."}}},
        {"every point favourable",
         {},
         {},
         {{"Bilan entretien 2", "15/15 points acquis. Aucune lacune identifiée : suivi de l'observance."},
          {"AVK", "A"},
          {"Oubli du traitement", "NON"},
          {"quoi faire en cas d'oubli",
           "Conduite restituée par le patient. Règle rappelée : dose rattrapable jusqu'à 8 heures après l'heure "
           "habituelle ; au-delà, on passe la prise sans jamais doubler la suivante. Tout oubli est noté sur le "
           "carnet et signalé au prochain contrôle d'INR."},
          {"Date entretien eval", "05/03/2026"}}},
        {"boxes favourable, diet not known",
         {{"habitudes", false}},
         {},
         {{"Bilan entretien 2", "15/15 points acquis. Entretiens proposés : vie quotidienne et alimentation."}}},
        {"four gaps end with a full stop",
         {{k("AVK"), false}, {k("dose"), false}, {k("suivi"), false}, {k("Carte traitement avk"), false}},
         {},
         {{"Bilan entretien 2", "11/15 points acquis. À renforcer : rôle du traitement, dose prescrite, carnet de "
                                "suivi, carte AVK présentée. Entretiens proposés : surveillance biologique, "
                                "observance, effets du traitement, vie quotidienne et alimentation."}}},
        {"five gaps count the one left",
         {{k("AVK"), false}, {k("dose"), false}, {k("suivi"), false}, {k("Carte traitement avk"), false},
          {k("Intervention bénigne"), false}},
         {{"actions", "Carnet remis."}},
         {{"Bilan entretien 2", "10/15 points acquis. À renforcer : rôle du traitement, dose prescrite, carnet de "
                                "suivi, carte AVK présentée et 1 autres points. Entretiens proposés : surveillance "
                                "biologique, observance, effets du traitement, vie quotidienne et alimentation. "
                                "Carnet remis."}}},
        {"context answers add no theme but change their sentences",
         {{"vecu", true}, {"difficulte", true}, {"contre_indications", false}},
         {},
         {{"Bilan entretien 2", "15/15 points acquis. Aucune lacune identifiée : suivi de l'observance."},
          {"Patient vit son traitement 1", "Traitement vécu comme une contrainte au quotidien : prises de sang, "
                                           "crainte du saignement, restrictions ressenties."},
          {"Vérification contre-indications 2", "Point de vigilance retrouvé au regard du RCP ou des traitements en "
                                                "cours : à préciser et à signaler au prescripteur."}}},
        {"remarks are the alerts alone when no conclusion",
         {},
         {{"conclusions", ""}, {"alertes", "saignement gencives"}, {"pharmacien", "Dr Exemple"}},
         {{"Remarques/Questions patient 2", "saignement gencives"}, {"Nom pharmacien 2", "Dr Exemple"}}},
    };
    for (const Case& c : cases) {
        // Rebuilt for each row, otherwise the changes of one row would leak into the next.
        Answers rep = favourable();
        for (const auto& [key, value] : c.changes) {
            rep[key] = value;
        }
        const FormValues v = values(rep, data_with(c.valeurs));
        for (const auto& [field, expected] : c.expected) {
            // The row name and field are added to the message because all rows share this single
            // assertion.
            EXPECT_EQ(at(v, field), expected) << c.name << " / " << field;
        }
    }
}

// An empty answer set is treated as no everywhere. That is favourable for "Oubli du traitement"
// alone, which explains the 1/15: fourteen gaps remain, four are named and "10 autres points"
// covers the others.
TEST(EtapeAvkE1, UnansweredTogglesWriteTheLastStateAndTheNoSentences)
{
    StepFormData data = data_with({});
    // Without a date the step falls back to the current day, which the date assertion below
    // computes in the same dd/MM/yyyy format.
    data.date.reset();
    const FormValues v = values({}, data);
    for (const std::string& box : BOXES) {
        const bool ouinon = box == "Oubli du traitement" || box == "suivi" || box == "Carte traitement avk";
        EXPECT_EQ(at(v, box), ouinon ? "NON" : "NA") << box;
    }
    EXPECT_EQ(at(v, "Patient vit son traitement 1"),
              "Traitement bien accepté et intégré au quotidien, sans retentissement rapporté sur la vie courante.");
    // A missing "contre_indications" also reads as no, and for this question no selects the
    // warning sentence, whereas a missing "vecu" selects the reassuring one.
    EXPECT_EQ(at(v, "Vérification contre-indications 2"),
              "Point de vigilance retrouvé au regard du RCP ou des traitements en cours : à préciser et à signaler au "
              "prescripteur.");
    EXPECT_EQ(at(v, "Bilan entretien 2"),
              "1/15 points acquis. À renforcer : rôle du traitement, indication de son AVK, risques du traitement, "
              "surveillance par l'INR et 10 autres points. Entretiens proposés : surveillance biologique, "
              "observance, effets du traitement, vie quotidienne et alimentation.");
    EXPECT_EQ(at(v, "Date entretien eval"), QDate::currentDate().toString("dd/MM/yyyy").toStdString());
    EXPECT_EQ(at(v, "Remarques/Questions patient 2"), "<absent>");
    EXPECT_EQ(at(v, "Nom pharmacien 2"), "<absent>");
    EXPECT_EQ(etape_avk_e1()->lacunes({}, data),
              (std::vector<std::string>{"surveillance", "observance", "securite", "vie_quotidienne"}));
}

// Outer blanks are removed but inner ones are kept, as the double blank in "dentiste,  kiné"
// shows. Input made only of blanks leaves the field unwritten.
TEST(EtapeAvkE1, FreeInputAndLongSummaryAreTrimmed)
{
    for (const auto& [typed, written] : std::vector<std::pair<std::string, std::string>>{
             {"  dentiste,  kiné ", "dentiste,  kiné"}, {"   ", "<absent>"}, {"", "<absent>"}}) {
        Answers rep = favourable();
        rep["autres_soignants"] = typed;
        EXPECT_EQ(at(values(rep, data_with({})), "Autres professionnels rencontrés 2"), written) << typed;
    }
    // Sixty times eight characters makes 480, enough to push the summary past its limit whatever
    // the opening sentences weigh.
    std::string actions;
    for (int i = 0; i < 60; ++i) {
        actions += "conseil ";
    }
    const std::string cut = at(values(favourable(), data_with({{"actions", actions}})), "Bilan entretien 2");
    // Counted through QString because accented letters take two bytes in UTF-8, so the std::string
    // size would be larger. The opening sentences take 70 characters, then 41 whole "conseil" with
    // their blanks bring the text to 398, and the three dots make 401. The cut falls between
    // words, never inside one.
    EXPECT_EQ(QString::fromStdString(cut).size(), 401) << cut;
    EXPECT_TRUE(cut.ends_with("conseil...")) << cut;
}

TEST(EtapeAvkE1, OtherFormsGetNothingAndAWrongAnswerTypeRaises)
{
    EXPECT_TRUE(etape_avk_e1()->valeurs(favourable(), data_with({}), catalogue(), "avk/00_adhesion").empty());
    Answers rep = favourable();
    rep["habitudes"] = std::string("oui");
    EXPECT_THROW(values(rep, data_with({})), std::exception);
    // Starts again from valid answers, so that the second exception can come only from the boolean
    // given to a text question and not from the text given to "habitudes" above.
    rep = favourable();
    rep["autres_soignants"] = true;
    EXPECT_THROW(values(rep, data_with({})), std::exception);
}

// Each altered answer opens one theme: "risques" gives "securite", "habitudes" gives
// "vie_quotidienne" and a forgotten dose gives "observance". The result follows the fixed theme
// order, not the order in which the answers were set.
TEST(EtapeAvkE1, LacunesMapThemesToTheLaterForms)
{
    Answers rep = favourable();
    EXPECT_TRUE(etape_avk_e1()->lacunes(rep, data_with({})).empty());
    rep[k("risques")] = false;
    rep["habitudes"] = false;
    rep[k("Oubli du traitement")] = true;
    EXPECT_EQ(etape_avk_e1()->lacunes(rep, data_with({})),
              (std::vector<std::string>{"observance", "securite", "vie_quotidienne"}));
}

TEST(EtapeAvkE1, WorkedCaseIsWrittenIntoTheStandIn)
{
    fixtures::ProducedStep produced;
    StepFormData data = data_with({{"nom", "EXEMPLE"}, {"prenom", "Test"}, {"pharmacien", "Dr Exemple"}});
    // Typed answers travel in this map, apart from the list of questions answered yes that is
    // passed to produce_step.
    data._ouverts = std::map<QuestionKey, std::string>{{"autres_soignants", "dentiste"}};
    std::vector<QuestionKey> oui;
    for (const std::string& box : BOXES) {
        // Both skipped boxes end up as no, with opposite effects: "biologique" becomes the single
        // gap behind 14/15, while "Oubli du traitement" keeps its point. "habitudes" is not listed
        // either, which is why the daily life theme appears in the summary.
        if (box != "Oubli du traitement" && box != "biologique") {
            oui.push_back(k(box));
        }
    }
    oui.push_back("contre_indications");
    fixtures::produce_step(produced, "avk", 1, data, oui);
    // Two files come out although the step declares one form; the evaluation form is the first of
    // them.
    ASSERT_EQ(produced.paths.size(), 2u);
    const auto fields = fixtures::field_values(produced.paths[0]);
    EXPECT_EQ(fields.at("AVK"), "A");
    EXPECT_EQ(fields.at("biologique"), "NA");
    EXPECT_EQ(fields.at("Oubli du traitement"), "NON");
    EXPECT_EQ(fields.at("Carte traitement avk"), "OUI");
    EXPECT_EQ(fields.at("Autres professionnels rencontrés 2"), "dentiste");
    EXPECT_EQ(fields.at("Nom pharmacien 2"), "Dr Exemple");
    EXPECT_EQ(fields.at("Date entretien eval"), "05/03/2026");
    EXPECT_EQ(fields.at("Bilan entretien 2"),
              "14/15 points acquis. À renforcer : surveillance par l'INR. Entretiens proposés : surveillance "
              "biologique, vie quotidienne et alimentation.");
    // Correct field values do not prove that the document can be displayed, so the file is
    // rendered as well.
    const auto pages = testing::render_pdf(produced.paths[0], produced.dir.path().toStdString());
    EXPECT_FALSE(pages.empty());
}

} // namespace ameli_etape_avk_e1_test
} // namespace velmora::ameli
