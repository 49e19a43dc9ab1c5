#include "entretien/pharmacien_memoire.h"

#include <QList>
#include <QString>

#include "core/ascii.h"
#include "core/files.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "entretien/entretien_log.h"

namespace velmora::entretien {

namespace pharmacien_detail {

// Trimmed, at most PHARMACIEN_NOM_MAX code points.
std::string nom_propre(const nlohmann::ordered_json& value)
{
    const QString trimmed = core::python_trimmed(core::qstring(core::py_text_if_truthy(value)));
    const QList<uint> points = trimmed.toUcs4();
    if (points.size() <= static_cast<qsizetype>(PHARMACIEN_NOM_MAX)) {
        return trimmed.toStdString();
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), static_cast<qsizetype>(PHARMACIEN_NOM_MAX))
        .toStdString();
}

// The operator's key, or nothing when no operator is known (null or "").
std::optional<std::string> cle_operateur(const Operateur& operateur)
{
    if (operateur.is_null() || (operateur.is_string() && operateur.get<std::string>().empty())) {
        return std::nullopt;
    }
    return core::py_value_text(operateur);
}

std::filesystem::path chemin_ou_defaut(const std::optional<std::filesystem::path>& chemin)
{
    return chemin ? *chemin : _chemin_pharmacien();
}

} // namespace pharmacien_detail

std::filesystem::path _chemin_pharmacien(const platform::FolderInputs& inputs)
{
    return platform::data_dir(inputs) / "config" / "entretien_pharmacien.json";
}

nlohmann::ordered_json _lire_pharmaciens(const std::optional<std::filesystem::path>& chemin)
{
    try {
        const std::optional<std::string> bytes = core::read_file_bytes(pharmacien_detail::chemin_ou_defaut(chemin));
        if (!bytes || bytes->starts_with(core::UTF8_BOM)) {
            return nlohmann::ordered_json::object();
        }
        nlohmann::ordered_json value = core::parse_ordered_json(*bytes);
        return value.is_object() ? value : nlohmann::ordered_json::object();
    } catch (const std::exception&) {
        return nlohmann::ordered_json::object();
    }
}

std::string charger_pharmacien(const Operateur& operateur, const std::optional<std::filesystem::path>& chemin)
{
    try {
        const nlohmann::ordered_json data = _lire_pharmaciens(chemin);
        const std::optional<std::string> cle = pharmacien_detail::cle_operateur(operateur);
        if (!cle) {
            return pharmacien_detail::nom_propre(core::member_or_null(data, "dernier"));
        }
        const nlohmann::ordered_json& par_operateur = core::member_or_null(data, "par_operateur");
        if (!par_operateur.is_object()) {
            return {};
        }
        const auto it = par_operateur.find(*cle);
        return it == par_operateur.end() ? std::string() : pharmacien_detail::nom_propre(*it);
    } catch (const std::exception&) {
        return {};
    }
}

void memoriser_pharmacien(const nlohmann::ordered_json& nom, const Operateur& operateur,
                          const std::optional<std::filesystem::path>& chemin)
{
    try {
        const std::string propre = pharmacien_detail::nom_propre(nom);
        if (propre.empty()) {
            return;
        }
        const std::filesystem::path cible = pharmacien_detail::chemin_ou_defaut(chemin);
        nlohmann::ordered_json data = _lire_pharmaciens(cible);
        data["dernier"] = propre;
        if (const std::optional<std::string> cle = pharmacien_detail::cle_operateur(operateur)) {
            const nlohmann::ordered_json& ancien = core::member_or_null(data, "par_operateur");
            nlohmann::ordered_json par_operateur = ancien.is_object() ? ancien : nlohmann::ordered_json::object();
            par_operateur.erase(*cle);
            par_operateur[*cle] = propre;
            nlohmann::ordered_json gardes = nlohmann::ordered_json::object();
            const std::size_t premier = par_operateur.size() > PHARMACIENS_MAX ? par_operateur.size() - PHARMACIENS_MAX
                                                                                  : 0;
            std::size_t rang = 0;
            for (const auto& [key, value] : par_operateur.items()) {
                if (rang++ >= premier) {
                    gardes[key] = value;
                }
            }
            data["par_operateur"] = std::move(gardes);
        }
        const std::string texte = core::dump_json(data, {.ensure_ascii = false});
        if (!core::write_file_atomic(core::file_below(cible, 1), texte)) {
            log()->debug("[ENTRETIEN] pharmacien non mémorisé : {}", "écriture du fichier refusée");
        }
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] pharmacien non mémorisé : {}", core::capped_for_log(error.what()));
    }
}

} // namespace velmora::entretien
