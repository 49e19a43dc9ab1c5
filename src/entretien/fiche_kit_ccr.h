#pragma once

// The colorectal-cancer screening kit attestation, kept by the pharmacy: identity, the outcome (kit handed over
// with the next possible date, or the reason it was not), the three questions as answered, what the patient
// was told, and two signature boxes.

#include <filesystem>
#include <optional>
#include <string>

#include <QDateTime>

#include "entretien/fiche_commune.h"
#include "entretien/fiche_types.h"
#include "entretien/kit_ccr_rules.h"

namespace velmora::entretien {

struct FicheKitCcr {
    // Keys of KIT_CCR_FIELDS.
    ChampsFiche champs {};
    std::optional<QDateTime> date {};
    KitCcrCoches coches {};
    KitCcrAucun aucun {};
    // Computed from the ticks, the attestations and the age when missing.
    std::optional<KitCcrVerdict> verdict {};
    // Counts only with an "eligible" verdict.
    bool remis = false;
    std::string pharmacie {};
    std::string adresse_pharmacie {};
};

// Draws and saves the attestation in `out_dir` (or the kit folder, or its fallback); returns its path.
// Throws on any failure, leaving no sheet file behind.
std::filesystem::path build_kit_ccr_pdf(const FicheKitCcr& data, const std::filesystem::path& out_dir = {},
                                        const FicheOptions& options = {});

namespace detail {

// The same date and time two years later; 29 February becomes 28 February.
QDateTime _kit_ccr_prochain(const QDateTime& d);

} // namespace detail

} // namespace velmora::entretien
