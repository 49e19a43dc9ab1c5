/*
 * Checks how a step's data becomes the values of form fields: identity rows, address lines, the
 * observance answers with their total, and the complements typed by hand. The value tests build a
 * small list of fields and some step data, call one function and compare the whole returned map,
 * so a field missing from the expected map is a claim that nothing is written there. The helpers
 * return fresh objects, which lets a test erase or alter entries without touching the next one.
 * The needs test goes further and reads a questionnaire catalogue from a temporary folder, and the
 * gap test works on group titles instead of values.
 */
#include <gtest/gtest.h>

#include "ameli/fiches_catalogue.h"
#include "ameli/fiches_complements.h"
#include "ameli/fiches_girerd.h"
#include "ameli/fiches_identite.h"
#include "ameli_fixtures.h"

namespace velmora::ameli {
namespace fiches_valeurs_test {

using fixtures::bouton;
using fixtures::texte;

// Each key holds a different text, so a value read from the wrong source shows up in the
// comparison. There is no address key here: the address test adds its own, and "012 Adresse" stays
// unwritten with this data alone.
StepFormData identite()
{
    StepFormData data;
    data.valeurs = {{"nom", "EXEMPLE"},        {"prenom", "Test"},         {"naissance", "01/02/1950"},
                    {"age", "75"},             {"medecin", "Dr Traitant"}, {"prescripteur", "Dr Onco"},
                    {"pharmacien", "M. Pharma"}, {"pharmacie", "Pharmacie Centrale"}, {"num_secu", "1 50 02"},
                    {"poids", "70"},           {"molecule", "Warfarine"},  {"traitements", "Metformine"},
                    {"regime", "01"}};
    // This day differs from the clock that identity_of passes, so an expected 14/03/2025 proves
    // that the step's own date was used.
    data.date = QDateTime(QDate(2025, 3, 14), QTime(10, 15));
    return data;
}

// The order of the names is kept, so a case can put a numbered field before the plain one. Results
// are keyed by the full field name, order number and trailing space included, as in "003 NIR ".
FormValues identity_of(const std::vector<std::string>& names, const StepFormData& data = identite())
{
    std::vector<CatalogueField> fields;
    for (const std::string& name : names) {
        fields.push_back(texte(name));
    }
    // The fixed clock makes the fallback predictable: once data.date is reset, a "Date" field
    // reads 05/03/2025 whatever the day of the run.
    return _valeurs_identite(fields, data, [] { return QDateTime(QDate(2025, 3, 5), QTime(9, 0)); });
}

TEST(FichesIdentite, FieldNamesGetTheirRowValueOnTheFirstFieldOfEachRow)
{
    // The delicate cases are the near-duplicates. "Nom pharmacien" wins over "Nom pharmacien 2"
    // even when listed second, "Autres médicaments prescrits" must not receive the prescribed
    // molecule, and "Date 2" and "Date effets 2" stay out while "Date" is filled. For numbered
    // treatment rows only the first gets the molecule.
    const struct {
        std::vector<std::string> champs;
        FormValues attendu;
    } cases[] = {
        {{"Nom", "Prénom", "Date de naissance", "Âge"},
         {{"Nom", "EXEMPLE"}, {"Prénom", "Test"}, {"Date de naissance", "01/02/1950"}, {"Âge", "75"}}},
        {{"Nom et prénom", "Médecin traitant", "Nom du pharmacien", "Nom de la pharmacie"},
         {{"Nom et prénom", "EXEMPLE Test"}, {"Médecin traitant", "Dr Traitant"}, {"Nom du pharmacien", "M. Pharma"},
          {"Nom de la pharmacie", "Pharmacie Centrale"}}},
        {{"Nom pharmacien 2", "Nom pharmacien"}, {{"Nom pharmacien", "M. Pharma"}}},
        {{"Médecin prescripteur"}, {{"Médecin prescripteur", "Dr Onco"}}},
        {{"Autres médicaments prescrits", "Médicaments prescrits"},
         {{"Autres médicaments prescrits", "Metformine"}, {"Médicaments prescrits", "Warfarine"}}},
        {{"003 NIR ", "004 Poids", "003 Âge", "007 Traitement prescrit 1", "007 Traitement prescrit 2"},
         {{"003 NIR ", "1 50 02"}, {"004 Poids", "70"}, {"003 Âge", "75"}, {"007 Traitement prescrit 1", "Warfarine"}}},
        {{"Date", "Date 2", "Date effets 2"}, {{"Date", "14/03/2025"}}},
        {{"Date de l'entretien"}, {{"Date de l'entretien", "14/03/2025"}}},
        {{"012 Adresse", "RÉGIME"}, {{"RÉGIME", "01"}}},
    };
    for (const auto& c : cases) {
        const FormValues got = identity_of(c.champs);
        // Objects of nlohmann::json keep their keys sorted, so the order in which fields were
        // filled does not count. The first field name identifies the failing case.
        EXPECT_EQ(nlohmann::json(got), nlohmann::json(c.attendu)) << c.champs.front();
    }
}

TEST(FichesIdentite, MissingSourcesWriteNothing)
{
    // Each removal has its own outcome: the combined name shrinks to the surname with no stray
    // space, the prescriber falls back on the treating doctor, and the date falls back on the
    // clock.
    StepFormData data = identite();
    data.valeurs.erase("prenom");
    data.valeurs.erase("prescripteur");
    data.date.reset();
    EXPECT_EQ(identity_of({"Nom et prénom", "Médecin prescripteur", "Date"}, data),
              FormValues({{"Nom et prénom", "EXEMPLE"}, {"Médecin prescripteur", "Dr Traitant"}, {"Date", "05/03/2025"}}));
    // With no source left, even the fallback for the prescriber has nothing to give, and the keys
    // are absent instead of present with an empty text.
    data.valeurs.clear();
    EXPECT_TRUE(identity_of({"Nom et prénom", "Médecin prescripteur", "Prénom"}, data).empty());
    // The label alone is not enough: a button called "Nom" is no text field, so the surname is not
    // written into it.
    const std::vector<CatalogueField> toggle{bouton("Nom", "Nom", {"Oui"})};
    EXPECT_TRUE(_valeurs_identite(toggle, identite()).empty());
}

TEST(FichesIdentite, AddressesAreSpreadOverTheirLines)
{
    StepFormData data = identite();
    data.valeurs["adresse"] = "3 place du Marché, Bâtiment B, 12345 Exempleville";
    data.valeurs["adresse_pharmacie"] = "10 rue de la Gare, 12345 Exempleville";
    // "Adresse" without a suffix takes the patient's address whole, which leaves "Adresse_2" and
    // "Adresse_3" to the pharmacy's address, split at its comma.
    EXPECT_EQ(identity_of({"Adresse", "Adresse_2", "Adresse_3"}, data),
              FormValues({{"Adresse", "3 place du Marché, Bâtiment B, 12345 Exempleville"},
                          {"Adresse_2", "10 rue de la Gare"},
                          {"Adresse_3", "12345 Exempleville"}}));
    // Without a plain "Adresse", the two suffixed lines carry the patient's address instead. They
    // are filled in the order of their suffixes, not of the list, and the last line takes whatever
    // parts remain, joined by commas.
    EXPECT_EQ(identity_of({"Adresse_3", "Adresse_2"}, data),
              FormValues({{"Adresse_2", "3 place du Marché"}, {"Adresse_3", "Bâtiment B, 12345 Exempleville"}}));
    // An address made of commas and spaces has no part to write, so it counts as missing. The
    // pharmacy's lines stay where they were and do not move up into "Adresse".
    data.valeurs["adresse"] = " , ,";
    EXPECT_EQ(identity_of({"Adresse", "Adresse_2", "Adresse_3"}, data),
              FormValues({{"Adresse_2", "10 rue de la Gare"}, {"Adresse_3", "12345 Exempleville"}}));

    // The uneven spacing around the commas checks that parts are trimmed before they are joined
    // again with a comma and one space.
    const std::string adresse = "3 place du Marché , Bâtiment B,12345 Exempleville";
    using Lines = std::map<std::string, std::string>;
    EXPECT_EQ(repartir({"a"}, adresse), (Lines{{"a", "3 place du Marché, Bâtiment B, 12345 Exempleville"}}));
    EXPECT_EQ(repartir({"a", "b", "c"}, adresse),
              (Lines{{"a", "3 place du Marché"}, {"b", "Bâtiment B"}, {"c", "12345 Exempleville"}}));
    // Three parts over four fields give three entries: the spare field is left out of the map, not
    // mapped to an empty text.
    EXPECT_EQ(repartir({"a", "b", "c", "d"}, adresse).size(), 3u);
    EXPECT_TRUE(repartir({}, adresse).empty());
    EXPECT_TRUE(repartir({"a"}, std::nullopt).empty());
}

// Only a leading number followed by a label is dropped, along with outer spaces. A trailing number
// survives, as in "Traitement prescrit 2", because it tells rows apart, and "12" stays whole since
// removing it would leave no label.
TEST(FichesIdentite, FieldNamesLoseTheirOrderNumber)
{
    for (const auto& [nom, attendu] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, ""}, {"", ""}, {"12", "12"}, {" 007 Traitement prescrit 2 ", "Traitement prescrit 2"},
             {"003 NIR ", "NIR"}}) {
        EXPECT_EQ(libelle_champ(nom), attendu) << nom.value_or("None");
    }
}

