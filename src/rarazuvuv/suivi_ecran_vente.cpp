// The end of a sale held against the scan log, the counting of one code comparison, the choice of the sale
// that a comparison uses, and the identity-free snapshot of the screen sale.

#include <algorithm>
#include <spdlog/fmt/fmt.h>

#include "core/clock.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "rarazuvuv/suivi_ecran.h"

namespace velmora::rarazuvuv {

namespace {

std::vector<SnapshotLine> lignes_instantane(const auto& lignes)
{
    std::vector<SnapshotLine> out;
    out.reserve(lignes.size());
    for (const ScreenLine& l : lignes) {
        out.push_back(SnapshotLine{.ean = l.ean, .libelle = l.lib, .montant = l.montant});
    }
    return out;
}

nlohmann::ordered_json lignes_json(const std::vector<SnapshotLine>& lignes)
{
    auto out = nlohmann::ordered_json::array();
    for (const SnapshotLine& l : lignes) {
        out.push_back({{"ean", l.ean}, {"libelle", l.libelle}, {"montant", l.montant}});
    }
    return out;
}

} // namespace

void to_json(nlohmann::ordered_json& j, const ScreenSnapshot& s)
{
    j = nlohmann::ordered_json::object();
    j["lecture"] = s.lecture;
    j["patient_a_l_ecran"] = s.patient_a_l_ecran;
    j["vente"] = s.vente;
    j["en_pause"] = s.en_pause;
    if (s.incomplete) {
        j["incomplete"] = *s.incomplete;
    }
    if (s.lignes) {
        j["lignes"] = lignes_json(*s.lignes);
    }
    if (s.retires) {
        j["retires"] = lignes_json(*s.retires);
    }
    if (s.hors_produit) {
        j["hors_produit"] = *s.hors_produit;
    }
    if (s.close_depuis_s) {
        j["close_depuis_s"] = *s.close_depuis_s;
    }
    if (s.code_alerte) {
        j["code_alerte"] = *s.code_alerte;
    }
}

void SuiviEcran::_comparer_vente(const ScreenSale& v)
{
    if (v.incomplete) {
        // Not followed from its start: never compared.
        _c("ecran_vente_incomplete");
        return;
    }
    const double de = v.debut - ZEVEVIDAZ_AVANT_S;
    const double a = v.fin.value_or(v.debut) + ZEVEVIDAZ_APRES_S;
    CodesPoste poste;
    for (const auto& [t, code] : _zevevidaz) {
        if (t >= de && t <= a) {
            poste.emplace_back(code);
        }
    }
    const auto [ecran, retires] = _codes_vente(v);
    _compter_diff("ecran_vente", comparer_codes(poste, ecran, retires), v,
                  fmt::format("vente close ({})", v.motif.value_or("")));
}

std::pair<std::vector<std::string>, std::vector<std::string>> SuiviEcran::_codes_vente(const ScreenSale& v)
{
    std::pair<std::vector<std::string>, std::vector<std::string>> codes;
    for (const ScreenLine& l : v.lignes) {
        codes.first.push_back(l.ean);
    }
    for (const RemovedLine& r : v.retires) {
        codes.second.push_back(r.ean);
    }
    return codes;
}

void SuiviEcran::_compter_diff(const std::string& prefixe, const CodeComparison& d, const ScreenSale& v,
                               const std::string& contexte)
{
    _c(prefixe + "_comparee");
    const bool differe = !d.poste_retire.empty() || !d.poste_seul.empty() || !d.ecran_seul.empty();
    _c(prefixe + (differe ? "_differente" : "_identique"));
    const std::pair<const char*, const std::vector<std::string>*> listes[] = {
        {"poste_retire", &d.poste_retire}, {"poste_seul", &d.poste_seul}, {"ecran_seul", &d.ecran_seul}};
    for (const auto& [cle, liste] : listes) {
        if (!liste->empty()) {
            _c(prefixe + "_" + cle, static_cast<std::int64_t>(liste->size()));
        }
    }
    if (!v.retires.empty()) {
        _c(prefixe + "_avec_retrait");
    }
    if (v.incertaine) {
        _c(prefixe + "_retrait_non_attribue");
    }
    if (differe) {
        _j(fmt::format("{} : {} produit(s) en commun ; gardés par le poste mais retirés à l'écran {} ; "
                       "seulement côté poste {} ; seulement à l'écran {}",
                       contexte, d.commun.size(), core::capped_for_log(core::py_list_text(d.poste_retire)),
                       core::capped_for_log(core::py_list_text(d.poste_seul)),
                       core::capped_for_log(core::py_list_text(d.ecran_seul))));
    }
}

const ScreenSale* SuiviEcran::_vente_pour_comparaison(double t) const
{
    if (_vente && (!_vente->lignes.empty() || !_vente->retires.empty() || _vente->incomplete)) {
        return &*_vente;
    }
    if (_derniere && _derniere->fin && core::elapsed_seconds(*_derniere->fin, t) <= VENTE_RECENTE_S) {
        return &*_derniere;
    }
    return nullptr;
}

ScreenSnapshot SuiviEcran::instantane(std::optional<std::string> code) const
{
    const double t = _maintenant();
    const std::lock_guard lock(_lock);
    const ScreenSale* v = _vente_pour_comparaison(t);
    const bool ouverte = v != nullptr && _vente && v == &*_vente;

    ScreenSnapshot s;
    s.lecture = _actif;
    s.patient_a_l_ecran = _patient.has_value();
    s.vente = v == nullptr ? "aucune" : (ouverte ? "ouverte" : "close");
    s.en_pause = _pause;
    if (v != nullptr) {
        s.incomplete = v->incomplete;
        s.lignes = lignes_instantane(v->lignes);
        s.retires = lignes_instantane(v->retires);
        s.hors_produit = v->hors_produit;
        if (!ouverte && v->fin) {
            s.close_depuis_s = core::round_half_even(core::elapsed_seconds(*v->fin, t), 1);
        }
    }
    if (code && !code->empty()) {
        // Exact text equality, without trimming.
        const auto sur = [&c = *code](const auto& lignes) {
            return std::any_of(lignes.begin(), lignes.end(), [&c](const ScreenLine& l) { return l.ean == c; });
        };
        if (v == nullptr) {
            s.code_alerte = "sans_vente";
        } else if (sur(v->lignes)) {
            s.code_alerte = "a_l_ecran";
        } else if (sur(v->retires)) {
            s.code_alerte = "retire";
        } else {
            s.code_alerte = "absent";
        }
    }
    return s;
}

} // namespace velmora::rarazuvuv
