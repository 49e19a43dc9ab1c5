#include "entretien/menu_entretien.h"

namespace velmora::entretien {

std::vector<EntreeMenu> entrees_menu(const EtatMenu& etat, const std::function<std::string(ActionMenu)>& lien)
{
    const auto a_lien = [&lien](ActionMenu action) { return lien && !lien(action).empty(); };
    std::vector<EntreeMenu> entrees;
    if (etat.femme_enceinte) {
        entrees.push_back({"\xF0\x9F\xA4\xB0  Femme enceinte", ROSE, "entretiens", ActionMenu::femme_enceinte});
    }
    if (etat.opioides) {
        entrees.push_back({"\xF0\x9F\x92\x8A  Opio\xC3\xAF" "des", TEAL, "entretiens", ActionMenu::opioides});
    }
    if (etat.bon_grippe) {
        entrees.push_back({"\xF0\x9F\x92\x89  Bon vaccination grippe", SKY, "depistage", ActionMenu::bon_grippe});
    }
    if (etat.bon_vaccin) {
        entrees.push_back({"\xF0\x9F\x92\x89  Bon vaccin (hors grippe)", SKY, "depistage", ActionMenu::bon_vaccin});
    }
    entrees.push_back({"\xF0\x9F\x8C\xA1\xEF\xB8\x8F  TROD angine (McIsaac)", AMBER, "depistage", ActionMenu::mcisaac});
    if (etat.trod_cystite) {
        entrees.push_back({"\xF0\x9F\xA7\xAA  TROD cystite", VIOLET, "depistage", ActionMenu::cystite});
    }
    entrees.push_back({"\xF0\x9F\xA7\xAB  Kit d\xC3\xA9pistage colorectal", BLUE, "depistage", ActionMenu::kit_colorectal});
    if (a_lien(ActionMenu::bilan)) {
        entrees.push_back({"\xF0\x9F\xA9\xBA  Bilan de pr\xC3\xA9vention", SLATE, "bilan", ActionMenu::bilan});
    }
    if (etat.orthese_genou && a_lien(ActionMenu::orthese_genou)) {
        entrees.push_back({"\xF0\x9F\xA6\xB5  Orthop\xC3\xA9" "die", SLATE, "orthopedie", ActionMenu::orthese_genou});
    }
    if (etat.mad && a_lien(ActionMenu::mad)) {
        entrees.push_back({"\xF0\x9F\x8F\xA0  MAD \xC2\xB7 Maison & autonomie", TEAL, "mad", ActionMenu::mad});
    }
    if (etat.tavelle_actif) {
        entrees.push_back({"\xF0\x9F\x94\x81  Inscrire \xC3\xA0 Tavelle", TEAL, "renouvellement", ActionMenu::renouvellement});
    }
    return entrees;
}

} // namespace velmora::entretien
