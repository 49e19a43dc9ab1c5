#pragma once

// The records the official-form engine passes around: the field catalogue of a form, the questions of a step,
// the step description handed to the step panel, the data the panel collects, the complements to type and the
// values written into one form.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QDateTime>
#include <nlohmann/json.hpp>

namespace velmora::ameli {

// An official form: its theme, a slash, a two-digit order number, an underscore and a name
// ("avk/02_surveillance").
using FormId = std::string;
// The key of one question of a step.
using QuestionKey = std::string;

// One field of an official form in questionnaires.json. Members the file lacks stay empty; the readers that
// need one of them fail through `requis`.
struct CatalogueField {
    std::optional<std::string> champ{};
    std::optional<std::string> question{};
    std::optional<std::string> nature{};
    std::optional<std::vector<std::string>> etats{};
    std::optional<std::string> type{}; // the widget kind of a text entry ("Text", "Button", ...)
};

// The member itself, or std::runtime_error naming it when the catalogue entry lacks it.
const std::string& requis(const std::optional<std::string>& member, const char* name);
const std::vector<std::string>& requis(const std::optional<std::vector<std::string>>& member, const char* name);

using Catalogue = std::map<FormId, std::vector<CatalogueField>>;

// One question of a step.
struct StepItem {
    QuestionKey cle{};
    std::optional<std::string> champ{};  // the official field its answer feeds
    FormId fiche{};
    std::string libelle{};
    std::vector<std::string> aide{};     // lines to say to the patient
    std::optional<std::string> aide_si{}; // the answer that opens the help; "non" when absent
    bool ouvert = false;                 // free input instead of a toggle
    std::string exemple{};
    // A free input's most characters: the panel takes no more and shows the count while typing, and its zone
    // on the form is sized to print that many whole at a legible size.
    int longueur_max = 0;
    // The zone a free input's text prints in, when `champ` names the box that the filled input ticks.
    std::optional<std::string> zone {};
    std::optional<std::string> connaissance{};
    // On a free input, the toggle whose answer it details ("Si oui, lesquels"): text typed there declares that
    // toggle yes unless the pharmacist answered it (`reponse::effective`).
    std::optional<QuestionKey> detaille {};
};

using StepItemRef = std::shared_ptr<const StepItem>;
using StepItems = std::vector<StepItemRef>;

// One group of the panel: its title (possibly marked "▶ "), the labels of its questions, explanation lines.
struct StepGroup {
    std::string title{};
    std::vector<std::string> labels{};
    std::vector<std::string> explications{};
};

// One form to fill: entries made by `construire` also carry an empty group and field list, never read.
struct FormEntry {
    std::optional<FormId> fiche{};
};

// One administrative complement a step needs typed.
struct ComplementNeed {
    std::string cle{};
    std::string libelle{};
    std::string exemple{};
    std::vector<std::pair<FormId, std::string>> cibles{};
    // The most characters the input takes: what every field it feeds prints whole.
    int longueur_max = 0;
};

class StepModule;

// The description of one chronic-care step for the step panel.
struct StepSpec {
    std::string label{};
    bool girerd = false;
    bool act = false;
    bool device = false;
    std::vector<StepGroup> groups{};
    std::vector<StepItems> _ouinon{};
    std::vector<FormEntry> _ameli{};
    std::shared_ptr<const StepModule> _module{};
    std::optional<std::vector<ComplementNeed>> _complements{};
    // The internal step sheet is handed over together with the official forms.
    bool _fiche_interne = false;
};

// The checked states of one group of the panel: its title, its labels and one boolean per checkbox.
struct Checklist {
    std::string title{};
    std::vector<std::string> labels{};
    std::vector<bool> coches{};
};

// What the step panel collects when the pharmacist generates a step.
struct StepFormData {
    // Identity and context values by key (nom, prenom, naissance, pharmacie, adresse, ...), trimmed.
    std::map<std::string, std::string> valeurs{};
    std::optional<QDateTime> date{};
    std::vector<Checklist> checklists{};
    // The six Girerd answers: true for OUI, false for NON, nothing when unanswered.
    std::optional<std::vector<std::optional<bool>>> scored{};
    std::optional<std::map<QuestionKey, std::string>> _ouverts{};
    std::optional<std::map<std::string, std::string>> _complements{};
    std::optional<std::map<QuestionKey, std::optional<bool>>> _ouinon{};
    // The code of the act to bill for this step, when there is one.
    std::optional<std::string> billing_code{};
    // The measured length of the interview in minutes as the panel gives it (a whole number); null when not
    // measured. Readers take it loosely: a decimal is truncated, a text must spell a whole number.
    nlohmann::json duree_min{};
    // The columns of the earlier interviews of the sequence, as the patient's health-data record lists them;
    // nothing when the record holds no list.
    std::optional<nlohmann::json> _conclusions_cycle{};

    // The value under `key`, or the empty text.
    std::string texte(const std::string& key) const;
    // The text of one of the panel's notes ("conclusions", "alertes", "actions", "echanges") without what shows
    // nothing at either end (blanks, zero-width and other invisible characters): blank when the pharmacist sees
    // it blank.
    std::string note(const std::string& key) const;
};

// The answers of a step: a boolean for a toggled question, a text for an open one.
using Answer = std::variant<bool, std::string>;
using Answers = std::map<QuestionKey, Answer>;

// Official field name to value, in the order the values were set: a text for a text field, a state name for a
// button; a value that is not text is written in its ordinary text form.
using FormValues = nlohmann::ordered_json;

// The margins of one form as decalages.json gives them: an object from full field name to left margin in points
// (a number, or a text holding one).
using Margins = nlohmann::json;

} // namespace velmora::ameli
