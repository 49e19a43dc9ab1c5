#pragma once

// The prescriber of the other-vaccines voucher, remembered on the workstation so that the next voucher already
// carries it: the prescribing pharmacist's name and identifier, in `bon_vaccin.json` under the data folder's
// "config" folder. One prescriber per workstation, the one of the last voucher generated; never patient data.
//
// The file: one JSON object {"prescripteur": ..., "identifiant": ...}, both strings stripped (a byte order mark among
// the leading blanks stripped with them, since a text never starts with one) and cut to 120 characters, on one line
// with ", " and ": " separators, every non-ASCII character escaped as \uXXXX (lower-case hex), no byte-order mark, no
// final line break. Read as plain UTF-8: a byte-order mark makes it unreadable.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "vouchers/voucher_data.h"

namespace velmora::vouchers {

inline constexpr int PRESCRIPTEUR_MAX = 120;
// The largest file read: two texts of 120 characters take at most a few kilobytes, even escaped.
inline constexpr std::size_t PRESCRIPTEUR_FICHIER_MAX = 64U * 1024U;

struct Prescripteur {
    std::string prescripteur{};
    std::string identifiant{};

    bool operator==(const Prescripteur&) const = default;
};

// <data folder>/config/bon_vaccin.json, worked out at every call.
std::filesystem::path _chemin_prescripteur(const platform::FolderInputs& inputs = platform::current_folder_inputs());

// The remembered prescriber of `chemin` (the standard file when none or empty); both texts empty on any failure
// (no file, larger than PRESCRIPTEUR_FICHIER_MAX, not JSON, not an object, a byte-order mark). A member that is
// missing or empty-like reads empty. Never throws, never logs.
Prescripteur charger_prescripteur(const std::optional<std::filesystem::path>& chemin = std::nullopt);

// The file's bytes for a prescriber.
std::string texte_prescripteur(const Prescripteur& p);

// Remembers `d`'s "prescripteur" and "identifiant" (empty ones too) in `chemin` (the standard file when none or
// empty): the folder is created, the text written to "<file>.tmp" and renamed over the file. A failure is logged
// at debug level with its error and goes no further.
void sauver_prescripteur(const VoucherData& d, const std::optional<std::filesystem::path>& chemin = std::nullopt);

} // namespace velmora::vouchers
