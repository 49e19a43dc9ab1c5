#include "identity/scan_burst_decoder.h"

#include <algorithm>
#include <array>

#include "core/values.h"

namespace velmora::identity {
namespace {

// Fixed sizes of the judging rules.
constexpr std::size_t ALT_CHIFFRES_MAX = 4;
constexpr std::size_t RAFALE_COMPLETE_MIN = 12;
constexpr std::size_t REJET_LONGUEUR_MIN = 8;
constexpr std::size_t GS1_LONGUEUR_MIN = 16;
constexpr std::size_t EAN13_LONGUEUR = 13;

constexpr std::array MODIFICATEURS {WIN_VK_SHIFT,   WIN_VK_LSHIFT,   WIN_VK_RSHIFT,
                                    WIN_VK_CONTROL, WIN_VK_LCONTROL, WIN_VK_RCONTROL};
constexpr std::array TOUCHES_ALT {WIN_VK_MENU, WIN_VK_LMENU, WIN_VK_RMENU};

template <std::size_t N>
bool parmi(const std::array<int, N>& codes, int vk)
{
    return std::find(codes.begin(), codes.end(), vk) != codes.end();
}

bool que_des_chiffres(std::string_view texte)
{
    return std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal value of an ALT code of at most four digits.
int valeur_alt(std::string_view code)
{
    int valeur = 0;
    for (const char c : code) {
        valeur = valeur * 10 + (c - '0');
    }
    return valeur;
}

long long duree_ms(const EtatAppareil& e)
{
    return core::round_half_even_int((e.t_chiffre - e.t0) * 1000.0);
}

} // namespace

bool ean13_valide(std::string_view texte)
{
    if (texte.size() != EAN13_LONGUEUR || !que_des_chiffres(texte)) {
        return false;
    }
    int somme = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        somme += (texte[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - somme % 10) % 10 == texte[12] - '0';
}

std::optional<std::string> gtin_gs1(std::string_view chiffres)
{
    for (const std::size_t debut : {std::size_t{0}, std::size_t{1}}) {
        if (chiffres.size() >= debut + GS1_LONGUEUR_MIN && chiffres.substr(debut, 3) == "010") {
            const std::string_view candidat = chiffres.substr(debut + 3, EAN13_LONGUEUR);
            if (ean13_valide(candidat)) {
                return std::string(candidat);
            }
        }
    }
    return std::nullopt;
}

Extraction extraire_ean13(std::string_view chiffres)
{
    const auto valide_ou_cle = [](std::string_view code, std::string genre) {
        return ean13_valide(code) ? Extraction{std::string(code), std::move(genre)} : Extraction{std::nullopt, "cle"};
    };
    const std::size_t n = chiffres.size();
    if (n == 13) {
        return valide_ou_cle(chiffres, "ean13");
    }
    if (n == 14 && chiffres.front() == '0') {
        return valide_ou_cle(chiffres.substr(1), "ean13");
    }
    if (n >= GS1_LONGUEUR_MIN && (chiffres.substr(0, 3) == "010" || chiffres.substr(1, 3) == "010")) {
        if (auto code = gtin_gs1(chiffres)) {
            return {std::move(code), "gs1"};
        }
        return {std::nullopt, "cle"};
    }
    if (n == 12) {
        std::string upc = "0" + std::string(chiffres);
        if (ean13_valide(upc)) {
            return {std::move(upc), "upc"};
        }
    }
    return {std::nullopt, "longueur"};
}

std::optional<char> chiffre_de_touche(int vk)
{
    if (vk >= 48 && vk <= 57) {
        return static_cast<char>(vk);
    }
    if (vk >= 96 && vk <= 105) {
        return static_cast<char>(vk - 48);
    }
    return std::nullopt;
}

Decodeur::Decodeur(DecodeurOptions options)
    : on_scan_(options.on_scan ? std::move(options.on_scan) : ScanCallback([](auto&&...) {}))
    , on_rejet_(options.on_rejet ? std::move(options.on_rejet) : RejetCallback([](auto&&...) {}))
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
{
}

double Decodeur::lire_horloge(std::optional<double> now) const
{
    return now ? *now : clock_->monotonic();
}

EtatAppareil& Decodeur::etat(const std::string& appareil)
{
    const auto found = std::find_if(etats_.begin(), etats_.end(), [&](const auto& entry) { return entry.first == appareil; });
    if (found != etats_.end()) {
        return found->second;
    }
    return etats_.emplace_back(appareil, EtatAppareil{}).second;
}

void Decodeur::touche(const std::string& appareil, int vk, bool enfonce, std::optional<double> now)
{
    const double t = lire_horloge(now);
    EtatAppareil& e = etat(appareil);
    e.t_prev = e.t_last;
    e.t_last = t;

    if (parmi(TOUCHES_ALT, vk)) {
        if (!enfonce) {
            fin_alt(appareil, e, t);
        } else if (!e.alt) {
            e.alt = std::string();
        }
        return;
    }
    if (!enfonce || parmi(MODIFICATEURS, vk)) {
        return;
    }
    if (e.alt) {
        const auto c = chiffre_de_touche(vk);
        if (c && e.alt->size() < ALT_CHIFFRES_MAX) {
            e.alt->push_back(*c);
        }
        return;
    }
    touche_nue(appareil, e, vk, t);
}

void Decodeur::fin_alt(const std::string& appareil, EtatAppareil& e, double now)
{
    const std::optional<std::string> code = std::exchange(e.alt, std::nullopt);
    if (code && !code->empty()) {
        const int valeur = valeur_alt(*code);
        if (valeur >= 48 && valeur <= 57) {
            ajouter(appareil, e, static_cast<char>(valeur), now);
            return;
        }
    }
    evaluer(appareil, e);
}

void Decodeur::touche_nue(const std::string& appareil, EtatAppareil& e, int vk, double now)
{
    if (vk == WIN_VK_RETURN || vk == WIN_VK_TAB) {
        evaluer(appareil, e);
        e.gs1_fin = false;
        return;
    }
    if (const auto c = chiffre_de_touche(vk)) {
        ajouter(appareil, e, *c, now);
    } else {
        evaluer(appareil, e);
    }
}

void Decodeur::ajouter(const std::string& appareil, EtatAppareil& e, char c, double now)
{
    if (e.t_prev && core::elapsed_seconds(*e.t_prev, now) > RAFALE_GAP_MAX_S) {
        evaluer(appareil, e, /*seulement_si_complet=*/true);
        e.chiffres.clear();
        e.gs1_fin = false;
    }
    if (e.gs1_fin) {
        return;
    }
    if (e.chiffres.empty()) {
        e.t0 = now;
        e.touches = 0;
    }
    e.chiffres.push_back(c);
    e.touches += 1;
    e.t_chiffre = now;

    if (e.chiffres.size() >= GS1_LONGUEUR_MIN) {
        if (const auto code = gtin_gs1(e.chiffres)) {
            on_scan_(appareil, *code, "gs1", duree_ms(e), e.touches);
            e.chiffres.clear();
            e.gs1_fin = true;
            return;
        }
    }
    if (e.chiffres.size() > TAMPON_MAX) {
        e.chiffres.clear();
    }
}

void Decodeur::evaluer(const std::string& appareil, EtatAppareil& e, bool seulement_si_complet)
{
    const std::string chiffres = std::exchange(e.chiffres, std::string());
    if (chiffres.empty() || e.gs1_fin) {
        return;
    }
    if (seulement_si_complet && chiffres.size() < RAFALE_COMPLETE_MIN) {
        return;
    }
    const long long duree = duree_ms(e);
    const Extraction resultat = extraire_ean13(chiffres);
    if (resultat.code) {
        on_scan_(appareil, *resultat.code, resultat.genre_ou_raison, duree, e.touches);
    } else if (chiffres.size() >= REJET_LONGUEUR_MIN) {
        on_rejet_(appareil, resultat.genre_ou_raison, static_cast<int>(chiffres.size()), duree);
    }
}

void Decodeur::verifier_inactivite(std::optional<double> now)
{
    const double t = lire_horloge(now);
    for (auto& [appareil, e] : etats_) {
        if ((!e.chiffres.empty() || e.gs1_fin) && e.t_last && core::elapsed_seconds(*e.t_last, t) >= RAFALE_INACTIVITE_S) {
            evaluer(appareil, e);
            e.gs1_fin = false;
        }
    }
}

std::string Decodeur::contenu_tampons() const
{
    std::string contenu;
    for (const auto& [appareil, e] : etats_) {
        contenu += e.chiffres;
        if (e.alt) {
            contenu += *e.alt;
        }
    }
    return contenu;
}

} // namespace velmora::identity
