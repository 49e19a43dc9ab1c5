#include "settings/poste_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <QString>
#include <QStringList>

#include "core/ascii.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "ticket_printer/detect.h"

namespace velmora::settings::poste {

namespace {

// A taken number as the server may write it: nothing for a value that is not a whole number.
std::optional<long long> numero_brut(const nlohmann::json& valeur)
{
    if (valeur.is_string()) {
        const std::string trimmed = core::python_trimmed_utf8(valeur.get_ref<const std::string&>());
        std::string_view chiffres = trimmed;
        bool negatif = false;
        if (!chiffres.empty() && (chiffres.front() == '+' || chiffres.front() == '-')) {
            negatif = chiffres.front() == '-';
            chiffres.remove_prefix(1);
        }
        if (!core::is_ascii_digits(chiffres)) {
            return std::nullopt;
        }
        // Any long run of digits is out of range anyway; keep the comparison exact without overflow.
        const std::string_view significatifs = chiffres.substr(std::min(chiffres.find_first_not_of('0'), chiffres.size()));
        if (significatifs.size() > 4) {
            return negatif ? -10000 : 10000;
        }
        const long long n = significatifs.empty() ? 0 : std::stoll(std::string(significatifs));
        return negatif ? -n : n;
    }
    if (valeur.is_boolean() || valeur.is_number()) {
        return core::to_int(valeur);
    }
    return std::nullopt;
}

bool est_saut_de_ligne(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\x1c' || c == U'\x1d' || c == U'\x1e'
        || c == U'\x85' || c == U'\u2028' || c == U'\u2029';
}

} // namespace

NumerosPris normaliser_pris(const nlohmann::json& valeurs, std::optional<long long> courant)
{
    NumerosPris pris;
    if (!valeurs.is_array()) {
        return pris;
    }
    for (const auto& valeur : valeurs) {
        const auto n = numero_brut(valeur);
        if (n && *n > NUM_MIN && *n <= NUM_MAX) {
            pris.insert(static_cast<int>(*n));
        }
    }
    if (courant && *courant > NUM_MIN && *courant <= NUM_MAX) {
        pris.erase(static_cast<int>(*courant));
    }
    return pris;
}

int premier_libre(const NumerosPris& pris)
{
    int n = 1;
    while (pris.contains(n) && n < NUM_MAX) {
        ++n;
    }
    return n;
}

std::string_view etat(std::optional<long long> valeur, const NumerosPris& pris)
{
    if (!valeur || *valeur == 0) {
        return ETAT_ZERO;
    }
    if (*valeur >= std::numeric_limits<int>::min() && *valeur <= std::numeric_limits<int>::max()
        && pris.contains(static_cast<int>(*valeur))) {
        return ETAT_CONFLIT;
    }
    return ETAT_OK;
}

bool peut_enregistrer(std::optional<long long> valeur, const NumerosPris& pris)
{
    return etat(valeur, pris) != ETAT_CONFLIT;
}

std::pair<std::string, std::string> nom_affiche(std::string_view nom)
{
    const std::string net = core::python_trimmed_utf8(nom);
    if (net.starts_with("\\\\")) {
        std::vector<std::string> morceaux;
        std::string morceau;
        for (const char c : std::string_view(net).substr(2)) {
            if (c == '\\') {
                if (!morceau.empty()) {
                    morceaux.push_back(std::move(morceau));
                }
                morceau.clear();
            } else {
                morceau.push_back(c);
            }
        }
        if (!morceau.empty()) {
            morceaux.push_back(std::move(morceau));
        }
        if (morceaux.size() >= 2) {
            return {morceaux.back(), "partagée par " + morceaux.front()};
        }
    }
    return {net, ""};
}

namespace detail {

std::string _majuscule(std::string_view texte)
{
    const QString q = core::qstring(texte);
    if (q.isEmpty()) {
        return {};
    }
    const qsizetype premier = (q.size() > 1 && q.at(0).isHighSurrogate() && q.at(1).isLowSurrogate()) ? 2 : 1;
    return (q.left(premier).toUpper() + q.mid(premier)).toStdString();
}

} // namespace detail

JugeImprimante juge_detection()
{
    return JugeImprimante{
        .est_bureau = [](std::string_view nom) { return ticket_printer::detect::is_banned_printer(nom); },
        .score = [](std::string_view nom) { return ticket_printer::detect::score_printer(nom, std::nullopt); },
        .seuil = ticket_printer::detect::NOISE_THRESHOLD,
    };
}

std::vector<std::pair<std::string, std::string>> classer_imprimantes(
    const std::vector<std::string>& noms, const std::optional<JugeImprimante>& juge)
{
    const auto rang = [](std::string_view genre) { return genre == GENRE_TICKET ? 0 : genre == GENRE_AUTRE ? 1 : 2; };
    std::vector<std::pair<std::string, std::string>> classes;
    std::unordered_set<std::string> vus;
    for (const auto& brut : noms) {
        std::string nom = core::python_trimmed_utf8(brut);
        if (nom.empty()) {
            continue;
        }
        if (!vus.insert(core::qstring(nom).toLower().toStdString()).second) {
            continue;
        }
        std::string_view genre = GENRE_AUTRE;
        if (juge) {
            if (juge->est_bureau && juge->est_bureau(nom)) {
                genre = GENRE_BUREAU;
            } else if (juge->score && juge->score(nom) > juge->seuil) {
                genre = GENRE_TICKET;
            }
        }
        classes.emplace_back(std::move(nom), std::string(genre));
    }
    std::stable_sort(classes.begin(), classes.end(),
        [&rang](const auto& a, const auto& b) { return rang(a.second) < rang(b.second); });
    return classes;
}

std::pair<std::string, std::string> suite_du_test(bool envoye, bool sorti_correctement, std::string_view backend)
{
    if (!envoye) {
        return {std::string(TEST_ERREUR), std::string(backend)};
    }
    if (sorti_correctement) {
        return {std::string(TEST_VALIDE), std::string(backend)};
    }
    if (backend == BACKEND_EPSON_QR) {
        return {std::string(TEST_ECHEC), std::string(BACKEND_EPSON_QR)};
    }
    if (backend != BACKEND_IMAGE) {
        return {std::string(TEST_ESSAI_IMAGE), std::string(BACKEND_IMAGE)};
    }
    return {std::string(TEST_ECHEC), std::string(BACKEND_IMAGE)};
}

std::string cause_affichee(std::string_view erreur)
{
    constexpr std::size_t LONGUEUR_MAX = 120;
    const std::u32string points = core::python_trimmed(core::qstring(erreur)).toStdU32String();
    const auto fin_ligne = std::find_if(points.begin(), points.end(), est_saut_de_ligne);
    std::u32string ligne(points.begin(), fin_ligne);
    if (ligne.size() > LONGUEUR_MAX) {
        ligne.resize(LONGUEUR_MAX);
    }
    return QString::fromStdU32String(ligne).toStdString();
}

} // namespace velmora::settings::poste
