// The liaison form between the hospital department and the pharmacy, filled from the workstation context and
// the panel's typed texts, and the entry point that dispatches a form of the sequence to its builder.

#include <QDate>
#include <QString>

#include "ameli/age_naissance.h"
#include "ameli/ameli_anticancer.h"
#include "ameli/ameli_util.h"

namespace velmora::ameli::anticancer {

namespace {

std::string sans_blancs_autour(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string posologie_saisie(const StepFormData& data)
{
    if (!data._complements) {
        return {};
    }
    const auto it = data._complements->find("posologie");
    return it == data._complements->end() ? std::string() : sans_blancs_autour(it->second);
}

} // namespace

std::string _age(const StepFormData& data)
{
    const std::string naissance = data.texte("naissance");
    if (!forme_naissance(naissance)) {
        return sans_blancs_autour(data.texte("age"));
    }
    return age_depuis_naissance(naissance, data.date ? data.date->date() : QDate::currentDate());
}

FormValues _valeurs_liaison(const Answers& rep, const StepFormData& data)
{
    (void)rep;
    FormValues out = FormValues::object();
    if (const std::string nom = data.texte("nom"); !nom.empty()) {
        out[L_NOM] = nom;
    }
    if (const std::string prenom = data.texte("prenom"); !prenom.empty()) {
        out[L_PRENOM] = prenom;
    }
    if (const std::string age = _age(data); !age.empty()) {
        out[L_AGE] = age + " ans";
    }
    if (const std::string pharmacie = data.texte("pharmacie"); !pharmacie.empty()) {
        out[L_OFFICINE_1] = util::court(pharmacie, limites::officine);
    }
    const std::string adresse = sans_blancs_autour(data.texte("adresse_pharmacie"));
    const std::string telephone = sans_blancs_autour(data.texte("telephone_pharmacie"));
    const std::string ligne
        = !adresse.empty() && !telephone.empty() ? adresse + " - Tél. " + telephone : adresse + telephone;
    if (!ligne.empty()) {
        out[L_OFFICINE_2] = util::court(ligne, limites::ligne);
    }
    std::string traitement = _molecule(data);
    if (const std::string posologie = posologie_saisie(data); !traitement.empty() && !posologie.empty()) {
        traitement += " - " + posologie;
    }
    if (!traitement.empty()) {
        out[L_TRAITEMENT_1] = util::court(traitement, limites::traitement);
    }
    if (const std::string alertes = data.note("alertes"); !alertes.empty()) {
        out[L_ALERTES] = util::court(alertes, limites::zone);
    }
    if (const std::string echanges = data.note("echanges"); !echanges.empty()) {
        out[L_ECHANGES] = util::court(echanges, limites::zone);
    }
    return out;
}

FormValues valeurs(int num, const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                   const FormId& fiche)
{
    FormValues values;
    if (fiche == F_LIAISON) {
        values = _valeurs_liaison(rep, data);
    } else if (fiche == F_CONCLUSION) {
        values = _valeurs_conclusion(num, rep, data, catalogue);
    } else {
        return FormValues::object();
    }
    FormValues out = FormValues::object();
    for (const auto& [champ, value] : values.items()) {
        if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
            continue;
        }
        out[champ] = value.is_string() ? FormValues(util::sans_typographie(value.get<std::string>())) : value;
    }
    return out;
}

} // namespace velmora::ameli::anticancer
