#pragma once

// The oral anticancer interview sequence, shared by its three step modules: the questions of each interview and
// the lines to say to the patient, the conclusions group asked at the end of every interview, the step
// descriptions, the column of the sequence's conclusions form that each interview fills, and the values of the
// two official forms produced at the third interview (the liaison form and the conclusions form).
// Pure functions over constant tables.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ameli/ameli_types.h"
#include "ameli/step_module.h"

namespace velmora::ameli::anticancer {

inline constexpr const char* CLE = "anticancer";
inline constexpr const char* F_LIAISON = "anticancer/00_liaison";
inline constexpr const char* F_CONCLUSION = "anticancer/01_conclusion";

// The interview's name in the synthesis line and the official fields of its column of the conclusions form.
struct Colonne {
    const char* nom;
    const char* synthese;
    const char* appreciation;
    const char* accompagnant;
    const char* orientation;
    const char* contact;
};

// The column of interview `num` (1 to 3); std::out_of_range for any other number.
const Colonne& colonne(int num);
// The step title of interview `num`.
const std::string& titre(int num);
// The official forms interview `num` produces: none at interviews 1 and 2, the liaison form then the
// conclusions form at interview 3.
const std::vector<FormId>& fiches_par_etape(int num);

// The yes/no questions of the conclusions form; each answer's key is "conclusion." and the word.
inline constexpr std::array<const char*, 3> QUESTIONS_OUI_NON{"accompagnant", "orientation", "contact"};

// The longest text, in characters, each form zone takes.
namespace limites {
inline constexpr int synthese = 260;
inline constexpr int appreciation = 240;
inline constexpr int ligne = 78;
inline constexpr int officine = 70;
inline constexpr int traitement = 78;
inline constexpr int zone = 430;
} // namespace limites

// The liaison form's fields, spelt as the form spells them.
inline constexpr const char* L_NOM = "001 Nom ";
inline constexpr const char* L_PRENOM = "002 Prenom ";
inline constexpr const char* L_NIR = "003 NIR ";
inline constexpr const char* L_AGE = "003 Âge";
inline constexpr const char* L_POIDS = "004 Poids";
inline constexpr const char* L_SERVICE_1 = "005 Coordonnees service H";
inline constexpr const char* L_SERVICE_2 = "005 Coordonnees service H (2)";
inline constexpr const char* L_OFFICINE_1 = "006 Coordonnees officine";
inline constexpr const char* L_OFFICINE_2 = "006 Coordonnes officine (2)";
inline constexpr const char* L_TRAITEMENT_1 = "007 Traitement prescrit 1";
inline constexpr const char* L_TRAITEMENT_2 = "007 Traitement prescrit 2";
// The alerts text goes into the field named "008 Echanges", the exchanges text into the other one.
inline constexpr const char* L_ALERTES = "008 Echanges";
inline constexpr const char* L_ECHANGES = "008 Point attention/alertes 1";

using Groupes = std::vector<std::pair<std::string, StepItems>>;

// ---- questions and step -------------------------------------------------------------------------------------

// The two interview groups of `num` then "Conclusions de l'entretien"; every item names the conclusions form.
// New records at every call.
Groupes groupes(int num);
// "Conclusions de l'entretien" and its four items (the appreciation input, three yes/no questions).
std::pair<std::string, std::vector<StepItem>> _groupe_conclusions(int num);
// The step of interview `num`, handing over the internal sheet too.
StepSpec construire_etape(int num);
// The knowledge questions of interview `num` (the table's own records), in table order.
std::vector<const StepItem*> _connaissances(int num);

// ---- shared texts -------------------------------------------------------------------------------------------

// The interview date "JJ/MM/AAAA": the collected date, today's without one.
std::string _date(const StepFormData& data);
// The exact state of a toggle: the panel's `_ouinon` state when it holds the key (even none), else the
// answer's boolean; nothing when neither has one.
std::optional<bool> _ternaire(const Answers& rep, const StepFormData& data, const QuestionKey& cle);
// "a/b acquis." and the knowledge points to reinforce, or "" for a step without knowledge questions.
std::string appreciation_auto(int num, const Answers& rep);
// The molecule with every run of white space made one blank, trimmed.
std::string _molecule(const StepFormData& data);
// A loose value read as a whole number: null and the empty text give 0, a decimal is truncated, a text must
// spell a whole number (blanks around allowed); nothing when it cannot be read so.
std::optional<long long> _entier(const nlohmann::json& value);
// What the workstation knows of the interview (date, duration, molecule, act), then the typed conclusions,
// cut to the synthesis zone.
std::string synthese(int num, const StepFormData& data);

// ---- conclusions form ---------------------------------------------------------------------------------------

// Today's column as it goes to the health-data record: texts only, empty keys left out, an unanswered
// question absent.
nlohmann::json conclusion(int num, const Answers& rep, const StepFormData& data);
// The official values of the column of interview `num` from a column record.
FormValues _colonne(const std::map<std::string, std::vector<std::string>>& etats, int num,
                    const nlohmann::json& col_valeurs);
// The whole conclusions form: the earlier columns from the health-data record, today's from today's answers.
FormValues _valeurs_conclusion(int num, const Answers& rep, const StepFormData& data,
                               const std::vector<CatalogueField>& catalogue);

// ---- liaison form and entry point ---------------------------------------------------------------------------

// The liaison form's values from the workstation context and the panel's typed texts.
FormValues _valeurs_liaison(const Answers& rep, const StepFormData& data);
// The age from the typed birth date; the workstation's age only when the birth date is not typed JJ/MM/AAAA.
std::string _age(const StepFormData& data);
// The values of one form of the sequence, empty ones left out and texts in plain typography; an empty map for
// a form of another sequence.
FormValues valeurs(int num, const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                   const FormId& fiche);

// ---- step modules -------------------------------------------------------------------------------------------

// The step module of interview `num`: each of its functions forwards here with the interview's number.
std::shared_ptr<const StepModule> module_etape(int num);

} // namespace velmora::ameli::anticancer
