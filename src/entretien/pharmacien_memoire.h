#pragma once

// The pharmacist names typed into interview forms, remembered so that the next form comes prefilled: the last
// name entered on the workstation ("dernier") and the last one entered under each operator of the pharmacy
// software ("par_operateur", at most 50, oldest memorisation first). A known operator gets their own name or
// nothing, never a colleague's. The file holds pharmacist names and operator codes only.
//
// File: <ProgramData>/Velmora/config/entretien_pharmacien.json, compact UTF-8 JSON (", " and ": ", non-ASCII
// written as such, no final line break), replaced whole through "<name>.tmp". Plain UTF-8: a file that begins
// with a byte-order mark reads as empty. Members other than the two are written back unchanged.
//
// Called on the GUI thread; nothing here throws.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "entretien/interview_constants.h"
#include "platform/folders.h"

namespace velmora::entretien {

inline constexpr std::size_t PHARMACIEN_NOM_MAX = 80; // characters

// An operator code as the workstation context holds it (number or text); null or "" is no operator.
using Operateur = nlohmann::ordered_json;

std::filesystem::path _chemin_pharmacien(const platform::FolderInputs& inputs = platform::current_folder_inputs());

// The file's object; an empty object when it is missing, unreadable, begins with a byte-order mark, is not
// JSON or not an object.
nlohmann::ordered_json _lire_pharmaciens(const std::optional<std::filesystem::path>& chemin = std::nullopt);

// The name to prefill: the operator's own entry when an operator is given, else "dernier"; "" when none.
std::string charger_pharmacien(const Operateur& operateur = nullptr,
                               const std::optional<std::filesystem::path>& chemin = std::nullopt);

// Remembers `nom` (trimmed, first 80 characters; empty: nothing is read or written) as "dernier" and, when an
// operator is given, as that operator's entry moved to the end. A write failure is logged and the previous file
// stays.
void memoriser_pharmacien(const nlohmann::ordered_json& nom, const Operateur& operateur = nullptr,
                          const std::optional<std::filesystem::path>& chemin = std::nullopt);

} // namespace velmora::entretien
