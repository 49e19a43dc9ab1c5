#pragma once

// What the workstation decides alone in an over-the-counter consultation, and the body of the sheet request.
// The catalogue, the profile, the answers and the request are the loosely typed maps the main server speaks,
// kept in their key order (the request is sent in the order it is built, the answers in the order they were
// given). Every function is pure: arguments are never changed, each result is a new value.
//
// A value is "empty" when it is null, false, zero, an empty text, an empty list or an empty map; a missing key
// reads as null.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::otc {

// The catalogue answer: {status, message, entrees: [OtcEntry]}.
using OtcCatalogue = nlohmann::ordered_json;
// One reason for the visit: {id, libelle, type, mots, sexe, questions: [OtcQuestion], defauts}.
using OtcEntry = nlohmann::ordered_json;
// One question: {id, libelle, options: [{id, libelle}], type, alerte, si, obligatoire}.
using OtcQuestion = nlohmann::ordered_json;
// The profile typed on the questions screen: {public, sexe, poids (the typed text), grossesse, traitement}.
using OtcProfile = nlohmann::ordered_json;
// {question id: option id, list of option ids, or a value of the entry's defaults}.
using OtcAnswers = nlohmann::ordered_json;
// The body of the sheet request: {num_pharma, num_comptoir, entree, profil, reponses}.
using OtcFicheRequest = nlohmann::ordered_json;

// The useful reading of a profile. `public_` is the profile's `public` (a C++ keyword), written under that key.
struct OtcProfileContext {
    nlohmann::ordered_json sexe = nullptr;      // the profile's, unchanged
    nlohmann::ordered_json public_ = nullptr;   // "adulte" or "enfant" exactly, else null
    bool enfant = false;
    std::optional<double> poids{};              // a child's weight read as a number
    nlohmann::ordered_json grossesse = nullptr; // an adult woman's, else null
    nlohmann::ordered_json traitement = nullptr; // the profile's, unchanged
    bool demander_poids = false;                // same as enfant
    bool demander_grossesse = false;            // sexe "F" and not a child (an unstated age counts as adult)
};

// {sexe, public, enfant, poids, grossesse, traitement, demander_poids, demander_grossesse}, in that order.
void to_json(nlohmann::ordered_json& out, const OtcProfileContext& context);

// The profile's useful fields; a null or empty profile gives nulls and falses.
OtcProfileContext contexte_profil(const OtcProfile& profil);

// The entry's questions whose `si` condition holds against the answers, in their order. Conditions read the
// answers only, including answers of questions hidden at this moment.
std::vector<OtcQuestion> questions_visibles(const OtcEntry& entree, const OtcAnswers& reponses);

// The labels of the required questions now shown and unanswered ("symptômes" for the id "symptomes", "durée"
// for "duree", else the label in lower case); empty when the sheet may be requested. The profile never blocks
// the request: it is taken for the caller's convenience and not read.
std::vector<std::string> manquants(const OtcEntry& entree, const OtcProfile& profil, const OtcAnswers& reponses);

// The answers an entry starts with: its `defauts`, lists copied.
OtcAnswers reponses_initiales(const OtcEntry& entree);

// The sheet request body: {num_pharma, num_comptoir, entree, profil, reponses}. `profil` holds sexe, public and
// traitement, then the typed weight when the weight is asked and the pregnancy when it is asked; `reponses`
// holds the answers of the questions shown, in the order of the answer record.
OtcFicheRequest payload(const nlohmann::ordered_json& num_pharma, const nlohmann::ordered_json& num_comptoir,
                        const OtcEntry& entree, const OtcProfile& profil, const OtcAnswers& reponses);

// The catalogue the screens may rely on: a copy in which `entrees` keeps only the well-formed entries (text
// `id`, `libelle` and `type`; `questions` absent or a list of questions with a text `id` and `libelle` and a
// list of text options; `mots` absent or a list; `defauts` absent or a map; `si` absent or a map). `rejetees`,
// when given, receives the number of entries left out. A catalogue whose `entrees` is not a list keeps none.
OtcCatalogue catalogue_utilisable(const OtcCatalogue& catalogue, int* rejetees = nullptr);

} // namespace velmora::otc
