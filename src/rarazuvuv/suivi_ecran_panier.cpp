// Basket lines and total on screen. The billing screen shows only the last product displayed (code, label,
// public price) and the running total; the lines of the sale are rebuilt from their successive reads: a
// product shown waits for the total to rise, a rise is put on a line, a fall is a removal.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/clock.h"
#include "rarazuvuv/suivi_ecran.h"
#include "rarazuvuv/suivi_ecran_detail.h"

namespace velmora::rarazuvuv {

namespace {

using detail::au_centime;
using detail::champ;
using detail::sans_blancs;

// Reading margin on both bounds of a price range.
constexpr double MARGE_PRIX = 0.02;
// A smaller change of the total is no change; a smaller total is zero.
constexpr double SEUIL_CHANGEMENT = 0.005;
// A total above this opens an incomplete sale when it first becomes known or after a jump across a pause.
constexpr double SEUIL_OUVERTURE = 0.004;
// A fall matches a line's amount within this (per box for a one-box removal).
constexpr double MARGE_RETRAIT = 0.011;

// Only a sign, digits and at most one decimal point, with at least one digit.
bool nombre_decimal(std::string_view s)
{
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        s.remove_prefix(1);
    }
    bool chiffre = false;
    bool point = false;
    for (const char c : s) {
        if (c >= '0' && c <= '9') {
            chiffre = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return chiffre;
}

RemovedLine retrait(const ScreenLine& ligne, double t)
{
    RemovedLine r;
    static_cast<ScreenLine&>(r) = ligne;
    r.t_retrait = t;
    return r;
}

} // namespace

std::optional<double> montant(std::optional<std::string_view> texte)
{
    if (!texte) {
        return std::nullopt;
    }
    static constexpr std::string_view RETIRES[] = {"\xE2\x82\xAC", " ", "\xC2\xA0", "\xE2\x80\xAF"};
    std::string s(*texte);
    for (const std::string_view r : RETIRES) {
        for (auto pos = s.find(r); pos != std::string::npos; pos = s.find(r, pos)) {
            s.erase(pos, r.size());
        }
    }
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty() || !nombre_decimal(s)) {
        return std::nullopt;
    }
    const char* debut = s.data() + (s.front() == '+' ? 1 : 0);
    double valeur = 0.0;
    const auto [fin, erreur] = std::from_chars(debut, s.data() + s.size(), valeur);
    if (erreur != std::errc{} || fin != s.data() + s.size() || !std::isfinite(valeur)) {
        return std::nullopt;
    }
    return au_centime(valeur);
}

std::string code_ean(std::optional<std::string_view> texte)
{
    const std::string code = sans_blancs(texte);
    if (code.size() < 8 || code.size() > 14) {
        return {};
    }
    const bool chiffres = std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    return chiffres ? code : std::string{};
}

std::optional<bool> prix_compatible(double delta, std::optional<double> prix_public, double honoraire_max,
                                    int n_max)
{
    if (!prix_public || !(*prix_public > 0.0)) {
        return std::nullopt;
    }
    const double prix = *prix_public;
    for (int n = 1; n <= n_max; ++n) {
        if (n * prix - MARGE_PRIX > delta) {
            return false;  // n boxes already cost more than the rise, and more boxes would cost more still
        }
        if (delta <= n * (prix + honoraire_max) + MARGE_PRIX) {
            return true;
        }
    }
    return false;
}

void SuiviEcran::_suivre_produit(const ScreenFields& v, double t)
{
    const std::string ean = code_ean(champ(v, EAN));
    // The previous read must have the field: the product displayed when the billing screen opens is the last
    // one of the previous sale and is never noted as shown.
    const auto prec_ean = champ(_prec, EAN);
    if (!ean.empty() && prec_ean && ean != code_ean(prec_ean)) {
        _attente.push_back(ShownProduct{
            .ean = ean,
            .lib = sans_blancs(champ(v, LIBELLE)),
            .pp = montant(champ(v, PRIX_PUBLIC)),
            .t = t,
        });
    } else if (!ean.empty() && !_attente.empty() && ean == _attente.back().ean) {
        // The price comes about a second after the code: complete the newest record.
        ShownProduct& dernier = _attente.back();
        const auto pp = montant(champ(v, PRIX_PUBLIC));
        if (pp && *pp != 0.0) {
            dernier.pp = pp;
        }
        if (dernier.lib.empty()) {
            dernier.lib = sans_blancs(champ(v, LIBELLE));
        }
    }
    std::erase_if(_attente,
                  [t](const ShownProduct& p) { return core::elapsed_seconds(p.t, t) > ATTENTE_EAN_S; });
    if (_attente.size() > ATTENTE_MAX) {
        _attente.erase(_attente.begin(), _attente.end() - static_cast<std::ptrdiff_t>(ATTENTE_MAX));
    }
}

void SuiviEcran::_suivre_total(const ScreenFields& v, double t, Evenements& evts)
{
    const auto texte = champ(v, TOTAL);
    if (!texte) {
        ++_total_absent_n;
        if (_total_absent_n >= ABSENCE_CONFIRMEE && _total) {
            _total.reset();
            if (_vente) {
                _cloturer(t, "facturation_fermee", evts);
            }
        }
        return;
    }
    _total_absent_n = 0;
    const auto tot = montant(texte);
    if (!tot) {
        return;  // an unreadable total changes nothing
    }

    if (_trou && _total) {
        // First total after a pause: a jump during the gap is never turned into lines.
        _trou = false;
        if (std::abs(*tot - *_total) >= SEUIL_CHANGEMENT) {
            _total = tot;
            if (_vente) {
                _vente->incomplete = true;
            } else if (*tot > SEUIL_OUVERTURE) {
                _vente = _nouvelle_vente(t, true);
            }
            _c("ecran_vente_trou_pause");
            return;
        }
    }

    if (!_total) {
        // First known total: a sale already under way is taken over, without any line.
        _trou = false;
        _total = tot;
        if (*tot > SEUIL_OUVERTURE && !_vente) {
            _vente = _nouvelle_vente(t, true);
            _c("ecran_vente_prise_en_cours");
        }
        return;
    }

    const double delta = au_centime(*tot - *_total);
    _total = tot;
    if (std::abs(delta) < SEUIL_CHANGEMENT) {
        return;
    }
    if (delta > 0) {
        if (!_vente) {
            _vente = _nouvelle_vente(t);
            evts.emplace_back("vente_debut");
            _e("vente_debut", VenteDebut{.t = t});
        }
        _ajouter(delta, t, v, evts);
        return;
    }
    if (!_vente || (_vente->lignes.empty() && _vente->hors_produit == 0.0)) {
        return;
    }
    if (*tot < SEUIL_CHANGEMENT) {
        _cloturer(t, "total_zero", evts);
    } else {
        _retirer(-delta, t, evts);
    }
}

void SuiviEcran::_ajouter(double delta, double t, const ScreenFields& v, Evenements& evts)
{
    // The oldest shown product whose price explains the rise (or has no price), else the newest one.
    auto choisi = std::find_if(_attente.begin(), _attente.end(), [delta](const ShownProduct& p) {
        return prix_compatible(delta, p.pp) != std::optional<bool>(false);
    });
    const bool douteux = choisi == _attente.end() && !_attente.empty();
    if (douteux) {
        choisi = std::prev(_attente.end());
    }

    ScreenLine ligne{.ean = {}, .lib = {}, .montant = delta, .pp = std::nullopt, .t = t, .origine = {}};
    if (choisi != _attente.end()) {
        ligne.ean = choisi->ean;
        ligne.lib = choisi->lib;
        ligne.pp = choisi->pp;
        ligne.origine = "affiche";
        _attente.erase(choisi);
    } else {
        // Nothing shown: the product still displayed was scanned again, or the rise is a fee and the like.
        const std::string ean = code_ean(champ(v, EAN));
        const auto pp = montant(champ(v, PRIX_PUBLIC));
        if (ean.empty() || prix_compatible(delta, pp) == std::optional<bool>(false)) {
            _vente->hors_produit = au_centime(_vente->hors_produit + delta);
            evts.emplace_back("hausse_sans_produit");
            _c("ecran_hausse_sans_produit");
            return;
        }
        ligne.ean = ean;
        ligne.lib = sans_blancs(champ(v, LIBELLE));
        ligne.pp = pp;
        ligne.origine = "repris";
    }

    const bool repris = ligne.origine == "repris";
    _vente->lignes.push_back(std::move(ligne));
    evts.emplace_back("ligne_ajoutee");
    _c("ecran_ligne_ajoutee");
    if (repris) {
        _c("ecran_ligne_ean_repris");
    }
    if (douteux) {
        _c("ecran_ligne_prix_inattendu");
    }
}

void SuiviEcran::_retirer(double d, double t, Evenements& evts)
{
    auto& lignes = _vente->lignes;

    // A whole line of that amount, the most recent first.
    for (auto it = lignes.rbegin(); it != lignes.rend(); ++it) {
        if (std::abs(it->montant - d) <= MARGE_RETRAIT) {
            _vente->retires.push_back(retrait(*it, t));
            lignes.erase(std::next(it).base());
            evts.emplace_back("ligne_retiree");
            _c("ecran_ligne_retiree");
            return;
        }
    }

    // One box of a line of several, the most recent first.
    for (auto it = lignes.rbegin(); it != lignes.rend(); ++it) {
        const long long k = core::round_half_even_int(it->montant / d);
        if (k >= 2 && std::abs(it->montant - static_cast<double>(k) * d) <= MARGE_RETRAIT * static_cast<double>(k)) {
            it->montant = au_centime(it->montant - d);
            RemovedLine r = retrait(*it, t);
            r.montant = d;
            r.partiel = true;
            _vente->retires.push_back(std::move(r));
            evts.emplace_back("quantite_baissee");
            _c("ecran_quantite_baissee");
            return;
        }
    }

    // A discount and the like: no line explains the fall.
    _vente->incertaine = true;
    evts.emplace_back("retrait_non_attribue");
    _c("ecran_retrait_non_attribue");
}

} // namespace velmora::rarazuvuv
