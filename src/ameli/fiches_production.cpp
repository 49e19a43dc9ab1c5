#include "ameli/fiches_production.h"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <system_error>

#include "ameli/ameli_log.h"
#include "ameli/ameli_util.h"
#include "ameli/fiches_catalogue.h"
#include "ameli/fiches_complements.h"
#include "ameli/fiches_girerd.h"
#include "ameli/step_module.h"
#include "core/document_file.h"
#include "core/document_write.h"
#include "core/file_under.h"
#include "core/system_failure.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"

namespace velmora::ameli {

namespace {

void merge_over(FormValues& values, const FormValues& over)
{
    for (const auto& [name, value] : over.items()) {
        values[name] = value;
    }
}

// The fields of the patient's identity that the step does not reserve: they keep what the engine gave them.
std::set<std::string> patient_fields(const std::vector<CatalogueField>& liste, const std::set<std::string>& reserves)
{
    std::set<std::string> out;
    for (const CatalogueField& field : liste) {
        if (_identite_patient(field) && !reserves.contains(*field.champ)) {
            out.insert(*field.champ);
        }
    }
    return out;
}

bool is_nothing_or_empty(const nlohmann::ordered_json& value)
{
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

std::string ts_of(const QDateTime& date)
{
    if (!date.isValid()) {
        throw std::invalid_argument("date de collecte invalide");
    }
    return date.toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
}

std::optional<std::string> data_value(const StepFormData& data, const std::string& key)
{
    const auto it = data.valeurs.find(key);
    return it == data.valeurs.end() ? std::nullopt : std::optional(it->second);
}

} // namespace

FormValues _valeurs(const AmeliFiches& fiches, const FormId& fiche, const StepFormData& data, const StepSpec& step,
                    const Maintenant& maintenant)
{
    const std::vector<CatalogueField>& liste = fiches.champs(fiche);
    FormValues values = _valeurs_identite(liste, data, maintenant);
    merge_over(values, _valeurs_girerd(liste, data));
    if (step._module) {
        const std::set<std::string> reserves = step._module->champs_reserves();
        for (const std::string& reserved : reserves) {
            values.erase(reserved);
        }
        FormValues own = FormValues::object();
        try {
            const Answers rep = util::reponses(step, data);
            own = step._module->valeurs(rep, data, liste, fiche);
            if (!own.is_object()) {
                throw std::runtime_error("valeurs qui ne sont pas une table");
            }
        } catch (const std::exception& error) {
            _journal()->warn("[AMELI] remplissage {} : {}", fiche, core::capped_for_log(error.what()));
            own = FormValues::object();
        }
        const std::set<std::string> identite = patient_fields(liste, reserves);
        for (const auto& [name, value] : own.items()) {
            if (!is_nothing_or_empty(value) && !identite.contains(name)) {
                values[name] = value;
            }
        }
    }
    merge_over(values, _valeurs_complements(data._complements, step._complements, fiche));
    return values;
}

std::string nom_fichier_ameli(const FormId& fiche, int num, const StepFormData& data, const NameCleaner& sanitize,
                              const QDateTime& date)
{
    std::string f = fiche;
    std::replace(f.begin(), f.end(), '/', '-');
    return "AMELI_" + f + "_E" + std::to_string(num) + "_" + sanitize(data_value(data, "nom")) + "_"
        + sanitize(data_value(data, "prenom")) + "_" + ts_of(date) + ".pdf";
}

std::vector<std::filesystem::path> produire(const AmeliFiches& fiches, const StepFormData& data,
                                            const std::filesystem::path& out_dir, const std::string& cle, int num,
                                            const StepSpec& step, const NameCleaner& sanitize,
                                            const ProductionOptions& options)
{
    (void)cle;
    const QDateTime dt = data.date ? *data.date : options.maintenant();
    // Made as a document's kind folder is, held from the folder the system keeps above it: never through a link at
    // its name or at a folder's above it.
    const core::WriteFolder made = core::hold_write_folder(core::document_file(out_dir / "."));
    if (!made.folder) {
        throw core::system_failure(made.error, "impossible de préparer le dossier des formulaires", out_dir);
    }
    const FormWriter writer = options.remplir ? options.remplir
                                              : FormWriter([&fiches](const std::filesystem::path& source,
                                                                     const std::filesystem::path& destination,
                                                                     const FormValues& valeurs,
                                                                     const std::optional<Margins>& marges) {
                                                    return remplir(source, destination, valeurs, marges,
                                                                   &fiches.margins_file());
                                                });
    std::vector<std::filesystem::path> written;
    for (const FormEntry& entry : step._ameli) {
        const std::optional<std::filesystem::path> source
            = entry.fiche ? std::optional(fiches.chemin_fiche(*entry.fiche)) : std::nullopt;
        std::error_code ec;
        if (!source || !std::filesystem::is_regular_file(*source, ec)) {
            _journal()->warn("[AMELI] fiche officielle absente : {}", entry.fiche.value_or("None"));
            continue;
        }
        const FormId& fiche = *entry.fiche;
        const std::filesystem::path dest
            = out_dir / core::path_from_utf8(nom_fichier_ameli(fiche, num, data, sanitize, dt));
        RemplirResult result;
        try {
            const FormValues values = _valeurs(fiches, fiche, data, step, options.maintenant);
            result = writer(*source, dest, values, fiches.decalages(fiche));
        } catch (const std::exception&) {
            // The exception's own text may hold the destination, whose file name holds the patient's name.
            _journal()->warn("[AMELI] {} non produite : {}", fiche,
                             core::document_failure_text(std::current_exception(), out_dir));
            continue;
        }
        if (!result.ignores.empty()) {
            std::vector<std::string> first(result.ignores.begin(),
                                           result.ignores.begin()
                                               + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, result.ignores.size())));
            _journal()->warn("[AMELI] {} : champs non trouvés {}", fiche, core::py_list_text(first));
        }
        _journal()->info("[AMELI] {} : {} champs remplis", fiche, result.ecrits.size());
        written.push_back(dest);
    }
    return written;
}

} // namespace velmora::ameli
