#pragma once

// The patient's consent form of the renewal service: one A4 page (two when the signature block does not fit)
// drawn on the interview sheets' page model, pre-filled with the identity typed at the counter and the pharmacy's
// details, saved as "Accord_Tavelle_<nom>_<prenom>_<YYYYmmdd_HHMMSS>.pdf". Empty values leave lines to fill by
// hand. Nothing of it leaves the workstation, and its log line names no patient and no path.

#include <filesystem>
#include <optional>
#include <string>

#include <QDateTime>

#include "entretien/pdf_doc.h"
#include "platform/folders.h"

namespace velmora::renewal {

inline constexpr const char* TITRE_ACCORD = "TAVELLE · ACCORD DU PATIENT";
// The line left to fill by hand: 34 underscores.
inline constexpr const char* LIGNE_A_REMPLIR = "__________________________________";

// What the form shows; every value is trimmed, an empty one leaves its line to fill by hand.
struct ConsentFormData {
    std::string nom{};
    std::string prenom{};
    std::string naissance{};
    std::string telephone{};
    std::string pharmacie{};
    std::string adresse_pharmacie{};
    std::string telephone_pharmacie{};
    // Dates the file name only; now when absent.
    std::optional<QDateTime> date{};
};

// <documents root>/Documents/OVELA/Tavelle; computed only.
std::filesystem::path default_output_dir_accord(const platform::FolderInputs& inputs = platform::current_folder_inputs());

// The pharmacy line: name and address joined by " — ", then " · Tél. " and the phone when there is one; empty
// when all three are.
std::string ligne_pharmacie(const ConsentFormData& data);

// Draws and saves the form in the writable folder of `out_dir` (else of default_output_dir_accord) and returns
// its path. Throws on any failure (folder, drawing, writing).
std::filesystem::path build_accord_pdf(const ConsentFormData& data,
                                       const std::optional<std::filesystem::path>& out_dir = std::nullopt,
                                       const entretien::PdfDocOptions& doc_options = {},
                                       const platform::FolderInputs& inputs = platform::current_folder_inputs());

} // namespace velmora::renewal
