#pragma once

// The normal appearance of a filled text field, drawn by the program itself so that every reader shows the
// same thing: the text wrapped to the real width of the widget with Helvetica's built-in metrics, the font size
// lowered until it fits, one line centred vertically or a block hung from the top, in the WinAnsi Helvetica
// font the form's default resources register as /VelmoraHelv.
//
// `_largeur`, `_decouper`, `_echapper` and INTERLIGNE also serve the vaccination vouchers.

#include <optional>
#include <string>
#include <vector>

// qpdf's types, declared only: its headers are included where they are used.
class QPDF;
class QPDFObjectHandle;

namespace velmora::ameli::apparence {

inline constexpr double MARGE = 2.0;
inline constexpr double INTERLIGNE = 1.16;
inline constexpr double TAILLE_MAX = 10.0;
inline constexpr double TAILLE_MIN = 5.5;
inline constexpr const char* NOM_POLICE = "/VelmoraHelv";

// Width in points of a text (UTF-8) at a font size: accented letters measure as their base letter, characters
// outside the table 556 thousandths.
double _largeur(const std::string& texte, double taille);

// The lines of a text wrapped to `largeur_dispo` points: a line feed starts a new line, a word too wide is cut
// at its longest prefix that fits; one empty line when nothing is left.
std::vector<std::string> _decouper(const std::string& texte, double largeur_dispo, double taille);

// Backslashes doubled, then parentheses preceded by a backslash.
std::string _echapper(const std::string& texte);

// A number printed with exactly two decimals, a point as separator, whatever the locale.
std::string deux_decimales(double value);

// Whether the field (/Ff up the /Parent chain) is multi-line; its quadding (/Q up the chain, 0 when absent).
bool _multiligne(QPDFObjectHandle annot);
int _alignement(QPDFObjectHandle annot);

// The font registered as /VelmoraHelv in the form's default resources (added once when missing), or nothing
// when the document has no /AcroForm.
std::optional<QPDFObjectHandle> police_winansi(QPDF& writer);

// Draws `texte` (Latin-1 characters only) as the widget's only normal appearance and sets its /DA. False, with
// nothing changed, when the widget's rectangle is under 4 points wide or high. Throws when /Rect is not four
// numbers.
bool poser(QPDF& writer, QPDFObjectHandle annot, const std::string& texte, QPDFObjectHandle police_ref,
           std::optional<double> marge_gauche = std::nullopt);

} // namespace velmora::ameli::apparence