// The position of each question is the index indice_girerd must return for it, and also its
// position in StepFormData::scored. Reordering this list breaks both the recognition test and the
// box test.
const std::vector<std::string> GIRERD_Q{
    "Ce matin, avez-vous oublié de prendre votre médicament ?",
    "Depuis la dernière fois, avez-vous été en panne de médicament ?",
    "Vous est-il arrivé de prendre votre traitement en retard par rapport à l'heure habituelle ?",
    "Vous est-il arrivé de ne pas prendre votre traitement par oubli (mémoire) ?",
    "Avez-vous arrêté de prendre votre traitement en le trouvant plus néfaste qu'utile ?",
    "Pensez-vous avoir trop de médicaments à prendre ?",
};

TEST(FichesGirerd, QuestionsAreRecognisedByTheirWordingInTheSecondPerson)
{
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(indice_girerd(GIRERD_Q[static_cast<std::size_t>(i)]), i);
    }
    // This statement mentions the morning and the treatment but does not address the patient, so
    // it must not be taken for the first question.
    EXPECT_EQ(indice_girerd("Prend son traitement le matin"), std::nullopt);
    EXPECT_EQ(indice_girerd(std::nullopt), std::nullopt);
    EXPECT_EQ(indice_girerd(""), std::nullopt);
    // The sentence shares "matin" with question 0 and "trop de" with question 5; the expected
    // result is the lower index.
    EXPECT_EQ(indice_girerd("Avez-vous trop de cachets le matin ?"), 0);
}

