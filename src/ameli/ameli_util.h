#pragma once

// The building blocks every step module shares: building its step for the panel, reading the pharmacist's
// answers back, turning them into form values, and the written texts' length limit and plain typography.
// Nothing here catches: callers contain a failure to one step or one form.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ameli/ameli_types.h"

namespace velmora::ameli::util {

// The step of the panel: one group per group of `groupes` that has items, `_ouinon` parallel to it, one form
// entry per form of `fiches`.
StepSpec construire(const std::string& titre, const std::vector<FormId>& fiches,
                    const std::vector<std::pair<std::string, StepItems>>& groupes, bool girerd = false);

// The panel groups of titled question lists whose questions carry their panel item as `item`, in table order.
template <class Question>
std::vector<std::pair<std::string, StepItems>>
groupes_de(const std::vector<std::pair<std::string, std::vector<Question>>>& questions)
{
    std::vector<std::pair<std::string, StepItems>> out;
    for (const auto& [title, list] : questions) {
        StepItems items;
        for (const Question& q : list) {
            items.push_back(q.item);
        }
        out.emplace_back(title, std::move(items));
    }
    return out;
}

// The answers of a step: each toggled question reads its checkbox in `checklists` (false when missing), each
// open question the empty text; then the collected open texts, then the panel's open inputs when given, override
// them, without what shows nothing at either end (a list of invisible characters alone is blank); last, a toggle
// that a typed free input details counts as `reponse::effective` says (yes once its list is typed, unless the
// pharmacist answered it).
Answers reponses(const StepSpec& step, const StepFormData& data,
                 const std::map<QuestionKey, std::string>* panel_ouverts = nullptr);

// The answer the pharmacist gave a toggle: the panel's three-state record when it holds the toggle, else a
// ticked checkbox (an unticked one may be a NON or untouched: it counts as untouched); nothing while untouched.
std::optional<bool> reponse_donnee(const StepFormData& data, const Answers& rep, const QuestionKey& cle);

// Field name to its states, for the fields of a form that list states.
std::map<std::string, std::vector<std::string>> etats_par_champ(const std::vector<CatalogueField>& catalogue);

// The first state when favourable, else the last; nothing for a field without states.
std::optional<std::string> cocher(const std::map<std::string, std::vector<std::string>>& etats,
                                  const std::string& champ, bool favorable);

// White space collapsed and trimmed; over `limite` characters, cut before the word in which the cut falls,
// trailing " ,;:." dropped, "..." added.
std::string court(const std::optional<std::string>& texte, int limite);

// Whether an answer counts as true: a true boolean or a non-empty text.
bool acquis(const Answers& rep, const QuestionKey& cle);

// The first `maxi` missing points of closed items, as short lower-case phrases.
std::vector<std::string> liste_manques(const StepItems& items, const Answers& rep, int maxi = 3);

// "a/b acquis." followed by the points to reinforce, or the empty text without closed items.
std::string bilan_connaissances(const StepItems& items, const Answers& rep);

// Curly apostrophe, dashes, ellipsis, almost-equal, bullet, middle dot and multiplication sign made plain,
// then NFC; nothing dropped.
std::string sans_typographie(const std::string& texte);

} // namespace velmora::ameli::util
