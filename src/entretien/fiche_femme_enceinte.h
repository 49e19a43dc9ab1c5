#pragma once

// The pregnant-woman accompaniment interview sheet (act EFE), kept by the pharmacy: identity, introduction,
// the whooping-cough vaccination notice for the term, the ticked checklists, the information blocks and the
// three free texts.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "entretien/femme_enceinte_tables.h"
#include "entretien/fiche_commune.h"
#include "entretien/fiche_types.h"

namespace velmora::entretien {

struct FicheFemmeEnceinte {
    // Keys of FE_FIELDS.
    ChampsFiche champs {};
    std::optional<QDateTime> date {};
    std::optional<StatusBanner> vaccine_status {};
    std::vector<ChecklistEntry> checklists {};
    std::string conclusions {};
    std::string alertes {};
    std::string actions {};
};

// Draws and saves the sheet in `out_dir` (or the pregnant-woman interview folder, or its fallback); returns its
// path. Throws on any failure, leaving no sheet file behind.
std::filesystem::path build_femme_enceinte_pdf(const FicheFemmeEnceinte& data,
                                               const std::filesystem::path& out_dir = {},
                                               const FicheOptions& options = {});

// Colour of the vaccination notice for a status level: GREEN "now", AMBER "schedule", else SLATE.
QColor couleur_statut_coqueluche(std::string_view level);

} // namespace velmora::entretien
