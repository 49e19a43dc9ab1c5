/*
 * Checks the path from a catalogue and a customer's answers to the request that is sent.
 * catalogue_utilisable first drops malformed entries, reponses_initiales gives the starting
 * answers of an entry, contexte_profil works out what to ask about the person, and
 * questions_visibles and manquants decide what is shown and what is still missing. payload then
 * assembles profile and answers into one object. Inputs are parsed from JSON text, and results are
 * mostly compared as text, so the key order of the ordered objects is part of what is checked.
 */
#include "otc/consultation_request.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json_text.h"

namespace velmora::otc {
namespace consultation_request_test {

using Json = nlohmann::ordered_json;

// Without ASCII escaping, accented letters stay as they are and expected texts can be written
// plainly.
std::string texte(const Json& value)
{
    return core::dump_json(value, {.ensure_ascii = false});
}

std::string texte(const OtcProfileContext& context)
{
    return texte(Json(context));
}

std::vector<std::string> ids(const std::vector<OtcQuestion>& questions)
{
    std::vector<std::string> out;
    for (const auto& question : questions) {
        out.push_back(question.at("id").get<std::string>());
    }
    return out;
}

// An entry whose questions show by each kind of condition.
Json entree_conditions()
{
    // temp has no condition and shows in each case. sympt is the id of no question here, yet its
    // answer drives three conditions: they look up the answers, not the list of questions.
    return Json::parse(R"({
        "id": "fievre", "libelle": "Fièvre", "type": "symptome",
        "questions": [
            {"id": "temp", "libelle": "Température", "options": []},
            {"id": "plage", "libelle": "Plage", "options": [], "si": {"temp": {"min": 38, "max": 40}}},
            {"id": "liste", "libelle": "Liste", "options": [], "si": {"sympt": ["toux", "gorge"]}},
            {"id": "vrai", "libelle": "Vrai", "options": [], "si": {"sympt": true}},
            {"id": "faux", "libelle": "Faux", "options": [], "si": {"sympt": false}}
        ]})");
}

// The two demander_ flags follow the person and not the values given: a child is asked for a
// weight even when the text "abc" reads as null. A value that does not apply is dropped, so a girl
// marked as a child loses "enceinte" and keeps her weight, where " 12,5 " becomes the number 12.5.
TEST(ContexteProfil, ReadsChildWeightAdultWomanPregnancyAndIgnoresOtherPublics)
{
    struct Cas {
        const char* profil;
        const char* attendu;
    };
    const Cas cas[] = {
        {"null",
         R"({"sexe": null, "public": null, "enfant": false, "poids": null, "grossesse": null, "traitement": null, )"
         R"("demander_poids": false, "demander_grossesse": false})"},
        {"{}",
         R"({"sexe": null, "public": null, "enfant": false, "poids": null, "grossesse": null, "traitement": null, )"
         R"("demander_poids": false, "demander_grossesse": false})"},
        // An unstated age counts as adult: a woman is asked about pregnancy.
        {R"({"sexe": "F", "grossesse": "enceinte", "traitement": "oui"})",
         R"({"sexe": "F", "public": null, "enfant": false, "poids": null, "grossesse": "enceinte", )"
         R"("traitement": "oui", "demander_poids": false, "demander_grossesse": true})"},
        {R"({"sexe": "F", "public": "enfant", "grossesse": "enceinte", "poids": " 12,5 "})",
         R"({"sexe": "F", "public": "enfant", "enfant": true, "poids": 12.5, "grossesse": null, )"
         R"("traitement": null, "demander_poids": true, "demander_grossesse": false})"},
        // Case matters: "Enfant" is no child, and an adult's weight is not read.
        {R"({"sexe": "M", "public": "Enfant", "poids": "30"})",
         R"({"sexe": "M", "public": null, "enfant": false, "poids": null, "grossesse": null, "traitement": null, )"
         R"("demander_poids": false, "demander_grossesse": false})"},
        {R"({"public": "enfant", "poids": "abc"})",
         R"({"sexe": null, "public": "enfant", "enfant": true, "poids": null, "grossesse": null, )"
         R"("traitement": null, "demander_poids": true, "demander_grossesse": false})"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(texte(contexte_profil(Json::parse(c.profil))), c.attendu) << c.profil;
    }
}

TEST(QuestionsVisibles, FollowRangeListAndBooleanConditionsOnAnswersOnly)
{
    const Json entree = entree_conditions();
    struct Cas {
        const char* reponses;
        std::vector<std::string> attendu;
    };
    // The range includes 38 and excludes 40, and neither the text "39" nor true counts as a
    // number. For the boolean conditions an empty list equals no answer, so "faux" shows. The list
    // ["nez"] shares nothing with ["toux", "gorge"], which hides "liste", but it is not empty,
    // which shows "vrai".
    const Cas cas[] = {
        {"{}", {"temp", "faux"}},
        {R"({"temp": 38})", {"temp", "plage", "faux"}},
        {R"({"temp": 39.5})", {"temp", "plage", "faux"}},
        {R"({"temp": 40})", {"temp", "faux"}},
        {R"({"temp": "39"})", {"temp", "faux"}},
        {R"({"temp": true})", {"temp", "faux"}},
        {R"({"sympt": "gorge"})", {"temp", "liste", "vrai"}},
        {R"({"sympt": ["nez", "toux"]})", {"temp", "liste", "vrai"}},
        {R"({"sympt": ["nez"]})", {"temp", "vrai"}},
        {R"({"sympt": []})", {"temp", "faux"}},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(ids(questions_visibles(entree, Json::parse(c.reponses))), c.attendu) << c.reponses;
    }
    // An entry without a questions key is accepted and shows nothing.
    EXPECT_TRUE(questions_visibles(Json::parse(R"({"id": "x"})"), Json::object()).empty());
}

TEST(Manquants, NamesRequiredShownUnansweredQuestionsOnly)
{
    const Json entree = Json::parse(R"({
        "id": "rhume", "libelle": "Rhume", "type": "pathologie",
        "questions": [
            {"id": "symptomes", "libelle": "Symptômes ressentis", "options": [], "obligatoire": true},
            {"id": "duree", "libelle": "Depuis quand", "options": [], "obligatoire": true},
            {"id": "fievre", "libelle": "Fièvre ÉLEVÉE", "options": [], "obligatoire": true},
            {"id": "cache", "libelle": "Cachée", "options": [], "obligatoire": true, "si": {"fievre": "oui"}},
            {"id": "libre", "libelle": "Libre", "options": []}
        ]})");
    using Labels = std::vector<std::string>;
    // "cache" is required but hidden while "fievre" is unanswered, so it is not reported. Labels
    // come back in lower case, accented capitals included.
    EXPECT_EQ(manquants(entree, Json::object(), Json::object()), (Labels{"symptômes", "durée", "fièvre élevée"}));
    // Answering "oui" reveals "cache", which then becomes the one missing answer. A null profile
    // is accepted.
    EXPECT_EQ(manquants(entree, nullptr, Json::parse(R"({"symptomes": ["toux"], "duree": "2j", "fievre": "oui"})")),
              (Labels{"cachée"}));
    // An empty list or text is no answer.
    EXPECT_EQ(manquants(entree, Json::object(), Json::parse(R"({"symptomes": [], "duree": "", "fievre": "non"})")),
              (Labels{"symptômes", "durée"}));
    EXPECT_TRUE(manquants(Json::parse(R"({"id": "x"})"), Json::object(), Json::object()).empty());
}

TEST(ReponsesInitiales, CopiesTheDefaultsSoEditingNeverReachesTheCatalogue)
{
    const Json entree = Json::parse(R"({"id": "r", "defauts": {"symptomes": ["nez"], "terrain": "allergique"}})");
    OtcAnswers reponses = reponses_initiales(entree);
    EXPECT_EQ(texte(reponses), R"({"symptomes": ["nez"], "terrain": "allergique"})");
    // Appends inside a nested list, which a copy sharing its inner values with the catalogue would
    // pass on to it.
    reponses["symptomes"].push_back("toux");
    EXPECT_EQ(texte(entree.at("defauts")), R"({"symptomes": ["nez"], "terrain": "allergique"})");
    EXPECT_EQ(texte(reponses_initiales(Json::parse(R"({"id": "r"})"))), "{}");
}

// sexe, public and traitement appear in each profile below, null when not stated, while poids and
// grossesse depend on the person. A key that is present with null therefore means asked but
// unanswered, and an absent key means not applicable.
TEST(Payload, BuildsTheRequestInItsKeyOrder)
{
    // A child without a weight: the weight key is there, null.
    EXPECT_EQ(texte(payload(nullptr, nullptr, Json::parse(R"({"id": "rhume"})"),
                            Json::parse(R"({"public": "enfant"})"), Json::object())),
              R"({"num_pharma": null, "num_comptoir": null, "entree": "rhume", )"
              R"("profil": {"sexe": null, "public": "enfant", "traitement": null, "poids": null}, "reponses": {}})");
    // The weight goes as typed; the pregnancy only for an adult woman; a man carries three keys.
    EXPECT_EQ(texte(payload("P1", 2, Json::parse(R"({"id": "rhume"})"),
                            Json::parse(R"({"public": "enfant", "poids": "12,5", "sexe": "F", "grossesse": "non"})"),
                            Json::object())
                        .at("profil")),
              R"({"sexe": "F", "public": "enfant", "traitement": null, "poids": "12,5"})");
    EXPECT_EQ(texte(payload(nullptr, nullptr, Json::parse(R"({"id": "rhume"})"), Json::parse(R"({"sexe": "F"})"),
                            Json::object())
                        .at("profil")),
              R"({"sexe": "F", "public": null, "traitement": null, "grossesse": null})");
    // The weight and pregnancy values typed for this man are left out, not sent as null.
    EXPECT_EQ(texte(payload(nullptr, nullptr, Json::parse(R"({"id": "rhume"})"),
                            Json::parse(R"({"sexe": "M", "poids": "80", "grossesse": "non", "traitement": "nsp"})"),
                            Json::object())
                        .at("profil")),
              R"({"sexe": "M", "public": null, "traitement": "nsp"})");
}

TEST(Payload, KeepsAnswersOfShownQuestionsInAnswerOrder)
{
    // B shows when A is "x"; A shows when C is set. C's answer is withdrawn: A hides, B stays shown, and the
    // request carries B's answer and not A's. A default for a key that is no question is left out too.
    const Json entree = Json::parse(R"({
        "id": "e", "questions": [
            {"id": "c", "libelle": "C", "options": []},
            {"id": "a", "libelle": "A", "options": [], "si": {"c": true}},
            {"id": "b", "libelle": "B", "options": [], "si": {"a": ["x"]}}
        ]})");
    const Json reponses = Json::parse(R"({"terrain": "sec", "b": "oui", "a": "x"})");
    EXPECT_EQ(texte(payload(nullptr, nullptr, entree, Json::object(), reponses).at("reponses")), R"({"b": "oui"})");
    // The text "1" is not empty, so it satisfies the condition true and "a" shows. The result
    // follows the answers' order b, c, a, where the entry lists its questions as c, a, b.
    const Json avec_c = Json::parse(R"({"b": "oui", "c": "1", "a": "x"})");
    EXPECT_EQ(texte(payload(nullptr, nullptr, entree, Json::object(), avec_c).at("reponses")),
              R"({"b": "oui", "c": "1", "a": "x"})");
}

