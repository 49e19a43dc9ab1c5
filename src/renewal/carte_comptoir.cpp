#include "renewal/carte_comptoir.h"

#include <fmt/format.h>

#include "core/values.h"

namespace velmora::renewal {

namespace {

const nlohmann::json& champ(const nlohmann::json& objet, const char* cle)
{
    static const nlohmann::json vide = nlohmann::json::object();
    if (!objet.is_object()) {
        return vide;
    }
    const auto it = objet.find(cle);
    return it == objet.end() ? vide : *it;
}

bool tous_chiffres(const QString& texte)
{
    for (const QChar c : texte) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return !texte.isEmpty();
}

std::string texte_numero(const nlohmann::json& numero)
{
    if (!core::truthy(numero)) {
        return "?";
    }
    return numero.is_string() ? numero.get<std::string>() : core::py_value_text(numero);
}

} // namespace

nlohmann::json CounterCard::to_json() const
{
    return {{"titre", titre}, {"texte", texte}, {"bouton", bouton ? nlohmann::json(*bouton) : nlohmann::json()}};
}

CounterCard CounterCard::from_json(const nlohmann::json& contenu)
{
    CounterCard card;
    card.titre = core::string_or_empty(contenu, "titre");
    card.texte = core::string_or_empty(contenu, "texte");
    const auto& bouton = champ(contenu, "bouton");
    if (bouton.is_string()) {
        card.bouton = bouton.get<std::string>();
    }
    return card;
}

std::optional<QDate> _jour(const nlohmann::json& valeur)
{
    QString texte;
    if (valeur.is_string()) {
        texte = QString::fromStdString(valeur.get<std::string>());
    } else if (valeur.is_number_integer()) {
        texte = QString::fromStdString(valeur.dump());
    } else {
        return std::nullopt;
    }
    texte = texte.left(10);
    QDate date;
    if (texte.size() == 10 && texte[4] == QLatin1Char('-') && texte[7] == QLatin1Char('-')
        && tous_chiffres(texte.mid(0, 4)) && tous_chiffres(texte.mid(5, 2)) && tous_chiffres(texte.mid(8, 2))) {
        date = QDate(texte.mid(0, 4).toInt(), texte.mid(5, 2).toInt(), texte.mid(8, 2).toInt());
    } else if (texte.size() == 8 && tous_chiffres(texte)) {
        date = QDate(texte.mid(0, 4).toInt(), texte.mid(4, 2).toInt(), texte.mid(6, 2).toInt());
    }
    if (!date.isValid() || date.year() < 1) {
        return std::nullopt;
    }
    return date;
}

std::string jour_mois(const QDate& date)
{
    return date.toString(QStringLiteral("dd/MM")).toStdString();
}

std::optional<CounterCard> carte(const nlohmann::json& etat, const QDate& aujourd_hui)
{
    if (!etat.is_object() || !core::truthy(champ(etat, "inscrit"))) {
        return std::nullopt;
    }
    const auto& sac = champ(etat, "sac");
    if (!sac.is_object() || sac.empty()) {
        return std::nullopt;
    }
    const auto prevu = _jour(champ(sac, "date_prevue"));
    if (!prevu) {
        return std::nullopt;
    }
    const std::string quand = jour_mois(*prevu);
    const auto& statut = champ(sac, "statut");
    if (statut == "pret") {
        return CounterCard{"Sac prêt à remettre",
                           fmt::format("Renouvellement n° {}, prévu le {}.", texte_numero(champ(sac, "numero")), quand),
                           "Sac remis"};
    }
    if (statut == "a_preparer" && prevu->addDays(-PREPARATION_J) <= aujourd_hui) {
        const bool en_preparation = core::truthy(champ(sac, "en_preparation"));
        return CounterCard{"Renouvellement à délivrer",
                           fmt::format("Prévu le {}, sac {}.", quand,
                                       en_preparation ? "en cours de préparation" : "pas encore préparé"),
                           "Délivré aujourd'hui"};
    }
    return std::nullopt;
}

CounterCard carte_remis(const nlohmann::json& data)
{
    std::string texte;
    if (core::truthy(champ(data, "deja"))) {
        texte = "Ce sac était déjà marqué remis.";
    } else if (const auto suivant = _jour(champ(champ(data, "suivant"), "date_prevue"))) {
        texte = fmt::format("Enregistré en ligne. Prochain sac le {}.", jour_mois(*suivant));
    } else {
        texte = "Enregistré en ligne. Plus de renouvellement sur cette ordonnance.";
    }
    return CounterCard{"Sac remis ✓", texte, std::nullopt};
}

} // namespace velmora::renewal
