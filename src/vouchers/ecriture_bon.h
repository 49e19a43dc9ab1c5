#pragma once

// How a voucher reaches its folder: named "<prefix>_<YYYYmmdd_HHMMSS>.pdf" (no patient data in the name),
// "<prefix>_<YYYYmmdd_HHMMSS>_2.pdf" (then _3, ...) when that name is taken, written as "<name>.tmp" and renamed
// over the final name once complete, so that no reader ever sees half a voucher.

#include <filesystem>
#include <string>
#include <string_view>

#include <QDateTime>

// qpdf's types, declared only: its headers are included where they are used.
class QPDF;

namespace velmora::vouchers {

// The first free name in `dossier` for `prefixe` at `quand`.
std::filesystem::path chemin_bon(const std::filesystem::path& dossier, std::string_view prefixe, const QDateTime& quand);

// Writes `document` (its new streams left uncompressed, the template's kept as they are) to `cible`. Throws on
// any failure; a ".tmp" left by a failure is overwritten by the next write.
void ecrire_bon(QPDF& document, const std::filesystem::path& cible);

// The folder's own name, for log lines (which carry no path).
std::string nom_dossier(const std::filesystem::path& dossier);

} // namespace velmora::vouchers
