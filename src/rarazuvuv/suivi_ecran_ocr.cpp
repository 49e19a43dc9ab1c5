// Each OCR read of RarAzuvuv's patient panel held against the person read on the screen: a verdict, counters of
// how well the two sources agree, and the validation of the screen fields on this workstation at the first exact
// agreement. Only counters leave, plus the one "patient_present" announcement of the validation.

#include <charconv>
#include <limits>
#include <string>
#include <type_traits>

#include <QChar>
#include <QList>
#include <QString>

#include "rarazuvuv/ecran_text.h"
#include "rarazuvuv/ecran_thread.h"
#include "rarazuvuv/suivi_ecran.h"

namespace velmora::rarazuvuv {
namespace {

// The verdict when the OCR read a name and a first name and a patient is held; `d` is the distance between the
// held key and the OCR's.
std::string verdict_noms(int d, const IdentityKey& cle, const std::optional<IdentityKey>& assure,
                         const IdentityKey& cle_ocr)
{
    if (d == 0) {
        return "ocr_identique";
    }
    if (d == 1) {
        return "ocr_une_lettre";
    }
    if (assure && *assure != cle && ecart_identite(*assure, cle_ocr) <= 1) {
        return "ocr_lit_assure";
    }
    return d <= 3 ? "ocr_ecart_leger" : "ocr_autre_personne";
}

// The verdict when a patient is held and the OCR did not read both names, by the OCR's panel state.
std::string verdict_sans_noms(std::optional<std::string_view> etat)
{
    if (etat == "patient") {
        return "patient_ocr_illisible";
    }
    if (etat == "vide") {
        return "patient_ocr_vide";
    }
    return "patient_ocr_masque";
}

// The integer written by a text: an optional sign and decimal digits (any script), white space around allowed.
std::optional<int> entier_texte(const std::string& texte)
{
    const QString trimmed = QString::fromUtf8(texte.data(), static_cast<qsizetype>(texte.size())).trimmed();
    std::string ascii;
    for (const char32_t c : trimmed.toUcs4()) {
        if (ascii.empty() && (c == U'+' || c == U'-')) {
            ascii += static_cast<char>(c);
            continue;
        }
        if (QChar::category(c) != QChar::Number_DecimalDigit) {
            return std::nullopt;
        }
        ascii += static_cast<char>('0' + QChar::digitValue(c));
    }
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    if (first != last && *first == '+') {
        ++first;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last) {
        return std::nullopt; // no digit, a sign alone, or beyond any age
    }
    return value;
}

// The integer value of an OCR age, or nothing when it has none.
std::optional<int> valeur_age(const AgeValue& age)
{
    if (const int* n = std::get_if<int>(&age)) {
        return *n;
    }
    if (const std::string* texte = std::get_if<std::string>(&age)) {
        return entier_texte(*texte);
    }
    return std::nullopt;
}

std::string compteur_naissance(std::optional<bool> memes)
{
    if (!memes) {
        return "ecran_ocr_naissance_absente";
    }
    return *memes ? "ecran_ocr_naissance_identique" : "ecran_ocr_naissance_differente";
}

} // namespace

std::optional<std::string> SuiviEcran::comparer_patient_ocr(std::string_view nom, std::string_view prenom,
                                                            const AgeValue& age, const DateValue& dob,
                                                            std::optional<std::string_view> etat)
{
    const double t = _maintenant();
    std::optional<std::string> verdict;
    std::vector<Sortie> sorties;
    {
        const std::lock_guard lock(_lock);
        if (_pause) {
            // The picture of the screen is stale during a pause: nothing is compared.
            _c("ecran_comparaison_en_pause");
        } else if (!_actif) {
            // RarAzuvuv was not read: nothing to hold the OCR against.
        } else if (_patient && t - _patient->depuis < TRANSITION_S) {
            verdict = "transition";
            _c("ecran_ocr_transition");
        } else {
            const bool lu = !nom.empty() && !prenom.empty();
            if (!_patient) {
                if (lu) {
                    verdict = "vide_ocr_nom_lu";
                }
            } else {
                if (_passage) {
                    _passage->compare = true;
                }
                if (!lu) {
                    verdict = verdict_sans_noms(etat);
                } else {
                    const IdentityKey cle_ocr{.nom = normaliser(nom), .prenom = normaliser(prenom)};
                    const int d = ecart_identite(_patient->cle, cle_ocr);
                    verdict = verdict_noms(d, _patient->cle, _assure, cle_ocr);

                    // An exact agreement with the patient fields validates them, once in the tracker's life; one
                    // with the insured-person fields does not.
                    if (d == 0 && _patient->source == "patient" && !_champs_valides) {
                        _champs_valides = true;
                        _c("ecran_identite_validee");
                        _annoncer_patient(t, "validation");
                    }
                    if (d <= 1 && _passage && !_passage->ocr_t) {
                        _passage->ocr_t = t;
                        _c("ecran_ocr_delai_" + tranche_delai(t - _passage->t0));
                    }
                    if (_patient->naissance) {
                        _c(compteur_naissance(memes_dates(_patient->naissance, date_naissance(dob))));
                    }
                    if (_patient->age && !std::holds_alternative<std::monostate>(age)) {
                        const std::optional<int> ocr_age = valeur_age(age);
                        _c(ocr_age == _patient->age ? "ecran_ocr_age_identique" : "ecran_ocr_age_different");
                    }
                }
            }
            if (verdict) {
                _c("ecran_" + *verdict);
            }
        }
        sorties = _prendre_sorties();
    }
    _emettre(sorties);
    return verdict;
}

} // namespace velmora::rarazuvuv
