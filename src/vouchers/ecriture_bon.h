#pragma once

// How a voucher reaches its folder: named "<prefix>_<YYYYmmdd_HHMMSS>.pdf" (no patient data in the name),
// "<prefix>_<YYYYmmdd_HHMMSS>_2.pdf" (then _3, ...) when that name is taken, written through the documents' atomic
// write (core/document_write.h), so that no reader ever sees half a voucher and no temporary file is left behind.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <QDateTime>

// qpdf's types, declared only: its headers are included where they are used.
class QPDF;
class QPDFObjectHandle;

namespace velmora::vouchers {

// Reads the voucher template `gabarit` into `document` and gives its first page; throws when it cannot be read
// (core::DocumentError for a template without a page).
QPDFObjectHandle premiere_page(QPDF& document, const std::filesystem::path& gabarit);

// The first free name in `dossier` for `prefixe` at `quand`.
std::filesystem::path chemin_bon(const std::filesystem::path& dossier, std::string_view prefixe, const QDateTime& quand);

// Writes `document` (its new streams left uncompressed, the template's kept as they are) to `cible`. Throws on
// any failure (core::DocumentError when the file cannot be written); the temporary file is then removed.
void ecrire_bon(QPDF& document, const std::filesystem::path& cible);

// The folder's own name, for log lines (which carry no path).
std::string nom_dossier(const std::filesystem::path& dossier);

// Runs `construire`, which makes a voucher in `dossier`; whatever it throws comes out as a core::DocumentError
// whose text names the failure and the folder but no path (the qpdf errors' detail without their file name, else
// core::document_failure_text), so that the failure line may carry it.
std::filesystem::path en_echec_sans_chemin(const std::filesystem::path& dossier,
                                           const std::function<std::filesystem::path()>& construire);

} // namespace velmora::vouchers
