#include "renewal/suivi_comptoir.h"

#include <utility>

#include "core/unicode_text.h"
#include "renewal/code_sac.h"
#include "renewal/messages.h"

namespace velmora::renewal {

SuiviComptoir::SuiviComptoir(SuiviOptions options)
    : options_(std::move(options))
{
}

void SuiviComptoir::ref_lue(const std::optional<std::string>& ref)
{
    if (!options_.comptoir->actif() || !ref || ref->empty() || ref == dernier_) {
        return;
    }
    dernier_ = ref;
    en_fond(
        [comptoir = options_.comptoir, ref = *ref] { return Resultat{comptoir->etat(ref), ""}; },
        [montrer = options_.montrer, aujourd_hui = options_.aujourd_hui, ref = *ref](const Resultat& resultat) {
            const QDate jour = aujourd_hui ? aujourd_hui() : QDate::currentDate();
            if (const auto contenu = carte(resultat.data.value_or(nlohmann::json()), jour); contenu && montrer) {
                montrer(ref, *contenu);
            }
        },
        options_.starter);
}

void SuiviComptoir::patient_lu(const std::string& nom, const std::string& prenom, const std::string& naissance)
{
    if (options_.comptoir->actif()) {
        ref_lue(options_.comptoir->empreinte(nom, prenom, naissance));
    }
}

void SuiviComptoir::oublier()
{
    dernier_.reset();
}

bool SuiviComptoir::code_scanne(const std::string& code, RepliCode repli)
{
    if (!options_.comptoir->actif() || !est_code_sac(code)) {
        return false;
    }
    en_fond([comptoir = options_.comptoir, code = core::python_trimmed_utf8(code)] { return comptoir->remis({}, code); },
            [montrer = options_.montrer, repli = std::move(repli), code = core::python_trimmed_utf8(code)](const Resultat& resultat) {
                if (resultat.data) {
                    if (montrer) {
                        montrer("", carte_remis(*resultat.data));
                    }
                } else if (resultat.erreur == "inconnu") {
                    if (repli) {
                        repli(code);
                    }
                } else if (montrer) {
                    const std::string erreur = resultat.erreur.empty() ? "injoignable" : resultat.erreur;
                    montrer("", CounterCard{"Sac non enregistré", message(erreur), std::nullopt});
                }
            },
            options_.starter);
    return true;
}

} // namespace velmora::renewal