// Boxes G0 to G5 sit at indices 0 to 5 and the total at index 6. The next tests rely on these
// positions when they alter single fields.
std::vector<CatalogueField> observance_form()
{
    std::vector<CatalogueField> fields;
    for (std::size_t i = 0; i < 6; ++i) {
        fields.push_back(bouton("G" + std::to_string(i), GIRERD_Q[i], {"OUI", "NON"}));
    }
    fields.push_back(bouton("Total", "Total réponses NON", {"Bonne", "Faible", "Non"}));
    return fields;
}

// The total follows the number of NON answers: six give "Bonne", four give "Faible", three give
// "Non". An unanswered question leaves its box unwritten and is not counted as NON, so three NON
// with three blanks total "Non", like three NON with three OUI.
TEST(FichesGirerd, BoxesAndTotalFollowTheAnswersWrittenOnTheForm)
{
    using Scored = std::vector<std::optional<bool>>;
    // A false answer is written as NON and a true one as OUI; the empty optional stands for a
    // question not answered. A list shorter than six behaves as if its missing end were
    // unanswered.
    const auto n = std::optional<bool>(false);
    const auto o = std::optional<bool>(true);
    const auto u = std::optional<bool>();
    const struct {
        std::optional<Scored> scored;
        FormValues attendu;
    } cases[] = {
        {std::nullopt, FormValues::object()},
        {Scored{u, u, u, u, u, u}, FormValues::object()},
        {Scored{n, n, n, n, n, n},
         {{"G0", "NON"}, {"G1", "NON"}, {"G2", "NON"}, {"G3", "NON"}, {"G4", "NON"}, {"G5", "NON"}, {"Total", "Bonne"}}},
        {Scored{n, o, n, n, o, n},
         {{"G0", "NON"}, {"G1", "OUI"}, {"G2", "NON"}, {"G3", "NON"}, {"G4", "OUI"}, {"G5", "NON"}, {"Total", "Faible"}}},
        {Scored{n, o, n, o, n, o},
         {{"G0", "NON"}, {"G1", "OUI"}, {"G2", "NON"}, {"G3", "OUI"}, {"G4", "NON"}, {"G5", "OUI"}, {"Total", "Non"}}},
        {Scored{n, u, n, u, n, u}, {{"G0", "NON"}, {"G2", "NON"}, {"G4", "NON"}, {"Total", "Non"}}},
        {Scored{n, n, n}, {{"G0", "NON"}, {"G1", "NON"}, {"G2", "NON"}, {"Total", "Non"}}},
    };
    for (const auto& c : cases) {
        StepFormData data;
        data.scored = c.scored;
        EXPECT_EQ(nlohmann::json(_valeurs_girerd(observance_form(), data)), nlohmann::json(c.attendu));
    }
}

