#include "ameli/notes_coupees.h"

#include <string>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/step_module.h"

namespace velmora::ameli {

namespace {

// One form's text values by field.
using Zones = std::map<std::string, std::string>;

// A text as the forms compare it: plain typography, blanks collapsed.
std::u32string comparable(const std::string& texte)
{
    return QString::fromStdString(util::sans_typographie(texte)).simplified().toStdU32String();
}

std::vector<Zones> zones_des_fiches(const StepSpec& step, const Catalogue& catalogue, const StepFormData& data)
{
    static const std::vector<CatalogueField> aucun;
    const Answers rep = util::reponses(step, data);
    std::vector<Zones> out;
    for (const FormEntry& entry : step._ameli) {
        Zones zones;
        if (entry.fiche) {
            const auto it = catalogue.find(*entry.fiche);
            const std::vector<CatalogueField>& champs = it == catalogue.end() ? aucun : it->second;
            const FormValues values = step._module->valeurs(rep, data, champs, *entry.fiche);
            const auto etats = util::etats_par_champ(champs);
            for (const auto& [champ, value] : values.items()) {
                // A box ticked by the text says nothing of what prints of it.
                if (value.is_string() && !etats.contains(champ)) {
                    zones[champ] = value.get<std::string>();
                }
            }
        }
        out.push_back(std::move(zones));
    }
    return out;
}

// Whether `debut`, written as the text of `cle`, prints whole in every zone it feeds.
bool imprime_entier(const StepSpec& step, const Catalogue& catalogue, StepFormData data, const std::string& cle,
                    const std::u32string& debut, const std::vector<Zones>& sans)
{
    data.valeurs[cle] = QString::fromStdU32String(debut).toStdString();
    const std::u32string cherche = comparable(data.valeurs[cle]);
    const std::vector<Zones> avec = zones_des_fiches(step, catalogue, data);
    for (std::size_t i = 0; i < avec.size(); ++i) {
        for (const auto& [champ, texte] : avec[i]) {
            const auto before = sans[i].find(champ);
            const bool nourrie = before == sans[i].end() || before->second != texte;
            if (nourrie && comparable(texte).find(cherche) == std::u32string::npos) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::map<std::string, int> caracteres_coupes(const StepSpec& step, const Catalogue& catalogue, const StepFormData& data,
                                             const std::vector<std::string>& cles)
{
    std::map<std::string, int> out;
    if (!step._module) {
        return out;
    }
    for (const std::string& cle : cles) {
        const std::u32string texte = comparable(data.texte(cle));
        if (texte.empty()) {
            continue;
        }
        StepFormData vide = data;
        vide.valeurs.erase(cle);
        const std::vector<Zones> sans = zones_des_fiches(step, catalogue, vide);
        // The longest beginning printed whole, found by halving: a longer text never prints more of itself.
        std::size_t entier = 0;
        std::size_t coupe = texte.size() + 1;
        if (imprime_entier(step, catalogue, data, cle, texte, sans)) {
            entier = texte.size();
        } else {
            coupe = texte.size();
        }
        while (coupe - entier > 1) {
            const std::size_t milieu = entier + (coupe - entier) / 2;
            if (imprime_entier(step, catalogue, data, cle, texte.substr(0, milieu), sans)) {
                entier = milieu;
            } else {
                coupe = milieu;
            }
        }
        out[cle] = static_cast<int>(texte.size() - entier);
    }
    return out;
}

std::string avertissement_coupe(int n)
{
    const std::string compte = n == 1 ? "1 caractère de trop" : std::to_string(n) + " caractères de trop";
    return "Trop long pour la fiche officielle : " + compte + ", le texte sera coupé.";
}

} // namespace velmora::ameli
