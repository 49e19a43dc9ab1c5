#include "vouchers/bon_modeles.h"

#include "core/values.h"
#include "vouchers/bon_grippe.h"
#include "vouchers/bon_vaccin_pdf.h"

namespace velmora::vouchers {

namespace {

const QString ASSURE = QStringLiteral("Assuré · lu dans le logiciel de la pharmacie");

std::vector<ChampBon> champs_patient()
{
    return {{"nir", QStringLiteral("N° d'immatriculation"), "assure"}, {"nom", QStringLiteral("Nom"), "assure"},
            {"prenom", QStringLiteral("Prénom"), "assure"}, {"naissance", QStringLiteral("Date de naissance"), "assure"},
            {"rang", QStringLiteral("Rang de naissance"), "assure"}, {"organisme", QStringLiteral("Code organisme"), "assure"}};
}

std::optional<std::string> depuis_contexte(const nlohmann::ordered_json& ctx, const char* cle)
{
    if (!ctx.is_object() || !ctx.contains(cle) || ctx.at(cle).is_null()) {
        return std::nullopt;
    }
    return core::py_text_unless_none(ctx, cle);
}

std::string jour(const QDate& date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

} // namespace

DescriptionBon description_bon_grippe()
{
    DescriptionBon d{
        .titre = QStringLiteral("Bon de vaccination grippe"),
        .sous_titre = QStringLiteral("Formulaire CNAM 610d · prise en charge jusqu'au %1")
                          .arg(VALIDE_JUSQUA.toString(QStringLiteral("dd/MM/yyyy"))),
        .champs = champs_patient(),
        .groupes = {{"assure", ASSURE},
                    {"volet1", QStringLiteral("Volet 1 · délivrance du vaccin")},
                    {"volet2", QStringLiteral("Volet 2 · injection à l'officine")}},
        .champs_date = {"naissance", "date_delivrance", "date_injection"},
        .stat = {"FLU_VOUCHER",
                 {{"lgo", "Bon vaccination grippe — NIR et organisme du LGO"},
                  {"partiel", "Bon vaccination grippe — complété à la main"},
                  {"manuel", "Bon vaccination grippe — saisi à la main"}},
                 "bon_grippe"},
    };
    d.champs.push_back({"vaccin", QStringLiteral("Spécialité délivrée"), "volet1"});
    d.champs.push_back({"date_delivrance", QStringLiteral("Date de délivrance"), "volet1"});
    d.champs.push_back({"date_injection", QStringLiteral("Date d'injection"), "volet2"});
    d.champs.push_back({"lot", QStringLiteral("Numéro du lot"), "volet2"});
    return d;
}

DescriptionBon description_bon_vaccin()
{
    DescriptionBon d{
        .titre = QStringLiteral("Bon de prise en charge vaccin"),
        .sous_titre = QStringLiteral("Formulaire CNAM 611 · hors grippe et COVID · vaut prescription"),
        .champs = champs_patient(),
        .groupes = {{"assure", ASSURE},
                    {"prescription", QStringLiteral("Prescription · dernier vaccin scanné sur ce poste")},
                    {"prescripteur", QStringLiteral("Prescripteur · mémorisé sur ce poste")}},
        .champs_date = {"naissance", "date_prescription"},
        .stat = {"VOUCHER_VACCINE",
                 {{"lgo", "Bon vaccin (hors grippe) — NIR et organisme du LGO"},
                  {"partiel", "Bon vaccin (hors grippe) — complété à la main"},
                  {"manuel", "Bon vaccin (hors grippe) — saisi à la main"}},
                 "bon_vaccin"},
    };
    d.champs.push_back({"vaccin", QStringLiteral("Spécialité prescrite"), "prescription"});
    d.champs.push_back({"date_prescription", QStringLiteral("Date de prescription"), "prescription"});
    d.champs.push_back({"prescripteur", QStringLiteral("Pharmacien prescripteur"), "prescripteur"});
    d.champs.push_back({"identifiant", QStringLiteral("N° d'identification (AM / RPPS)"), "prescripteur"});
    d.champs.push_back({"structure", QStringLiteral("Officine"), "prescripteur"});
    return d;
}

ValeursPrefill prefill_bon_grippe(const nlohmann::ordered_json& ctx, const QDate& aujourdhui)
{
    return {{"vaccin", depuis_contexte(ctx, "vaccin_grippe")}, {"date_delivrance", jour(aujourdhui)}};
}

ValeursPrefill prefill_bon_vaccin(const nlohmann::ordered_json& ctx, const QDate& aujourdhui,
                                  const std::string& prescripteur, const std::string& identifiant)
{
    return {{"vaccin", depuis_contexte(ctx, "vaccin_autre")},
            {"date_prescription", jour(aujourdhui)},
            {"structure", structure_officine(ctx.is_object() ? ctx : nlohmann::ordered_json::object())},
            {"prescripteur", prescripteur},
            {"identifiant", identifiant}};
}

StatutBon statut_bon(std::string_view etat)
{
    static const std::map<std::string, StatutBon, std::less<>> NIVEAUX{
        {"attente", {"#475569", "#f1f5f9", "…  Lecture du NIR et de l'organisme dans le logiciel"}},
        {"ok", {"#166534", "#dcfce7", "✓  NIR et organisme repris du dossier patient — à vérifier"}},
        {"partiel", {"#92400e", "#fef3c7", "⚠  Dossier trouvé, mais NIR ou organisme absent — à compléter"}},
        {"absent", {"#92400e", "#fef3c7", "⚠  Dossier patient introuvable — saisir le NIR et l'organisme"}},
        {"inconnu", {"#92400e", "#fef3c7", "⚠  Patient non identifié — saisissez nom et prénom puis « Rechercher »"}},
        {"ancien", {"#475569", "#f1f5f9", "Serveur de la pharmacie à mettre à jour (lecture du NIR absente) — saisie manuelle"}},
        {"hors_ligne", {"#475569", "#f1f5f9", "Serveur de la pharmacie injoignable — saisie manuelle"}},
    };
    const auto it = NIVEAUX.find(etat);
    return it != NIVEAUX.end() ? it->second : NIVEAUX.at("hors_ligne");
}

std::string etat_de_reponse(std::string_view status)
{
    if (status == "not_found" || status == "ambiguous") {
        return "absent";
    }
    if (status == "no_identity") {
        return "inconnu";
    }
    if (status == "outdated") {
        return "ancien";
    }
    return "hors_ligne";
}

} // namespace velmora::vouchers
