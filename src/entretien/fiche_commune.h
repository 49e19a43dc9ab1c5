#pragma once

// What the five sheet builders share: their options (folders, clock, text recorder, fonts), the sheet's date,
// its two printed date forms, the choice of the folder written to, and the save of the finished document under
// its patient file name with the log line that names the folder, never the file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QString>

#include "core/clock.h"
#include "entretien/pdf_doc.h"
#include "platform/folders.h"
#include "platform/fonts.h"

namespace velmora::entretien {

struct FicheOptions {
    // Read by the default folders and the fallback.
    platform::FolderInputs folders = platform::current_folder_inputs();
    // Gives "now" to a record without a date; null: the system clock.
    const core::Clock* clock = nullptr;
    TextRecorder* recorder = nullptr;
    std::vector<std::string> font_folders = platform::default_font_folders();
};

using DefaultFolder = std::filesystem::path (*)(const platform::FolderInputs&);

// The record's date, else the current local date and time. Throws std::invalid_argument for an invalid date.
QDateTime fiche_date(const std::optional<QDateTime>& date, const FicheOptions& options);

// "05/03/2025 à 14:07".
QString date_heure_fr(const QDateTime& date);

// `dossier_ecriture` of `out_dir`, or of the kind's default folder when `out_dir` is empty.
std::filesystem::path dossier_fiche(const std::filesystem::path& out_dir, DefaultFolder default_folder,
                                    const FicheOptions& options);

PdfDocOptions pdf_options(const FicheOptions& options);

// Saves the document as "<prefix>_<nom>_<prenom>_<ts>.pdf" in `folder`, logs "<log_head><folder> (<n>
// page(s))" on "velmora.entretien" and returns the path.
std::filesystem::path enregistrer_fiche(PdfDoc& doc, const std::filesystem::path& folder, std::string_view prefix,
                                        std::string_view nom, std::string_view prenom, const QDateTime& date,
                                        std::string_view log_head);

// A UTF-8 text as drawn on a sheet.
QString texte(std::string_view utf8);

} // namespace velmora::entretien
