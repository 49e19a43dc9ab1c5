// What each step leaves empty on its forms, and what it fills, read back from the shipped stand-ins once the
// engine has written them: no rule of the engine (identity, dates, complements) writes a field that the step
// leaves empty under the answers given, a contact date above all while the prescriber was not contacted; and a
// list typed under a question counts as that question answered yes.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/unicode_text.h"
#include "step_production.h"

namespace velmora::ameli {
namespace fields_left_empty_test {

// The expectations apply to the trimmed value. "lacks" is stricter than a plain search: the field
// must hold some text and that text must not contain the given words. A field the form does not
// have fails under every expectation, including "empty".
enum class Expect { empty, filled, equals, lacks };

struct FieldCheck {
    const char* field;
    Expect expect;
    // Read only for equals and lacks, so entries expecting empty or filled leave it out.
    const char* text = ""; // what the value equals, or lacks
};

struct FormCheck {
    const char* fiche;
    std::vector<FieldCheck> fields;
};

// One scenario: a step, the answers given to it, and what its written forms must then hold. The
// cases are built by position, so a new member belongs at the end with a default, as "given" has;
// inserted earlier, it would shift the values of the existing cases.
struct Case {
    const char* name;
    const char* cle;
    int num;
    // These are handed to produce_step apart from the step data, so a question listed here does
    // not appear in "given" as well. A key may be short, like "contact", or carry its form and
    // field, like "avk/02_surveillance|contact".
    std::vector<QuestionKey> oui;
    std::map<std::string, std::string> texts; // over the full context, an empty text removing the key
    std::map<QuestionKey, std::string> typed; // the free inputs, every other one left empty
    std::vector<FormCheck> forms;
    std::map<QuestionKey, std::optional<bool>> given {}; // the toggles' record; none: the checkboxes alone
};

// The short names keep the tables below readable; typed_lists adds Q and L for the two
// expectations that need a text.
constexpr Expect E = Expect::empty;
constexpr Expect F = Expect::filled;

// Every text a step reads, the patient's identity and context included, so that a field left empty is left so
// by a rule and not for want of a source.
StepFormData context(const Case& c)
{
    // Starts from the complete data and only then applies the case's differences, so a case states
    // just what it changes. For example {"actions", ""} removes the advice and leaves the other
    // texts in place.
    StepFormData data = fixtures::full_context();
    for (const auto& [key, text] : c.texts) {
        // An empty text erases the key instead of storing "", which makes the source truly absent
        // for the engine. A case therefore cannot use this map to test a key present with an empty
        // value.
        if (text.empty()) {
            data.valeurs.erase(key);
        } else {
            data.valeurs[key] = text;
        }
    }
    // This replaces the free inputs as a whole, unlike the texts above, which are merged one by
    // one. Whatever a case does not type is absent.
    data._ouverts = c.typed;
    // An empty map means that the case says nothing about toggles, so the record from the full
    // context is left as it is. To state that a toggle was left untouched, a case has to list it
    // with an empty optional.
    if (!c.given.empty()) {
        data._ouinon = c.given;
    }
    return data;
}

// Several cases come in pairs that differ by the contact answer and check the same fields both
// ways. In AVK 3, "Date 2" is expected empty without contact and filled with it. The second half
// proves that the field can be written at all, so the first half cannot pass merely because the
// field is never filled. When adding a field expected empty, look for a case where it is filled.
const std::vector<Case>& cases()
{
    // Contact alone does not fill everything. In AVK 3, removing "actions" empties the subject of
    // the exchange while its date is still written. In AOD 2 the subject is filled but "Date"
    // stays empty. In Asthma 3, contact with "grippe" leaves both the exchange and its date empty,
    // whereas contact with "pollens" fills them. Changing one of these rules for one treatment
    // must not carry it over to the others.
    static const std::vector<Case> all {
        {"AVK 3, no contact with the prescriber",
         "avk",
         3,
         {"surdosage", "autres_traitements", "questions_patient"},
         {},
         {},
         {{"avk/04_effets",
           {{"Date 2", E},
            {"Sujet de l'echange 2", E},
            {"interactions medicamenteuses 2", E},
            {"Synthèse de l\u2019entretien et duré 2", F},
            {"Appréciation sur le niveau de connaissance du patient 2", F},
            {"Remarques/Questions patien 2", F}}},
          {"avk/05_vie_quotidienne", {{"Date", E}, {"echange", E}, {"synthèse", F}, {"Appréciation", F}}},
          {"avk/06_conclusion",
           {{"Questions évaluation", E},
            {"Tx évaluation 2", E},
            {"Date évaluation 2", E},
            {"Questions surveillance", E},
            {"Tx surveillance 2", E},
            {"Date surveillance 2", E},
            {"Questions observance", E},
            {"Tx observance 2", E},
            {"Date observance 2", E},
            {"Date effets 2", F},
            {"Tx effets 2", F},
            {"Appréciation connaissance effet 2", F}}}}},
        {"AVK 3, prescriber contacted",
         "avk",
         3,
         {"contact"},
         {},
         {},
         {{"avk/04_effets", {{"Date 2", F}, {"Sujet de l'echange 2", F}, {"interactions medicamenteuses 2", F}}},
          {"avk/05_vie_quotidienne", {{"Date", F}, {"echange", F}}},
          {"avk/06_conclusion", {{"Tx effets 2", E}, {"Tx évaluation 2", E}, {"Date évaluation 2", E}}}}},
        {"AVK 3, contacted without advice typed",
         "avk",
         3,
         {"contact"},
         {{"actions", ""}},
         {},
         {{"avk/04_effets", {{"Date 2", F}, {"Sujet de l'echange 2", E}}},
          {"avk/05_vie_quotidienne", {{"Date", F}, {"echange", E}}}}},
        {"AVK 2, no contact",
         "avk",
         2,
         {"avk/02_surveillance|INR"},
         {},
         {},
         {{"avk/02_surveillance", {{"Date de l'échange", E}, {"Sujet de l'échange", E}, {"Synthèse", F}}},
          {"avk/03_observance", {{"Date de l'échange", E}, {"Sujet de l'échange", E}, {"Appréciation", F}}}}},
        {"AVK 2, prescriber contacted",
         "avk",
         2,
         {"avk/02_surveillance|contact"},
         {},
         {},
         {{"avk/02_surveillance", {{"Date de l'échange", F}, {"Sujet de l'échange", F}}},
          {"avk/03_observance", {{"Date de l'échange", F}, {"Sujet de l'échange", F}}}}},
        {"AVK 1, no other caregiver typed",
         "avk",
         1,
         {},
         {},
         {{"autres_soignants", "   "}},
         {{"avk/01_evaluation", {{"Autres professionnels rencontrés 2", E}, {"Date entretien eval", F}}}}},
        {"AOD 1, apixaban, dose not known, nothing to remark",
         "aod",
         1,
         {"aod/01_evaluation|SI oui, respect", "aod/01_evaluation|Pour le Xarelto"},
         {{"molecule", "apixaban (Eliquis)"}, {"conclusions", ""}, {"alertes", ""}},
         {{"poids", "non pesé"}},
         {{"aod/01_evaluation",
           {{"Pour le Xarelto", E},
            {"SI oui, respect", E},
            {"Remarques/Questions patient", E},
            {"Autres professionnels rencontrés", E},
            {"Date entretien initial", F},
            {"Nombre observance", F},
            {"Date observance", E},
            {"Date surveillance", E},
            {"Date effets", E},
            {"Date vie", E}}}}},
        {"AOD 2, no contact",
         "aod",
         2,
         {"aod/02_observance|Conscience de l'observance"},
         {},
         {},
         {{"aod/02_observance",
           {{"Sujet de l'echange", E},
            {"Sujet de l'echange 2", E},
            {"Date", E},
            {"Date entretien", E},
            {"Synthese entretien", F},
            {"Remarques/Questions patient", F}}},
          {"aod/03_surveillance", {{"SUJET DE L'ECHANGE", E}, {"Date", E}, {"Synthèse de l'entretien", F}}}}},
        {"AOD 2, contacted, no free text",
         "aod",
         2,
         {"aod/02_observance|Prise de contact"},
         {{"conclusions", ""}, {"alertes", ""}, {"actions", ""}},
         {},
         {{"aod/02_observance", {{"Sujet de l'echange", F}, {"Remarques/Questions patient", E}, {"Date", E}}},
          {"aod/03_surveillance", {{"SUJET DE L'ECHANGE", F}, {"Remarques/Questions patient", E}}}}},
        {"AOD 3, prescriber contacted, questions without conclusions",
         "aod",
         3,
         {"contact", "questions"},
         {{"conclusions", ""}},
         {},
         {{"aod/04_effets", {{"Date", E}, {"Sujet de l'echange", F}, {"SI oui, lesquels signes", E}}},
          {"aod/05_vie_quotidienne", {{"Date", E}, {"Sujet de l'echange", F}}},
          {"aod/06_conclusion",
           {{"Tx effets", E},
            {"Tx vie", E},
            {"Tx fin", E},
            {"Date effets", F},
            {"Questions évaluation", E},
            {"Tx évaluation", E},
            {"Date évaluation", E},
            {"Questions observance", E},
            {"Tx observance", E},
            {"Date observance", E},
            {"Questions surveillance", E},
            {"Tx surveillance", E},
            {"Date surveillance", E}}}}},
        {"AOD 3, no contact",
         "aod",
         3,
         {},
         {},
         {{"signes_ressentis", "ecchymoses"}},
         {{"aod/04_effets", {{"Date", E}, {"Sujet de l'echange", E}, {"SI oui, lesquels signes", F}}},
          {"aod/05_vie_quotidienne", {{"Date", E}, {"Sujet de l'echange", E}}},
          {"aod/06_conclusion", {{"Tx effets", E}}}}},
        {"Asthma 1, the education programme's block",
         "asthme",
         1,
         {"pourquoi"},
         {},
         {},
         {{"asthme/01_evaluation",
           {{"Date", E},
            {"Durée", E},
            {"Date principe 1", E},
            {"Date technique 1", E},
            {"Date effets 1", E},
            {"Date observance 1", E},
            {"Date facteurs 1", E},
            {"Nombre principes", F},
            {"Bilan", F}}}}},
        {"Asthma 2, no contact",
         "asthme",
         2,
         {"asthme/02_principes|compréhension"},
         {},
         {},
         {{"asthme/02_principes", {{"Sujet de l'échange", E}, {"Synthèse de l'entretien", F}}},
          {"asthme/03_inhalation", {{"Contact avec le médecin", E}}},
          {"asthme/05_observance", {{"Sujet de l'échange", E}}}}},
        {"Asthma 3, no contact",
         "asthme",
         3,
         {"ei_toux", "acariens"},
         {},
         {},
         {{"asthme/04_effets", {{"échange", E}, {"Date", E}, {"entretien", F}}},
          {"asthme/06_facteurs", {{"Contact avec le médecin du patient", E}, {"Date", E}}},
          {"asthme/07_conclusion",
           {{"Questions évaluation", E},
            {"Tx évaluation", E},
            {"Date évaluation", E},
            {"Présence d\u2019un accompagnant évaluation", E},
            {"Tx effets 2", F},
            {"Date effects 2", F}}}}},
        {"Asthma 3, contacted without any reason",
         "asthme",
         3,
         {"contact", "grippe"},
         {},
         {},
         {{"asthme/04_effets", {{"échange", E}, {"Date", E}}},
          {"asthme/06_facteurs", {{"Contact avec le médecin du patient", E}, {"Date", E}}}}},
        {"Asthma 3, contacted with reasons",
         "asthme",
         3,
         {"contact", "pollens"},
         {},
         {},
         {{"asthme/04_effets", {{"échange", F}, {"Date", F}}},
          {"asthme/06_facteurs", {{"Contact avec le médecin du patient", F}, {"Date", F}}}}},
        {"Oral anticancer 3, no earlier column, nothing typed",
         "anticancer",
         3,
         {"prise_reguliere"},
         {{"alertes", ""}},
         {},
         {{"anticancer/00_liaison", {{"008 Echanges", E}, {"001 Nom ", F}, {"006 Coordonnees officine", F}}},
          {"anticancer/01_conclusion",
           {{"Champ de texte 1", E},
            {"Champ de texte 2", E},
            {"Champ de texte 4", E},
            {"Champ de texte 5", E},
            {"Prevoir présence entretien initial", E},
            {"Prevoir orientation entretien vie quod", E},
            {"Champ de texte 3", F},
            {"Champ de texte 6", F}}}}},
    };
    // The table is a function-local static, built at the first call, so the returned reference
    // stays valid until the program ends.
    return all;
}

// Applied to each value read back, so that a field holding nothing but blanks counts as empty and
// outer spaces do not spoil an exact comparison.
std::string trimmed(const std::string& text)
{
    return core::python_trimmed_utf8(text);
}

// A list typed under a question ("Si oui, lesquels") is a declaration: its untouched toggle counts as yes on the
// forms, and no sentence states the absence of what was typed; a toggle answered NON keeps its box.
const std::vector<Case>& typed_lists()
{
    // Shared by two cases with opposite results: with the toggles untouched the boxes read OUI,
    // and with both toggles answered NON the boxes stay NON although the same lists are typed.
    const std::map<QuestionKey, std::string> both {{"liste_traitements", "amiodarone 200 mg, lévothyroxine"},
                                                   {"liste_automedication", "ibuprofène en cas de douleurs"}};
    // The typed reason and its toggle have separate keys: this one, with "#", goes into the free
    // inputs, while "asthme/05_observance|arret" goes into the record of toggles.
    const QuestionKey raison = "asthme/05_observance#raison_arret";
    constexpr Expect Q = Expect::equals;
    constexpr Expect L = Expect::lacks;
    // Each list declares only its own question: typing the other treatments gives OUI for them and
    // leaves the medicine cabinet at NON, and the reverse holds for self-medication. In either
    // case the sentence saying that no interaction was identified must disappear, since it claims
    // that neither was declared. That sentence is expected only when both lists hold nothing but
    // spaces and invisible characters, which do not count as typed. A typed reason works the same
    // way for asthma: "arret" reads "A", but "NA" once the toggle is answered NON, and the reason
    // itself is still written.
    static const std::vector<Case> all {
        {"AVK 3, both lists typed, toggles untouched",
         "avk",
         3,
         {},
         {},
         both,
         {{"avk/04_effets",
           {{"autre traitement que AOD", Q, "OUI"},
            {"Medocs armoire a pharmacie", Q, "OUI"},
            {"SI oui, lesquels trairtements 2", Q, "amiodarone 200 mg, lévothyroxine"},
            {"SI oui, lesquels pharmacie 2", Q, "ibuprofène en cas de douleurs"},
            {"interactions medicamenteuses 2", E}}}}},
        {"AVK 3, the other treatments alone typed",
         "avk",
         3,
         {},
         {},
         {{"liste_traitements", "amiodarone"}},
         {{"avk/04_effets",
           {{"autre traitement que AOD", Q, "OUI"},
            {"Medocs armoire a pharmacie", Q, "NON"},
            {"interactions medicamenteuses 2", E}}}}},
        {"AVK 3, the self-medication alone typed",
         "avk",
         3,
         {},
         {},
         {{"liste_automedication", "aspirine"}},
         {{"avk/04_effets",
           {{"autre traitement que AOD", Q, "NON"},
            {"Medocs armoire a pharmacie", Q, "OUI"},
            {"interactions medicamenteuses 2", E}}}}},
        {"AVK 3, lists typed under toggles answered NON",
         "avk",
         3,
         {},
         {},
         both,
         {{"avk/04_effets",
           {{"autre traitement que AOD", Q, "NON"},
            {"Medocs armoire a pharmacie", Q, "NON"},
            {"SI oui, lesquels trairtements 2", F},
            {"interactions medicamenteuses 2", E}}}},
         {{"autres_traitements", false}, {"armoire", false}}},
        {"AVK 3, lists blank to the eye, toggles untouched",
         "avk",
         3,
         {},
         {},
         {{"liste_traitements", " \u200b\u2060 "}, {"liste_automedication", "\ufeff"}},
         {{"avk/04_effets",
           {{"autre traitement que AOD", Q, "NON"},
            {"Medocs armoire a pharmacie", Q, "NON"},
            {"interactions medicamenteuses 2", Q,
             "Aucun autre traitement ni automédication déclarés : pas d'interaction identifiée."}}}},
         {{"autres_traitements", std::nullopt}, {"armoire", std::nullopt}}},
        {"Asthma 2, the interruption's reason typed, toggle untouched",
         "asthme",
         2,
         {},
         {},
         {{raison, "boîte terminée"}},
         {{"asthme/05_observance",
           {{"arret", Q, "A"},
            {"La raison de l'interruption", Q, "boîte terminée"},
            {"Appréciation", L, "raison de l'interruption"}}}}},
        {"Asthma 2, the interruption's reason typed, toggle answered NON",
         "asthme",
         2,
         {},
         {},
         {{raison, "boîte terminée"}},
         {{"asthme/05_observance", {{"arret", Q, "NA"}, {"La raison de l'interruption", F}}}},
         {{"asthme/05_observance|arret", false}}},
    };
    return all;
}

// Produces the forms of one step for real, then reads them back from disk and tests each listed
// field. Fields that a case does not list are not looked at, so a passing case says nothing about
// them.
void check_case(const Case& c)
{
    // Loaded for its list of forms only: produce_step receives the treatment and number and not
    // this object. Both must describe the same step, or the pairing below would label files with
    // the wrong form.
    const StepSpec step = fixtures::shipped_step(c.cle, c.num);
    // Declared outside the call so that it is still alive while the files behind its paths are
    // read.
    fixtures::ProducedStep produced;
    fixtures::produce_step(produced, c.cle, c.num, context(c), c.oui);
    std::map<FormId, std::filesystem::path> written;
    // The n-th path belongs to the n-th form entry of the step. The loop stops at the shorter of
    // the two lists, so a form that was not produced is missing from the map and is reported by
    // the assertion below.
    for (std::size_t i = 0; i < produced.paths.size() && i < step._ameli.size(); ++i) {
        // Relies on each entry reached here naming its form.
        written[*step._ameli[i].fiche] = produced.paths[i];
    }
    for (const FormCheck& form : c.forms) {
        // A fatal assertion leaves only this function: the remaining forms of the case are
        // skipped, but the calling loop goes on with the next case. It must come before the calls
        // to written.at, which would throw for a missing form.
        ASSERT_TRUE(written.contains(form.fiche)) << c.name << " / " << form.fiche;
        // Names and values are read separately because a field without an entry among the values
        // is treated as empty further down. Without the list of names, a misspelt field in a table
        // would pass for one correctly left empty.
        const std::set<std::string> names = fixtures::field_names(written.at(form.fiche));
        const std::map<std::string, std::string> values = fixtures::field_values(written.at(form.fiche));
        for (const FieldCheck& check : form.fields) {
            if (!names.contains(check.field)) {
                // Records the failure without stopping, so the other fields of the same form are
                // still checked.
                ADD_FAILURE() << c.name << " / " << form.fiche << " has no field " << check.field;
                continue;
            }
            const auto it = values.find(check.field);
            const std::string value = it == values.end() ? std::string() : trimmed(it->second);
            // Gives the full path to the failing field, for example "AVK 2, no contact /
            // avk/02_surveillance / Synthèse", as many cases check fields of the same name.
            const std::string where = std::string(c.name) + " / " + form.fiche + " / " + check.field;
            switch (check.expect) {
            case Expect::empty:
                EXPECT_EQ(value, "") << where;
                break;
            case Expect::filled:
                EXPECT_NE(value, "") << where;
                break;
            case Expect::equals:
                EXPECT_EQ(value, check.text) << where;
                break;
            case Expect::lacks:
                // An empty text contains no words at all and would satisfy the search below, so
                // the value is first required to be there.
                EXPECT_NE(value, "") << where;
                EXPECT_EQ(value.find(check.text), std::string::npos) << where << " : " << value;
                break;
            }
        }
    }
}

TEST(FieldsLeftEmpty, EachStepLeavesEmptyWhatItsAnswersGiveNoSourceFor)
{
    // All cases run inside one test, and the case name in each message is what tells them apart.
    for (const Case& c : cases()) {
        check_case(c);
    }
}

TEST(FieldsLeftEmpty, ATypedListDeclaresItsUntouchedQuestionYes)
{
    // Uses the same check as the test above; what differs is that these cases type free inputs,
    // and some of them record toggles, instead of listing yes answers.
    for (const Case& c : typed_lists()) {
        check_case(c);
    }
}

// The synthesis zones ask for the duration; no step of the sequences' close writes one, not even the duration
// the panel measured.
TEST(FieldsLeftEmpty, NoSynthesisCarriesTheMeasuredDuration)
{
    // Covers the last step of three treatments; the anticancer one is not in the list.
    for (const char* cle : {"avk", "aod", "asthme"}) {
        // Only the treatment and the step number matter here. The empty members leave the full
        // context unchanged except for the free inputs, which are cleared, and since no form is
        // listed the checks are made directly below.
        const Case c {"", cle, 3, {}, {}, {}, {}};
        fixtures::ProducedStep produced;
        fixtures::produce_step(produced, cle, 3, context(c), {});
        // Counted over all the forms of one treatment and reset for the next, so one treatment
        // cannot make up for another.
        int syntheses = 0;
        for (const std::filesystem::path& path : produced.paths) {
            for (const auto& [field, value] : fixtures::field_values(path)) {
                // The prefix stops before the accent and so matches both "Synthèse" and
                // "Synthese". It is case-sensitive: the lower-case "synthèse" of
                // "avk/05_vie_quotidienne" is not examined.
                if (field.starts_with("Synth")) {
                    ++syntheses;
                    // Searches for the two digits anywhere in the text, so "137" would fail as
                    // well. Context data that brings these digits into a synthesis would therefore
                    // break this test.
                    EXPECT_EQ(value.find("37"), std::string::npos) << cle << " / " << field << " : " << value;
                }
            }
        }
        // Keeps the test from passing on nothing: if the fields were renamed or no longer written,
        // the loop above would find none and check none.
        EXPECT_GE(syntheses, 2) << cle;
    }
}

} // namespace fields_left_empty_test
} // namespace velmora::ameli
