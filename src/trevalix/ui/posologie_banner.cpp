#include "trevalix/ui/posologie_banner.h"

#include "trevalix/identity_store.h"
#include "trevalix/ui/posologie_style.h"

namespace velmora::trevalix::ui {

namespace {

QString plural(int n)
{
    return n > 1 ? QStringLiteral("s") : QString();
}

QString field_text(const nlohmann::json& record, const char* key)
{
    if (!record.is_object()) {
        return {};
    }
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return {};
    }
    if (found->is_string()) {
        return QString::fromStdString(found->get<std::string>());
    }
    return QString::fromStdString(found->dump());
}

} // namespace

QString texte_bandeau(const QString& mode, bool lecture, int n_ordo, int manque, int n_panier)
{
    if (lecture) {
        return QStringLiteral("Lecture de l'ordonnance en cours…");
    }
    if (mode == SOURCE_ORDONNANCE && n_ordo != 0) {
        QString text = QStringLiteral("Ordonnance lue : %1 médicament%2, ").arg(n_ordo).arg(plural(n_ordo));
        if (manque == 0) {
            return text + QStringLiteral("posologies remplies");
        }
        return text + QStringLiteral("%1 posologie%2 à compléter").arg(manque).arg(plural(manque));
    }
    if (mode == SOURCE_PANIER && n_panier != 0) {
        return QStringLiteral("Posologies à saisir. Scannez l'ordonnance pour les remplir automatiquement.");
    }
    return {};
}

QString banner_for_lines(const QString& mode, bool lecture, const std::vector<BannerLine>& lines)
{
    int n_ordo = 0;
    int manque = 0;
    int n_panier = 0;
    for (const BannerLine& line : lines) {
        if (line.source == SOURCE_ORDONNANCE) {
            ++n_ordo;
            if (line.posologie.trimmed().isEmpty()) {
                ++manque;
            }
        } else if (line.source == SOURCE_PANIER) {
            ++n_panier;
        }
    }
    return texte_bandeau(mode, lecture, n_ordo, manque, n_panier);
}

QString title_html(int n, const ScaleFunction& scale)
{
    const QString sub = n == 0 ? QStringLiteral("étiquettes patient")
                               : QStringLiteral("%1 médicament%2").arg(n).arg(plural(n));
    return QStringLiteral("<span style=\"font-size:%1px;font-weight:800;color:white;\">Posologie</span>&nbsp;&nbsp;"
                          "<span style=\"font-size:%2px;color:rgba(255,255,255,0.85);\">%3</span>")
        .arg(scale(16))
        .arg(scale(10))
        .arg(sub);
}

QString tout_imprimer_text(int n_printable)
{
    if (n_printable == 0) {
        return QStringLiteral("Tout imprimer");
    }
    return QStringLiteral("Tout imprimer (%1)").arg(n_printable);
}

QString noms_lus(const nlohmann::json& patients_ordo)
{
    QStringList names;
    if (patients_ordo.is_array()) {
        for (const auto& patient : patients_ordo) {
            names << (field_text(patient, "nom") + QLatin1Char(' ') + field_text(patient, "prenom")).trimmed();
        }
    }
    return names.join(QStringLiteral(" / "));
}

QString name_warning_tooltip(const nlohmann::json& patients_ordo)
{
    return QStringLiteral("Nom lu sur l'ordonnance : ") + noms_lus(patients_ordo) +
           QStringLiteral(" — vérifier le nom de l'étiquette");
}

bool nom_discordant(const nlohmann::json& patients_ordo, const QString& nom, const QString& prenom)
{
    const auto concorde = nom_concorde(patients_ordo.is_array() ? patients_ordo : nlohmann::json::array(),
                                       nom.trimmed().toStdString(), prenom.trimmed().toStdString());
    return concorde.has_value() && !*concorde;
}

QStringList print_warning_events(bool any_doubtful, bool name_mismatch)
{
    QStringList events;
    if (any_doubtful) {
        events << QStringLiteral("poso_doute_imprime");
    }
    if (name_mismatch) {
        events << QStringLiteral("poso_patient_discordant");
    }
    return events;
}

} // namespace velmora::trevalix::ui
