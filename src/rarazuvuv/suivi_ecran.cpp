// The screen tracker's core: construction, one read, the opening and closing of a sale, the measuring pause,
// the rest test and the delivery of the gathered outputs.

#include "rarazuvuv/suivi_ecran.h"

#include <memory>
#include <type_traits>
#include <utility>

#include "core/clock.h"
#include "core/unicode_text.h"
#include "rarazuvuv/suivi_ecran_detail.h"

namespace velmora::rarazuvuv {

namespace detail {

std::string sans_blancs(std::optional<std::string_view> texte)
{
    return texte ? core::qt_trimmed_utf8(*texte) : std::string();
}

} // namespace detail

namespace {

std::function<double()> horloge_systeme()
{
    return [clock = std::make_shared<const core::SystemClock>()] { return clock->monotonic(); };
}

} // namespace

SuiviEcran::SuiviEcran(SuiviEcranOptions options)
    : _clock(options.clock ? std::move(options.clock) : horloge_systeme()),
      _compteur(std::move(options.compteur)),
      _journal(std::move(options.journal)),
      _evenement(std::move(options.evenement))
{
}

// ---- outputs ---------------------------------------------------------------------------------------------------

void SuiviEcran::_c(std::string nom, std::int64_t n)
{
    _sorties.emplace_back(SortieCompteur{.nom = std::move(nom), .n = n});
}

void SuiviEcran::_j(std::string texte)
{
    _sorties.emplace_back(SortieJournal{.texte = std::move(texte)});
}

void SuiviEcran::_e(std::string nom, ScreenEventInfo info)
{
    _sorties.emplace_back(SortieEvenement{.nom = std::move(nom), .info = std::move(info)});
}

std::vector<Sortie> SuiviEcran::_prendre_sorties()
{
    std::vector<Sortie> prises;
    prises.swap(_sorties);
    return prises;
}

void SuiviEcran::_emettre(const std::vector<Sortie>& sorties) const
{
    for (const Sortie& sortie : sorties) {
        // Each entry under its own guard: a failing callback loses only its own output.
        try {
            std::visit(
                [this](const auto& s) {
                    using S = std::decay_t<decltype(s)>;
                    if constexpr (std::is_same_v<S, SortieCompteur>) {
                        if (_compteur) {
                            _compteur(s.nom, s.n);
                        }
                    } else if constexpr (std::is_same_v<S, SortieJournal>) {
                        if (_journal) {
                            _journal(s.texte);
                        }
                    } else {
                        if (_evenement) {
                            _evenement(s.nom, s.info);
                        }
                    }
                },
                sortie);
        } catch (...) {
            // Swallowed: the next entry is still delivered.
        }
    }
}

double SuiviEcran::_maintenant() const
{
    return _clock();
}

// ---- reads -----------------------------------------------------------------------------------------------------

std::vector<std::string> SuiviEcran::appliquer(const ScreenRead& valeurs)
{
    const double t = _maintenant();
    Evenements evts;
    std::vector<Sortie> sorties;
    {
        const std::lock_guard lock(_lock);
        const bool lu = valeurs.has_value();
        if (lu != _actif) {
            _actif = lu;
            _c(lu ? "ecran_rarazuvuv_lu" : "ecran_rarazuvuv_perdu");
        }
        // From here on an absent RarAzuvuv and one without its billing screen look alike: every field missing.
        ScreenFields v = valeurs.value_or(ScreenFields{});
        // The order matters: a departure closes the sale before the total of the same read is looked at, and a
        // patient who arrives with the first rise of the total is on screen when the sale opens.
        _suivre_patient(v, t, evts);
        _suivre_produit(v, t);
        _suivre_total(v, t, evts);
        _prec = std::move(v);
        sorties = _prendre_sorties();
    }
    _emettre(sorties);
    return evts;
}

// ---- sales -----------------------------------------------------------------------------------------------------

ScreenSale SuiviEcran::_nouvelle_vente(double t, bool incomplete) const
{
    return ScreenSale{
        .debut = t,
        .lignes = {},
        .retires = {},
        .hors_produit = 0.0,
        .incomplete = incomplete,
        .incertaine = false,
        .patient = _patient.has_value(),
        .fin = std::nullopt,
        .motif = std::nullopt,
    };
}

void SuiviEcran::_cloturer(double t, const std::string& motif, Evenements& evts)
{
    std::optional<ScreenSale> v = std::move(_vente);
    _vente.reset();
    // The shown products of a closed sale are forgotten, even when no sale was open.
    _attente.clear();
    if (!v) {
        return;
    }
    v->fin = t;
    v->motif = motif;
    _derniere = std::move(v);
    evts.emplace_back("vente_fin");
    _c("ecran_vente_close_" + motif);
    if (!_derniere->lignes.empty() || !_derniere->retires.empty()) {
        _comparer_vente(*_derniere);
    }
}

// ---- pause and pace --------------------------------------------------------------------------------------------

void SuiviEcran::suspendre()
{
    const std::lock_guard lock(_lock);
    _pause = true;
}

void SuiviEcran::reprendre()
{
    const std::lock_guard lock(_lock);
    _pause = false;
    _trou = true;
    _attente.clear();
}

bool SuiviEcran::en_pause() const
{
    const std::lock_guard lock(_lock);
    return _pause;
}

bool SuiviEcran::au_repos() const
{
    const std::lock_guard lock(_lock);
    if (_patient) {
        return false;
    }
    // Removed lines do not count: a sale whose lines were all removed is at rest.
    return !_vente || (_vente->lignes.empty() && _vente->hors_produit == 0.0);
}

EtatSuiviEcran SuiviEcran::etat() const
{
    const std::lock_guard lock(_lock);
    return EtatSuiviEcran{
        .actif = _actif,
        .prec = _prec,
        .patient = _patient,
        .assure = _assure,
        .absent_n = _absent_n,
        .passage = _passage,
        .total = _total,
        .total_absent_n = _total_absent_n,
        .vente = _vente,
        .derniere = _derniere,
        .attente = _attente,
        .zevevidaz = _zevevidaz,
        .pause = _pause,
        .trou = _trou,
        .champs_valides = _champs_valides,
        .rappel_t = _rappel_t,
    };
}

} // namespace velmora::rarazuvuv