TEST(FichesGirerd, OnlyTwoStateButtonBoxesCountAndTheTotalNeedsThreeStates)
{
    std::vector<CatalogueField> fields = observance_form();
    // Each change disqualifies or keeps one field: a box with a single state and a text field are
    // skipped, while nature "partage" is still accepted. Six NON answers thus leave four written
    // boxes, G2 to G5, and the total is "Faible", not "Bonne".
    fields[0].etats = std::vector<std::string>{"OUI"};
    fields[1].nature = "texte";
    fields[2].nature = "partage";
    // A total offering two states cannot express the three results, so it is passed over and
    // "Total 2" receives the value.
    fields[6].etats = std::vector<std::string>{"Bonne", "Faible"};
    fields.push_back(bouton("Total 2", "Total réponses", {"Bonne", "Faible", "Non"}, "autre"));
    StepFormData data;
    data.scored = std::vector<std::optional<bool>>(6, false);
    EXPECT_EQ(nlohmann::json(_valeurs_girerd(fields, data)),
              nlohmann::json({{"G2", "NON"}, {"G3", "NON"}, {"G4", "NON"}, {"G5", "NON"}, {"Total 2", "Faible"}}));
}

TEST(FichesGirerd, ThematicGroupsReviewingAGapAreMarked)
{
    // signaler_lacunes changes the titles in place, so each scenario starts from a new step;
    // otherwise a mark from an earlier call would remain.
    const auto make = [] {
        StepSpec step;
        step.groups = {{.title = "Observance"}, {.title = "Surveillance"}, {.title = "Évaluation"}};
        // The lists run parallel to step.groups: the first holds the items of the first group, and
        // so on.
        step._ouinon = {{fixtures::item("a", "A", "avk/03_observance")},
                        {fixtures::item("b", "B", "avk/02_surveillance"), fixtures::item("c", "C")},
                        {fixtures::item("d", "D", "avk/01_evaluation")}};
        return step;
    };
    StepSpec step = make();
    // The theme "inconnu" matches no group and is ignored without disturbing the mark on the known
    // one.
    signaler_lacunes(step, std::set<std::string>{"observance", "inconnu"});
    EXPECT_EQ(step.groups[0].title, "\u25B6 Observance");
    EXPECT_EQ(step.groups[1].title, "Surveillance");
    EXPECT_EQ(step.groups[2].title, "Évaluation");
    step = make();
    signaler_lacunes(step, std::set<std::string>{"surveillance", "observance"});
    EXPECT_EQ(step.groups[1].title, "\u25B6 Surveillance");
    // No set at all and an empty set must behave alike, marking nothing.
    for (const std::optional<std::set<std::string>>& none : {std::optional<std::set<std::string>>(),
                                                            std::optional(std::set<std::string>{})}) {
        step = make();
        EXPECT_EQ(signaler_lacunes(step, none).groups[0].title, "Observance");
    }
    step = make();
    // Four groups against three item lists no longer pair up, so no title is marked, not even the
    // one whose theme was asked for.
    step.groups.push_back({.title = "En trop"});
    EXPECT_EQ(signaler_lacunes(step, std::set<std::string>{"observance"}).groups[0].title, "Observance");
}

} // namespace fiches_valeurs_test
} // namespace velmora::ameli

