#include "entretien/rubriques.h"

#include <cstddef>

namespace velmora::entretien {

std::vector<GroupeRubrique> grouper_par_rubrique(const std::vector<ChooserOption>& options)
{
    std::array<std::vector<ChooserOption>, RUBRIQUES.size()> par_rubrique{};
    std::vector<ChooserOption> autres;
    for (const ChooserOption& option : options) {
        bool placed = false;
        for (std::size_t i = 0; i < RUBRIQUES.size() && !placed; ++i) {
            if (!option.section.empty() && option.section == RUBRIQUES[i].key) {
                par_rubrique[i].push_back(option);
                placed = true;
            }
        }
        if (!placed) {
            autres.push_back(option);
        }
    }
    std::vector<GroupeRubrique> groupes;
    for (std::size_t i = 0; i < RUBRIQUES.size(); ++i) {
        if (!par_rubrique[i].empty()) {
            const std::string_view title = RUBRIQUES[i].title;
            groupes.push_back({QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                               std::move(par_rubrique[i])});
        }
    }
    if (!autres.empty()) {
        groupes.push_back({QString::fromUtf8(RUBRIQUE_AUTRES.data(), static_cast<qsizetype>(RUBRIQUE_AUTRES.size())),
                           std::move(autres)});
    }
    return groupes;
}

} // namespace velmora::entretien
