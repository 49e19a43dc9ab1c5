#include "ameli/notes_coupees.h"

#include <algorithm>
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

// A text as long as `note`, its blanks in the same places, that no character of it matches: the zones that
// print any of the note change when it takes the note's place, those that merely react to a note being typed (a
// contact date, a box) do not.
std::string autre_texte(const std::u32string& note)
{
    std::u32string out = note;
    for (char32_t& c : out) {
        if (c != U' ') {
            c = c == U'x' ? U'y' : U'x';
        }
    }
    return QString::fromStdU32String(out).toStdString();
}

// How many characters of `note` the zone prints: the length of its longest beginning the zone holds, found by
// halving (a zone that holds a beginning holds every shorter one).
std::size_t imprimes(const std::u32string& note, const std::u32string& zone)
{
    std::size_t tenu = 0;
    std::size_t absent = note.size() + 1;
    while (absent - tenu > 1) {
        const std::size_t milieu = tenu + (absent - tenu) / 2;
        if (zone.find(std::u32string_view(note).substr(0, milieu)) != std::u32string::npos) {
            tenu = milieu;
        } else {
            absent = milieu;
        }
    }
    return tenu;
}

} // namespace

std::map<std::string, int> caracteres_coupes(const StepSpec& step, const Catalogue& catalogue, const StepFormData& data,
                                             const std::vector<std::string>& cles)
{
    std::map<std::string, int> out;
    if (!step._module) {
        return out;
    }
    const std::vector<Zones> avec = zones_des_fiches(step, catalogue, data);
    for (const std::string& cle : cles) {
        if (data.note(cle).empty()) {
            continue;
        }
        const std::u32string note = comparable(data.note(cle));
        StepFormData autre = data;
        autre.valeurs[cle] = autre_texte(note);
        const std::vector<Zones> sans = zones_des_fiches(step, catalogue, autre);
        std::size_t perdus = 0;
        for (std::size_t i = 0; i < avec.size(); ++i) {
            for (const auto& [champ, texte] : avec[i]) {
                const auto before = sans[i].find(champ);
                if (before == sans[i].end() || before->second != texte) {
                    perdus = std::max(perdus, note.size() - imprimes(note, comparable(texte)));
                }
            }
        }
        out[cle] = static_cast<int>(perdus);
    }
    return out;
}

std::string avertissement_coupe(int n)
{
    const std::string compte = n == 1 ? "1 caractère de trop" : std::to_string(n) + " caractères de trop";
    return "Trop long pour la fiche officielle : " + compte + ", le texte sera coupé.";
}

} // namespace velmora::ameli
