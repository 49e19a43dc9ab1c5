#include "entretien/fiche_commune.h"

#include "core/log.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "entretien/documents_folders.h"

#include <cmath>
#include <stdexcept>

namespace velmora::entretien {

QDateTime fiche_date(const std::optional<QDateTime>& date, const FicheOptions& options)
{
    if (date) {
        if (!date->isValid()) {
            throw std::invalid_argument("date de la fiche invalide");
        }
        return *date;
    }
    if (options.clock == nullptr) {
        return QDateTime::currentDateTime();
    }
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(options.clock->wall() * 1000.0)));
}

QString date_heure_fr(const QDateTime& date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy 'à' HH:mm"));
}

std::filesystem::path dossier_fiche(const std::filesystem::path& out_dir, DefaultFolder default_folder,
                                    const FicheOptions& options)
{
    return dossier_ecriture(out_dir.empty() ? default_folder(options.folders) : out_dir, options.folders);
}

PdfDocOptions pdf_options(const FicheOptions& options)
{
    return PdfDocOptions {.recorder = options.recorder, .font_folders = options.font_folders};
}

std::filesystem::path enregistrer_fiche(PdfDoc& doc, const std::filesystem::path& folder, std::string_view prefix,
                                        std::string_view nom, std::string_view prenom, const QDateTime& date,
                                        std::string_view log_head)
{
    const std::filesystem::path path = folder / core::path_from_utf8(nom_fichier_fiche(prefix, nom, prenom, date));
    doc.save(path);
    core::logger("velmora.entretien")
        ->info("{}{} ({} page(s))", log_head, core::utf8_of_path(path.parent_path()), doc.pages().size());
    return path;
}

QString texte(std::string_view utf8)
{
    return core::qstring(utf8);
}

} // namespace velmora::entretien
