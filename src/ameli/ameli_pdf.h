#pragma once

// Filling an official form: field values written into a copy of its template, buttons by their state, text
// fields as text strings with an appearance drawn by ameli_apparence, /NeedAppearances turned off.
// `texte_sur`, `_cle` and `_nom_complet` also serve the vaccination vouchers.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ameli/ameli_types.h"

// qpdf's types, declared only: its headers are included where they are used.
class QPDF;
class QPDFObjectHandle;

namespace velmora::ameli {

class MarginsFile;

struct RemplirResult {
    // Matching keys of the requested fields written, sorted by code point.
    std::vector<std::string> ecrits{};
    // Requested names, as given, that no widget of the form matched, sorted by code point.
    std::vector<std::string> ignores{};
};

// Writes the filled copy of `source` to `destination` (ecriture_pdf.h: no temporary file is left behind). `marges`
// nothing: the template's margins from `fichier_marges` (none without one). Throws on any failure.
RemplirResult remplir(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const FormValues& valeurs, const std::optional<Margins>& marges = std::nullopt,
                      const MarginsFile* fichier_marges = nullptr);

// The text of a value made writable in WinAnsi: made printable (core::printable_text: controls but line feeds and
// bidirectional formatting characters dropped), 18 typographic substitutions, then reduced to Latin-1
// (core::latin1_reduced: composed, a letter Latin-1 lacks written in its nearest Latin-1 spelling, "ÇAĞLAR" gives
// "ÇAGLAR" and "Giﬀard" "Giffard", what is no letter nor digit dropped).
std::string texte_sur(const nlohmann::ordered_json& valeur);
std::string texte_sur(const std::string& valeur);

// The matching key of a field name: white-space runs made one blank and trimmed, NFC, full case folding.
std::string _cle(const std::optional<std::string>& nom);

// The full field name: the /T of the widget and its ancestors joined by "." from the root down.
std::string _nom_complet(QPDFObjectHandle annot);
// The field type found up the /Parent chain ("/Btn", "/Tx", "/Ch", ...), or the empty text.
std::string _type_champ(QPDFObjectHandle annot);
// The appearance state names of a button widget's /AP /N dictionary; empty for anything else.
std::vector<std::string> _etats(QPDFObjectHandle annot);
// The widget annotations of the pages' /Annots, page by page.
std::vector<QPDFObjectHandle> _widgets(QPDF& writer);
// The margins of the template whose FormId is the path's last folder, "/", and its file name without extension.
Margins _decalages(const std::filesystem::path& source, const MarginsFile& fichier_marges);

// A left margin read from decalages.json: a number, or a text holding one; throws otherwise.
double marge_en_points(const nlohmann::json& value);

} // namespace velmora::ameli
