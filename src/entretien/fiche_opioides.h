#pragma once

// The opioid-analgesic accompaniment interview sheet (act EPA, filed in the shared medical record): identity
// and prescription, regulation and vigilance notes, the good-use rules as ticked, the paracetamol limits, the
// POMI-5F answers in a grid, the score with its misuse alert, and the pharmacist's three free texts.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "entretien/fiche_commune.h"
#include "entretien/fiche_types.h"
#include "entretien/opioides_tables.h"

namespace velmora::entretien {

struct FicheOpioides {
    // Keys of PATIENT_FIELDS, and "coordonnees" (an extra row when not empty).
    ChampsFiche champs {};
    std::optional<QDateTime> date {};
    PomiAnswers scored {};
    // Read only when `scored` is empty.
    PomiAnswers pomi {};
    // The first entry holds the good-use rules' ticks.
    std::vector<ChecklistEntry> checklists {};
    // Older form of the good-use ticks, read only when `checklists` has no first entry.
    std::vector<bool> bon_usage {};
    std::string conclusions {};
    std::string alertes {};
    std::string actions {};
};

// Draws and saves the sheet in `out_dir` (or the opioid interview folder, or its fallback); returns its path.
// Throws on any failure, leaving no sheet file behind.
std::filesystem::path build_entretien_pdf(const FicheOpioides& data, const std::filesystem::path& out_dir = {},
                                          const FicheOptions& options = {});

namespace detail {

// The ticks of checklist `index`, else the older `bon_usage` ticks.
std::vector<bool> _checklist_bools(const FicheOpioides& data, std::size_t index = 0);

} // namespace detail

} // namespace velmora::entretien