TEST(CatalogueUtilisable, LeavesOutMalformedEntriesAndKeepsTheRest)
{
    const Json catalogue = Json::parse(R"({"status": "success", "entrees": [
        {"id": "ok", "libelle": "Rhume", "type": "pathologie", "questions": [
            {"id": "q", "libelle": "Q", "options": [{"id": "o", "libelle": "O"}], "si": {"x": 1}}]},
        {"libelle": "Sans id", "type": "symptome"},
        {"id": 3, "libelle": "Id nombre", "type": "symptome"},
        {"id": "q1", "libelle": "Question sans id", "type": "symptome", "questions": [{"libelle": "Q"}]},
        {"id": "q2", "libelle": "Options", "type": "symptome", "questions": [{"id": "q", "libelle": "Q",
            "options": [{"id": 1, "libelle": "Un"}]}]},
        {"id": "q3", "libelle": "Defauts", "type": "symptome", "defauts": ["x"]},
        {"id": "q4", "libelle": "Borne", "type": "symptome", "questions": [{"id": "q", "libelle": "Q",
            "options": [], "si": {"t": {"min": "38"}}}]},
        "texte",
        {"id": "ok2", "libelle": "Toux", "type": "autre"}
    ]})");
    // Starts at a value that no count can have, so the checks below prove that the call wrote it.
    int rejetees = -1;
    const Json utilisable = catalogue_utilisable(catalogue, &rejetees);
    // Nine elements, two kept. One bad detail rejects the whole entry: a missing or numeric id, a
    // question without id, a numeric option id, defauts that are a list, a range bound given as
    // text, or an element that is no object. An entry without questions, such as "ok2", is valid.
    EXPECT_EQ(rejetees, 7);
    ASSERT_EQ(utilisable.at("entrees").size(), 2U);
    EXPECT_EQ(utilisable.at("entrees").at(0).at("id"), "ok");
    EXPECT_EQ(utilisable.at("entrees").at(1).at("id"), "ok2");
    EXPECT_EQ(utilisable.at("status"), "success");

    // entrees must be a list; an object in its place is replaced by an empty list and counts here
    // as one rejection.
    EXPECT_EQ(catalogue_utilisable(Json::parse(R"({"status": "success", "entrees": {"a": 1}})"), &rejetees)
                  .at("entrees"),
              Json::array());
    EXPECT_EQ(rejetees, 1);
    // A missing entrees key is filled in with an empty list and rejects nothing. The counter is
    // overwritten by each call, going from 7 to 1 to 0, and not added to.
    EXPECT_EQ(catalogue_utilisable(Json::parse(R"({"status": "success"})"), &rejetees).at("entrees"), Json::array());
    EXPECT_EQ(rejetees, 0);
}

} // namespace consultation_request_test
} // namespace velmora::otc
