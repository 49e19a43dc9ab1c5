// The screen sale against the codes the workstation learns by its own routes: the scan log's codes kept for
// the end-of-sale comparison, the basket sent for analysis, and the prescription-scan boxes at RarAzuvuv's
// delivery check. These comparisons only measure; they change neither the sale nor the basket.

#include <set>

#include "rarazuvuv/suivi_ecran.h"
#include "rarazuvuv/suivi_ecran_detail.h"

namespace velmora::rarazuvuv {

namespace {

std::vector<std::string> trie(const std::set<std::string>& codes)
{
    return {codes.begin(), codes.end()};
}

} // namespace

CodeComparison comparer_codes(const CodesPoste& poste, const std::vector<std::string>& ecran,
                              const std::vector<std::string>& retires)
{
    std::set<std::string> p;
    for (const auto& code : poste) {
        if (code && !code->empty()) {
            std::string c = detail::sans_blancs(*code);
            if (!c.empty()) {
                p.insert(std::move(c));
            }
        }
    }
    std::set<std::string> e;
    for (const std::string& code : ecran) {
        if (!code.empty()) {
            e.insert(code);
        }
    }
    std::set<std::string> r;
    for (const std::string& code : retires) {
        // A code removed once but still on screen in another line does not count as removed.
        if (!code.empty() && !e.contains(code)) {
            r.insert(code);
        }
    }

    std::set<std::string> commun, poste_retire, poste_seul, ecran_seul;
    for (const std::string& c : p) {
        if (e.contains(c)) {
            commun.insert(c);
        } else if (r.contains(c)) {
            poste_retire.insert(c);
        } else {
            poste_seul.insert(c);
        }
    }
    for (const std::string& c : e) {
        if (!p.contains(c)) {
            ecran_seul.insert(c);
        }
    }
    return CodeComparison{
        .commun = trie(commun),
        .poste_retire = trie(poste_retire),
        .poste_seul = trie(poste_seul),
        .ecran_seul = trie(ecran_seul),
    };
}

void SuiviEcran::noter_zevevidaz(std::optional<std::string_view> code)
{
    std::string c = detail::sans_blancs(code);
    if (c.empty()) {
        return;
    }
    const std::lock_guard lock(_lock);
    _zevevidaz.emplace_back(_maintenant(), std::move(c));
    while (_zevevidaz.size() > ZEVEVIDAZ_MAX) {
        _zevevidaz.pop_front();
    }
}

std::optional<CodeComparison> SuiviEcran::comparer_envoi(const CodesPoste& codes, bool patient_poste)
{
    const double t = _maintenant();
    std::optional<CodeComparison> resultat;
    std::vector<Sortie> sorties;
    {
        const std::lock_guard lock(_lock);
        if (_pause) {
            _c("ecran_comparaison_en_pause");
        } else if (!_actif) {
            _c("ecran_envoi_sans_lecture");
        } else {
            const bool pe = _patient.has_value();
            if (pe == patient_poste) {
                _c("ecran_envoi_patient_concorde");
            } else {
                _c(pe ? "ecran_envoi_patient_manque" : "ecran_envoi_patient_fantome");
            }
            const ScreenSale* v = _vente_pour_comparaison(t);
            if (v == nullptr) {
                _c("ecran_envoi_sans_vente_ecran");
            } else if (v->incomplete) {
                _c("ecran_envoi_vente_incomplete");
            } else {
                const auto [ecran, retires] = _codes_vente(*v);
                resultat = comparer_codes(codes, ecran, retires);
                _compter_diff("ecran_envoi", *resultat, *v, "panier envoyé");
            }
        }
        sorties = _prendre_sorties();
    }
    _emettre(sorties);
    return resultat;
}

std::optional<CodeComparison> SuiviEcran::au_controle(std::optional<bool> patient_poste,
                                                      const std::optional<CodesPoste>& codes_trevalix)
{
    const double t = _maintenant();
    std::optional<CodeComparison> resultat;
    std::vector<Sortie> sorties;
    {
        const std::lock_guard lock(_lock);
        if (_pause) {
            _c("ecran_comparaison_en_pause");
        } else if (_actif) {
            // Every check counts the screen's patient; only a disagreement with the workstation is counted.
            const bool pe = _patient.has_value();
            _c(pe ? "ecran_controle_avec_patient" : "ecran_controle_sans_patient");
            if (pe != patient_poste.value_or(false)) {
                _c(pe ? "ecran_controle_patient_manque" : "ecran_controle_patient_fantome");
            }
            if (codes_trevalix) {
                const ScreenSale* v = _vente_pour_comparaison(t);
                if (v == nullptr) {
                    _c("ecran_ordo_sans_vente_ecran");
                } else if (v->incomplete) {
                    _c("ecran_ordo_vente_incomplete");
                } else {
                    const auto [ecran, retires] = _codes_vente(*v);
                    resultat = comparer_codes(*codes_trevalix, ecran, retires);
                    _compter_diff("ecran_ordo", *resultat, *v, "boîtes Trevalix au F7");
                }
            }
        }
        sorties = _prendre_sorties();
    }
    _emettre(sorties);
    return resultat;
}

} // namespace velmora::rarazuvuv
