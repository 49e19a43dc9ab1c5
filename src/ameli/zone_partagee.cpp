#include "ameli/zone_partagee.h"

#include <algorithm>
#include <numeric>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/unicode_forms.h"

namespace velmora::ameli::util {

namespace {

int longueur_de(const std::string& texte)
{
    return static_cast<int>(code_points(QString::fromStdString(texte)));
}

// The text cut by `coupe` at the longest limit whose result takes at most `part` characters; empty when none does.
std::string dans_sa_part(const std::string& texte, int part, const Coupe& coupe)
{
    for (int limite = part; limite > 0; --limite) {
        std::string cut = coupe(texte, limite);
        if (longueur_de(cut) <= part) {
            return cut;
        }
    }
    return {};
}

} // namespace

std::vector<int> parts_de_zone(const std::vector<int>& longueurs, int place)
{
    std::vector<int> parts(longueurs.size(), 0);
    std::vector<std::size_t> ordre(longueurs.size());
    std::iota(ordre.begin(), ordre.end(), std::size_t {0});
    std::stable_sort(ordre.begin(), ordre.end(),
                     [&](std::size_t a, std::size_t b) { return longueurs[a] < longueurs[b]; });
    int reste = std::max(place, 0);
    std::size_t suivant = 0;
    for (; suivant < ordre.size(); ++suivant) {
        const int restants = static_cast<int>(ordre.size() - suivant);
        const int longueur_texte = std::max(longueurs[ordre[suivant]], 0);
        if (longueur_texte > reste / restants) {
            break;
        }
        parts[ordre[suivant]] = longueur_texte;
        reste -= longueur_texte;
    }
    std::vector<std::size_t> longs(ordre.begin() + static_cast<std::ptrdiff_t>(suivant), ordre.end());
    std::sort(longs.begin(), longs.end());
    for (std::size_t i = 0; i < longs.size(); ++i) {
        const int n = static_cast<int>(longs.size());
        parts[longs[i]] = reste / n + (static_cast<int>(i) < reste % n ? 1 : 0);
    }
    return parts;
}

std::string zone_partagee(const std::vector<std::string>& textes, const std::string& separateur, int limite,
                          const Coupe& coupe)
{
    std::vector<std::string> pleins;
    for (const std::string& texte : textes) {
        const QString collapsed = collapse_spaces(QString::fromStdString(texte));
        if (!collapsed.isEmpty()) {
            pleins.push_back(collapsed.toStdString());
        }
    }
    if (pleins.empty()) {
        return {};
    }
    if (pleins.size() == 1) {
        return coupe(pleins.front(), limite);
    }
    std::vector<int> longueurs;
    for (const std::string& texte : pleins) {
        longueurs.push_back(longueur_de(texte));
    }
    const int separateurs = longueur_de(separateur) * static_cast<int>(pleins.size() - 1);
    const int total = std::accumulate(longueurs.begin(), longueurs.end(), separateurs);
    std::vector<std::string> ecrits;
    if (total <= limite) {
        ecrits = pleins;
    } else {
        const std::vector<int> parts = parts_de_zone(longueurs, limite - separateurs);
        for (std::size_t i = 0; i < pleins.size(); ++i) {
            ecrits.push_back(longueurs[i] <= parts[i] ? pleins[i] : dans_sa_part(pleins[i], parts[i], coupe));
        }
    }
    std::string out;
    for (const std::string& texte : ecrits) {
        if (!texte.empty()) {
            out += (out.empty() ? "" : separateur) + texte;
        }
    }
    return out;
}

std::string zone_partagee(const std::vector<std::string>& textes, const std::string& separateur, int limite)
{
    return zone_partagee(textes, separateur, limite, [](const std::string& texte, int n) { return court(texte, n); });
}

} // namespace velmora::ameli::util
