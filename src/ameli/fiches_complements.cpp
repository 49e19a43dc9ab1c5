#include "ameli/fiches_complements.h"

#include <algorithm>
#include <string_view>

#include "ameli/field_patterns.h"
#include "ameli/fiches_catalogue.h"
#include "ameli/fiches_identite.h"
#include "core/unicode_text.h"

namespace velmora::ameli {

const std::array<ComplementRow, 10> COMPLEMENTS{{
    {"num_secu", "N° de sécurité sociale", "immatricul|num[ée]ro secu|^s[ée]curit[ée] sociale|\\bnir\\b",
     "1 00 00 00 000 000", 25},
    {"regime", "Régime d'affiliation", "^r[ée]gime", "01 - régime général", 60},
    {"adresse", "Adresse du patient", "^adresse(?!.*_[23]$)", "8 rue des Tilleuls, 12345 Exempleville", 80},
    {"medecin", "Médecin traitant", "m[ée]decin traitant", "Dr Exemple", 60},
    {"poids", "Poids (kg)", "^poids", "72", 12},
    {"service_hospitalier", "Service hospitalier (nom, hôpital, tél.)", "coordonn.es (du )?service",
     "Oncologie, CHU d'Exempleville, 01 00 00 00 00", 80},
    {"posologie", "Posologie prescrite", "^posologie", "1 cp le soir", 60},
    {"debut_traitement", "Début du traitement", "d[ée]but (de )?traitement", "02/2024", 20},
    {"traitements", "Autres traitements au long cours",
     "autres m[ée]dicaments prescrits|^autres traitements|traitement prescrit 2", "Metformine, atorvastatine", 80},
    {"complements", "Automédication et compléments", "compl[ée]ments alimentaires", "Aucun", 250},
}};

namespace {

bool multiligne(std::string_view cle)
{
    return cle == "adresse" || cle == "service_hospitalier";
}

const std::vector<QRegularExpression>& patterns()
{
    static const std::vector<QRegularExpression> compiled = [] {
        std::vector<QRegularExpression> out;
        for (const ComplementRow& row : COMPLEMENTS) {
            out.push_back(motif(row.motif));
        }
        return out;
    }();
    return compiled;
}

} // namespace

std::vector<ComplementNeed> complements_a_saisir(const AmeliFiches& fiches, const StepSpec& step,
                                                 const std::string& cle, const std::set<std::string>& contexte_connu)
{
    (void)cle;
    std::vector<FormId> forms;
    for (const FormEntry& entry : step._ameli) {
        if (entry.fiche && !entry.fiche->empty()) {
            forms.push_back(*entry.fiche);
        }
    }
    std::set<std::string> asked;
    for (const StepItems& items : step._ouinon) {
        for (const StepItemRef& item : items) {
            if (item->champ && !item->champ->empty()) {
                asked.insert(*item->champ);
            }
        }
    }
    std::vector<ComplementNeed> needs;
    for (std::size_t r = 0; r < COMPLEMENTS.size(); ++r) {
        const ComplementRow& row = COMPLEMENTS[r];
        if (contexte_connu.contains(row.cle)) {
            continue;
        }
        ComplementNeed need{
            .cle = row.cle, .libelle = row.libelle, .exemple = row.exemple, .longueur_max = row.longueur_max};
        for (const FormId& form : forms) {
            for (const CatalogueField& field : fiches.champs(form)) {
                if (requis(field.nature, "nature") != "texte") {
                    continue;
                }
                const std::string& name = requis(field.champ, "champ");
                if (cherche(patterns()[r], libelle_champ(name)) && !asked.contains(name)) {
                    need.cibles.emplace_back(form, name);
                }
            }
        }
        if (!need.cibles.empty()) {
            needs.push_back(std::move(need));
        }
    }
    return needs;
}

FormValues _valeurs_complements(const std::optional<std::map<std::string, std::string>>& saisies,
                                const std::optional<std::vector<ComplementNeed>>& besoins, const FormId& fiche)
{
    FormValues out = FormValues::object();
    if (!besoins) {
        return out;
    }
    for (const ComplementNeed& need : *besoins) {
        std::string text;
        if (saisies) {
            const auto it = saisies->find(need.cle);
            text = it == saisies->end() ? std::string() : core::visibly_trimmed_utf8(it->second);
        }
        if (text.empty()) {
            continue;
        }
        std::vector<std::string> fields;
        for (const auto& [form, name] : need.cibles) {
            if (form == fiche) {
                fields.push_back(name);
            }
        }
        if (fields.empty()) {
            continue;
        }
        std::sort(fields.begin(), fields.end());
        if (multiligne(need.cle) && fields.size() >= 2) {
            for (const auto& [name, piece] : repartir(fields, text)) {
                out[name] = piece;
            }
        } else {
            for (const std::string& name : fields) {
                out[name] = text;
            }
        }
    }
    return out;
}

} // namespace velmora::ameli
