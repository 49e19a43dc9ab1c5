#pragma once

// What makes each vaccination voucher panel: its title, subtitle, field rows, groups and date fields, the values
// it pre-fills from the interview context, its counting triple, and the banner of its insurance lookup. The flu
// voucher (form CNAM 610d) and the other-vaccines voucher (form CNAM 611) share one panel and differ only here.
// Widget-free and pure.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDate>
#include <QString>
#include <nlohmann/json.hpp>

namespace velmora::vouchers {

struct ChampBon {
    std::string cle;
    QString libelle;
    std::string groupe;
};

// Category, labels by insurance source ("lgo", "partiel", "manuel"), interview key.
struct StatBon {
    std::string categorie;
    std::map<std::string, std::string, std::less<>> libelles;
    std::string interview;
};

// Values to pre-fill, by field key, in order; nothing where the source has none.
using ValeursPrefill = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The six patient fields every voucher has.
inline constexpr std::array<std::string_view, 6> CHAMPS_PATIENT{"nir", "nom", "prenom", "naissance", "rang", "organisme"};

inline constexpr int SYNCHRO_MS = 1000;

struct DescriptionBon {
    QString titre;
    QString sous_titre;
    std::vector<ChampBon> champs;
    std::vector<std::pair<std::string, QString>> groupes;
    std::set<std::string, std::less<>> champs_date;
    StatBon stat;
};

DescriptionBon description_bon_grippe();
DescriptionBon description_bon_vaccin();

// Flu: "vaccin" from the context's "vaccin_grippe", "date_delivrance" today.
ValeursPrefill prefill_bon_grippe(const nlohmann::ordered_json& ctx, const QDate& aujourdhui);

// Other vaccines: "vaccin" from "vaccin_autre", "date_prescription" today, "structure" (the pharmacy line),
// then the remembered "prescripteur" and "identifiant".
ValeursPrefill prefill_bon_vaccin(const nlohmann::ordered_json& ctx, const QDate& aujourdhui,
                                  const std::string& prescripteur, const std::string& identifiant);

// One level of the lookup banner.
struct StatutBon {
    const char* couleur;
    const char* fond;
    const char* texte;
};

// The level of `etat`; an unknown key gives "hors_ligne".
StatutBon statut_bon(std::string_view etat);

// The banner key of an insurance answer's status other than "ok": "absent", "inconnu", "ancien" or "hors_ligne".
std::string etat_de_reponse(std::string_view status);

} // namespace velmora::vouchers