namespace velmora::ameli {
namespace fiches_valeurs_test {

// The folder is declared before the AmeliFiches built on its path, so it is destroyed after it.
// Swapping the two members would reverse that.
struct ComplementsFixture {
    fixtures::TempAmeli folder;
    std::unique_ptr<AmeliFiches> fiches;
    StepSpec step;

    ComplementsFixture()
    {
        // The catalogue has to be on disk before the AmeliFiches is built on this folder. It mixes
        // in fields that must not create a need or a target, such as the yes/no "Posologie" and
        // the suffixed "Adresse_2", and repeats "004 Poids" on both forms.
        folder.write("questionnaires.json", R"({
          "anticancer/00_liaison": [
            {"champ": "003 NIR ", "question": "NIR", "nature": "texte"},
            {"champ": "004 Poids", "question": "Poids", "nature": "texte"},
            {"champ": "Coordonnées du service 2", "question": "c", "nature": "texte"},
            {"champ": "Coordonnées du service", "question": "c", "nature": "texte"},
            {"champ": "Posologie", "question": "p", "nature": "ouinon", "etats": ["OUI", "NON"]},
            {"champ": "Autres traitements", "question": "t", "nature": "texte"},
            {"champ": "Traitement prescrit 2", "question": "t", "nature": "texte"}],
          "anticancer/01_conclusion": [
            {"champ": "Adresse", "question": "a", "nature": "texte"},
            {"champ": "Adresse 1", "question": "a", "nature": "texte"},
            {"champ": "Adresse_2", "question": "a", "nature": "texte"},
            {"champ": "004 Poids", "question": "Poids", "nature": "texte"}]})");
        fiches = std::make_unique<AmeliFiches>(folder.base(), StepModuleTable{});
        // The middle entry names no form, so the search for needs has to step over it and still
        // reach the conclusion form.
        step._ameli = {FormEntry{.fiche = "anticancer/00_liaison"}, FormEntry{},
                       FormEntry{.fiche = "anticancer/01_conclusion"}};
    }
};

// The order is kept, so comparing the keys also checks the order in which needs are presented.
std::vector<std::string> keys_of(const std::vector<ComplementNeed>& needs)
{
    std::vector<std::string> keys;
    for (const ComplementNeed& need : needs) {
        keys.push_back(need.cle);
    }
    return keys;
}

TEST(FichesComplements, NeededWhenATextFieldWantsItAndNothingElseGivesIt)
{
    ComplementsFixture f;
    std::vector<ComplementNeed> needs = complements_a_saisir(*f.fiches, f.step, "anticancer", {});
    EXPECT_EQ(keys_of(needs),
              (std::vector<std::string>{"num_secu", "adresse", "poids", "service_hospitalier", "traitements"}));
    EXPECT_EQ(needs[0].libelle, "N° de sécurité sociale");
    EXPECT_EQ(needs[0].exemple, "1 00 00 00 000 000");
    using Targets = std::vector<std::pair<FormId, std::string>>;
    EXPECT_EQ(needs[1].cibles,
              (Targets{{"anticancer/01_conclusion", "Adresse"}, {"anticancer/01_conclusion", "Adresse 1"}}));
    // A field present on two forms gives one need with two targets, so the weight is asked for
    // once.
    EXPECT_EQ(needs[2].cibles,
              (Targets{{"anticancer/00_liaison", "004 Poids"}, {"anticancer/01_conclusion", "004 Poids"}}));

    // Questions of the step that already feed a field remove its need. The item for "004 Poids"
    // clears the weight on both forms, and the two treatment items together clear "traitements".
    f.step._ouinon = {{std::make_shared<const StepItem>(StepItem{.cle = "q", .champ = "004 Poids"}),
                       std::make_shared<const StepItem>(StepItem{.cle = "r", .champ = "Autres traitements"}),
                       std::make_shared<const StepItem>(StepItem{.cle = "s", .champ = "Traitement prescrit 2"})}};
    // The last argument lists the keys already known, which drops two more needs and leaves the
    // hospital service alone.
    needs = complements_a_saisir(*f.fiches, f.step, "anticancer", {"num_secu", "adresse"});
    EXPECT_EQ(keys_of(needs), (std::vector<std::string>{"service_hospitalier"}));
    EXPECT_TRUE(complements_a_saisir(*f.fiches, StepSpec{}, "avk", {}).empty());
}

TEST(FichesComplements, TypedTextsFillTheirFieldsOnThisFormOnly)
{
    // "Adresse 1" is listed before "Adresse", yet the street must land in "Adresse": address lines
    // are ordered by name, not by target order. The targets on form "g" must not appear when form
    // "f" is asked for.
    const std::vector<ComplementNeed> besoins{
        {.cle = "adresse", .cibles = {{"f", "Adresse 1"}, {"f", "Adresse"}}},
        {.cle = "traitements", .cibles = {{"f", "T1"}, {"f", "T2"}, {"g", "T3"}}},
        {.cle = "poids", .cibles = {{"g", "Poids"}}},
        {.cle = "num_secu", .cibles = {{"f", "NIR"}}},
    };
    using Saisies = std::map<std::string, std::string>;
    // An address is split over its lines, whereas a list of treatments is repeated whole in each
    // of its fields. In the last case nothing is written, for four separate reasons: the weight
    // belongs to "g", one text is only spaces, one only invisible characters, and one key has no
    // need.
    const struct {
        Saisies saisies;
        FormValues attendu;
    } cases[] = {
        {{{"adresse", "3 place du Marché, Bâtiment B, 12345 Exempleville"}},
         {{"Adresse", "3 place du Marché"}, {"Adresse 1", "Bâtiment B, 12345 Exempleville"}}},
        {{{"adresse", " 3 place du Marché "}}, {{"Adresse", "3 place du Marché"}}},
        {{{"traitements", "Metformine, atorvastatine"}},
         {{"T1", "Metformine, atorvastatine"}, {"T2", "Metformine, atorvastatine"}}},
        {{{"poids", "72"}, {"num_secu", "   "}, {"traitements", " \u200b\ufeff "}, {"inconnu", "x"}},
         FormValues::object()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nlohmann::json(_valeurs_complements(c.saisies, besoins, "f")), nlohmann::json(c.attendu));
    }
    // With a single target there is nothing to spread, so the address stays on one line.
    const std::vector<ComplementNeed> single{{.cle = "adresse", .cibles = {{"f", "Adresse"}}}};
    EXPECT_EQ(_valeurs_complements(Saisies{{"adresse", "8 rue des Tilleuls, 12345 Exempleville"}}, single, "f"),
              FormValues({{"Adresse", "8 rue des Tilleuls, 12345 Exempleville"}}));
    EXPECT_TRUE(_valeurs_complements(std::nullopt, besoins, "f").empty());
    EXPECT_TRUE(_valeurs_complements(Saisies{{"poids", "72"}}, std::nullopt, "g").empty());
    // The same weight that form "f" ignored is written once its own form is requested.
    EXPECT_EQ(_valeurs_complements(Saisies{{"poids", "72"}}, besoins, "g"), FormValues({{"Poids", "72"}}));
}

} // namespace fiches_valeurs_test
} // namespace velmora::ameli
