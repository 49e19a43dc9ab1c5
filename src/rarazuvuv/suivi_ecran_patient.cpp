// The person on RarAzuvuv's screen: arrival, completion, replacement and departure followed read by read from the
// patient and insured-person fields, the "patient_present" announcements for the Posologie tab, and the
// questions the rest of the program asks about the person on screen. Identities stay in memory: only counters
// and in-memory events leave.

#include <string>

#include "rarazuvuv/ecran_text.h"
#include "rarazuvuv/suivi_ecran.h"
#include "rarazuvuv/suivi_ecran_detail.h"

namespace velmora::rarazuvuv {
namespace {

constexpr std::string_view SOURCE_PATIENT = "patient";
constexpr std::string_view SOURCE_ASSURE = "assure";

// The name to follow in one read: the patient fields whenever either holds text, else the insured person's.
struct IdentiteLue {
    std::string nom{};
    std::string prenom{};
    std::string_view source = SOURCE_PATIENT;
};

IdentiteLue identite_lue(const ScreenFields& v)
{
    std::string nom = detail::sans_blancs(detail::champ(v, NOM));
    std::string prenom = detail::sans_blancs(detail::champ(v, PRENOM));
    if (!nom.empty() || !prenom.empty()) {
        return {.nom = std::move(nom), .prenom = std::move(prenom), .source = SOURCE_PATIENT};
    }
    return {.nom = detail::sans_blancs(detail::champ(v, ASSURE_NOM)),
            .prenom = detail::sans_blancs(detail::champ(v, ASSURE_PRENOM)),
            .source = SOURCE_ASSURE};
}

// The key of the insured-person fields, or nothing when both are empty.
std::optional<IdentityKey> cle_assure(const ScreenFields& v)
{
    const std::string nom = detail::sans_blancs(detail::champ(v, ASSURE_NOM));
    const std::string prenom = detail::sans_blancs(detail::champ(v, ASSURE_PRENOM));
    if (nom.empty() && prenom.empty()) {
        return std::nullopt;
    }
    return IdentityKey{.nom = normaliser(nom), .prenom = normaliser(prenom)};
}

bool complete(const IdentityKey& cle)
{
    return !cle.nom.empty() && !cle.prenom.empty();
}

std::string texte_champ(const ScreenFields& v, int id)
{
    return std::string(detail::champ(v, id).value_or(std::string_view()));
}

// The counter of a stay that ends: whether the OCR compared it and agreed with it.
std::string compteur_passage(const ScreenStay& passage)
{
    if (!passage.compare) {
        return "ecran_patient_sans_lecture_ocr";
    }
    return passage.ocr_t ? "ecran_patient_lu_par_ocr" : "ecran_patient_jamais_lu_ocr";
}

} // namespace

void SuiviEcran::_suivre_patient(const ScreenFields& v, double t, Evenements& evts)
{
    _assure = cle_assure(v);
    IdentiteLue lue = identite_lue(v);
    const IdentityKey cle{.nom = normaliser(lue.nom), .prenom = normaliser(lue.prenom)};

    if (cle.nom.empty() && cle.prenom.empty()) {
        if (!_patient) {
            return;
        }
        if (++_absent_n >= ABSENCE_CONFIRMEE) {
            _depart(t, "vide", evts);
        }
        return;
    }
    _absent_n = 0;

    std::optional<BirthDate> naissance;
    std::optional<int> age;
    if (lue.source == SOURCE_PATIENT) {
        naissance = date_naissance(DateValue{texte_champ(v, NAISSANCE)});
        age = age_ecran(detail::champ(v, AGE));
    }

    if (_patient && meme_identite(_patient->cle, cle)) {
        ScreenPatient& held = *_patient;
        const bool se_complete = complete(cle) && !complete(held.cle);
        const bool vers_patient =
            lue.source == SOURCE_PATIENT && held.source == SOURCE_ASSURE && complete(cle);
        // A field that empties or goes missing never shortens the held identity.
        if (se_complete || vers_patient) {
            held.cle = cle;
            held.nom_brut = std::move(lue.nom);
            held.prenom_brut = std::move(lue.prenom);
            held.source = std::string(lue.source);
        }
        if (naissance) {
            held.naissance = naissance;
        }
        if (age) {
            held.age = age;
        }
        if (se_complete || vers_patient) {
            _annoncer_patient(t, "complete");
        } else if (!_rappel_t || t - *_rappel_t >= RAPPEL_IDENTITE_S) {
            _annoncer_patient(t, "rappel");
        }
        return;
    }

    if (_patient) {
        _depart(t, "remplace", evts);
    }

    const bool depuis_assure = lue.source == SOURCE_ASSURE;
    _patient = ScreenPatient{
        .cle = cle,
        .depuis = t,
        .source = std::string(lue.source),
        .naissance = naissance,
        .age = age,
        .nom_brut = std::move(lue.nom),
        .prenom_brut = std::move(lue.prenom),
    };
    _passage = ScreenStay{.t0 = t, .ocr_t = std::nullopt, .compare = false};
    if (_vente) {
        _vente->patient = true;
    }
    evts.emplace_back("patient_arrive");
    _c("ecran_patient_vu");
    if (depuis_assure) {
        _c("ecran_patient_panneau_assure");
    }
    _annoncer_patient(t, "arrivee");
}

void SuiviEcran::_annoncer_patient(double t, std::string_view motif)
{
    // A name alone would pass for another patient a second later: announce only a complete name.
    if (!_patient || _patient->nom_brut.empty() || _patient->prenom_brut.empty()) {
        return;
    }
    _rappel_t = t;
    _e("patient_present", PatientPresent{
                              .nom = _patient->nom_brut,
                              .prenom = _patient->prenom_brut,
                              .naissance = _patient->naissance,
                              .source = _patient->source,
                              .motif = std::string(motif),
                          });
}

void SuiviEcran::_depart(double t, std::string_view motif, Evenements& evts)
{
    if (_passage) {
        _c(compteur_passage(*_passage));
    }
    _patient.reset();
    _passage.reset();
    _absent_n = 0;
    _rappel_t.reset();

    evts.emplace_back("patient_parti");
    _c("ecran_patient_parti_" + std::string(motif));
    _e("patient_parti", PatientParti{.motif = std::string(motif)});
    // A replacement does not close the sale: the new person may go on with it.
    if (motif == "vide" && _vente) {
        _cloturer(t, "patient_vide", evts);
    }
}

bool SuiviEcran::patient_present() const
{
    const std::lock_guard lock(_lock);
    return _patient.has_value();
}

bool SuiviEcran::identite_fiable() const
{
    const std::lock_guard lock(_lock);
    return _champs_valides && _actif && !_pause && _prec.contains(NOM) && _prec.contains(PRENOM);
}

std::optional<int> SuiviEcran::ecart_avec(std::string_view nom, std::string_view prenom) const
{
    const IdentityKey autre{.nom = normaliser(nom), .prenom = normaliser(prenom)};
    const std::lock_guard lock(_lock);
    if (!_patient) {
        return std::nullopt;
    }
    return ecart_identite(_patient->cle, autre);
}

} // namespace velmora::rarazuvuv
