#include "ameli/step_table.h"

#include <memory>

namespace velmora::ameli {

LoadedTable charger_table(const FormId& fiche, const std::vector<TableGroup>& table, FieldlessQuestions fieldless)
{
    LoadedTable loaded;
    for (const auto& [title, list] : table) {
        StepItems items;
        for (const TableQuestion& q : list) {
            const bool has_field = q.champ && !q.champ->empty();
            auto item = std::make_shared<const StepItem>(
                StepItem{.cle = q.cle.empty() ? fiche + "|" + q.champ.value_or("") : q.cle,
                         .champ = q.champ,
                         .fiche = has_field || fieldless == FieldlessQuestions::on_the_form ? fiche : FormId(),
                         .libelle = q.libelle,
                         .aide = q.aide,
                         .aide_si = q.aide_si,
                         .ouvert = q.ouvert,
                         .exemple = q.exemple,
                         .longueur_max = q.longueur_max});
            loaded.questions.push_back({item, q.court, q.theme});
            items.push_back(std::move(item));
        }
        loaded.groupes.emplace_back(title, std::move(items));
    }
    return loaded;
}

} // namespace velmora::ameli
