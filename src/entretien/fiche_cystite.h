#pragma once

// The cystitis rapid test sheet: identity, the urgency signs and exclusion criteria as ticked, the eligibility
// verdict recomputed from them, the strip result and its conduct, the advice given and the pharmacist's notes.

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <QDateTime>

#include "entretien/fiche_commune.h"
#include "entretien/fiche_types.h"
#include "entretien/trod_cystite_rules.h"

namespace velmora::entretien {

struct FicheCystite {
    // Keys of CYSTITE_FIELDS.
    ChampsFiche champs {};
    std::optional<QDateTime> date {};
    // Ticked keys of CYSTITE_URGENCE and CYSTITE_EXCLUSIONS.
    std::set<std::string, std::less<>> checked {};
    // "pos", "neg" or "autre"; ignored unless the recomputed verdict is "eligible".
    std::optional<std::string> resultat {};
    std::string conseils {};
};

// Draws and saves the sheet in `out_dir` (or the cystitis test folder, or its fallback); returns its path.
// Throws on any failure, leaving no sheet file behind.
std::filesystem::path build_cystite_pdf(const FicheCystite& data, const std::filesystem::path& out_dir = {},
                                        const FicheOptions& options = {});

} // namespace velmora::entretien
