#pragma once

// The question table of an evaluation step, written once in its module: each question as the table gives it, and
// the panel items made from it with the short label and theme the module's sentences read.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ameli/ameli_types.h"

namespace velmora::ameli {

// One question as written in the table: an empty `cle` is derived from the form and the field.
struct TableQuestion {
    QuestionKey cle;
    std::optional<std::string> champ;
    std::string libelle;
    std::optional<std::string> court; // the short label of the appreciation's gaps
    std::optional<std::string> theme; // the thematic interview that reviews the question
    std::optional<std::string> aide_si;
    std::vector<std::string> aide;
    bool ouvert = false;
    std::string exemple {};
    int longueur_max = 0; // a free input's most characters
};

using TableGroup = std::pair<std::string, std::vector<TableQuestion>>;

// A loaded question: its panel item, with its short label and theme.
struct LoadedQuestion {
    StepItemRef item;
    std::optional<std::string> court;
    std::optional<std::string> theme;
};

struct LoadedTable {
    std::vector<std::pair<std::string, StepItems>> groupes;
    std::vector<LoadedQuestion> questions; // every question, in table order
};

// Whether a question that feeds no field belongs to the form all the same.
enum class FieldlessQuestions { on_the_form, on_no_form };

// The panel items of the questions of `fiche`'s table, group by group.
LoadedTable charger_table(const FormId& fiche, const std::vector<TableGroup>& table, FieldlessQuestions fieldless);

} // namespace velmora::ameli
