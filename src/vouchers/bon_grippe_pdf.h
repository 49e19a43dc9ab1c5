#pragma once

// The flu voucher (form CNAM 610d) written as a flat PDF: the template's page 1 gets every text drawn into its
// content (surimpression.h), its annotations emptied and the form taken out of the document, so every viewer
// and printer shows the same voucher. Corrections are made in the panel, never in the PDF.

#include <filesystem>
#include <vector>

#include <QDateTime>

#include "vouchers/surimpression.h"
#include "vouchers/voucher_data.h"

// qpdf's types, declared only: its headers are included where they are used.
class QPDFObjectHandle;

namespace velmora::vouchers {

// The template, in the `ameli` folder beside the program.
std::filesystem::path gabarit_bon_grippe(const std::filesystem::path& dossier_ameli);

// The boxes of page 1: the filled frames in the order of textes_cadres, then one box per widget of a filled
// identity field (2 pt right of the widget's left edge, on the label's line), in the order of /Annots. Field
// names match whatever their case, composition and spacing. Throws when a matched widget's /Rect is not four
// numbers.
std::vector<Boite> _boites(QPDFObjectHandle page, const VoucherData& d);

// Writes the voucher of `d` from `gabarit` into `dossier` (the folder the caller chose and proved writable) as
// "bon_grippe_<YYYYmmdd_HHMMSS>.pdf" at `maintenant` and returns its path. Throws on any failure: a missing or
// broken template, a page without fonts, a write refused.
std::filesystem::path build_bon_grippe_pdf(const VoucherData& d, const std::filesystem::path& dossier,
                                           const std::filesystem::path& gabarit, const QDateTime& maintenant);

} // namespace velmora::vouchers
