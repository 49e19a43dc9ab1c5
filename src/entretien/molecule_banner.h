#pragma once

// The banner of the oral anticancer molecules typed in the step panel: per cited molecule, a compact screen
// summary (how to take it, the rhythm of the cures, the adverse effects to watch) and the full printed text
// (whole intake scheme, conduct per adverse effect, interactions, pregnancy, driving). A text that names no sheet
// gives the therapeutic-class banner. Pure apart from the catalogue's one-time load.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entretien/chronic_banners.h"
#include "entretien/molecule_fiches.h"

namespace velmora::entretien {

inline constexpr std::size_t RESUME_ECRAN_CHARS = 150;
inline constexpr std::size_t EI_ECRAN_MAX = 4;

// The banner of the molecules cited, level "schedule", its message rich text (message_is_markup: the sheets'
// texts escaped) with `message_pdf` for the printed sheet; else cancer_class_status. Throws when
// a sheet's member has another type than the file format gives.
std::optional<StatusBanner> anticancer_molecule_status(std::string_view text, const MoleculeFiches& fiches);

// (screen block, printed block) of one sheet.
std::pair<std::string, std::string> _fiche_blocks(const MoleculeFiche& fiche);
// Up to three (label, text) lines: "Prise", "Rythme", "À surveiller".
std::vector<std::pair<std::string, std::string>> _resume_ecran(const MoleculeFiche& fiche);
std::string _resume_prise(const MoleculeFiche& fiche);
std::string _resume_rythme(const MoleculeFiche& fiche);
std::vector<std::string> _phrases(const std::optional<std::string>& text);
std::string _ei_name(const nlohmann::json& effet);

} // namespace velmora::entretien
