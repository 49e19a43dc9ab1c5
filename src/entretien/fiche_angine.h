#pragma once

// The sore-throat rapid test sheet: identity and age band, the McIsaac criteria, the score, the recommended
// conduct, the rapid test result, the advice given and the pharmacist's notes.

#include <filesystem>
#include <optional>
#include <string>

#include <QDateTime>

#include "entretien/fiche_commune.h"
#include "entretien/fiche_types.h"
#include "entretien/trod_angine_rules.h"

namespace velmora::entretien {

struct FicheMcIsaac {
    // Keys of MCISAAC_FIELDS.
    ChampsFiche champs {};
    std::optional<QDateTime> date {};
    McIsaacCriteria criteria {};
    std::optional<std::string> age_band {};
    // Recomputed from the criteria and the band when missing.
    std::optional<int> score {};
    // Recomputed from the score and the band when missing.
    std::optional<StatusBanner> reco {};
    std::string trod_result {};
    std::string conseils {};
};

// Draws and saves the sheet in `out_dir` (or the sore-throat test folder, or its fallback); returns its path.
// Throws on any failure, leaving no sheet file behind.
std::filesystem::path build_mcisaac_pdf(const FicheMcIsaac& data, const std::filesystem::path& out_dir = {},
                                        const FicheOptions& options = {});

} // namespace velmora::entretien
