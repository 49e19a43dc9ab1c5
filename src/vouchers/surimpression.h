#pragma once

// Texts drawn into a PDF page, for the vouchers that are printed flat: every text of a list of boxes goes into
// one new uncompressed content stream appended to the page's /Contents, in Helvetica with the WinAnsi encoding
// (the font /BonHelv of the page's font dictionary), each line placed by its own text matrix. A text that does
// not fit is drawn smaller, down to 6 pt on one line or 5.5 pt wrapped; it is never cut or corrected.

#include <optional>
#include <string>
#include <vector>

// qpdf's types, declared only: its headers are included where they are used.
class QPDF;
class QPDFObjectHandle;

namespace velmora::vouchers {

// One text of the page: its area in points (y upwards), the text, one line on a baseline 1.6 pt above `y0` or
// wrapped from the top edge, and the starting size (10 pt when none).
struct Boite {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    std::string texte{};
    bool une_ligne = true;
    std::optional<double> taille{};

    bool operator==(const Boite&) const = default;
};

inline constexpr double TAILLE_DEFAUT = 10.0;

// The operators of the boxes, one per line: "q", "BT", "0 g", then per box "/BonHelv <size> Tf" and its lines
// "1 0 0 1 <x> <y> Tm (<text>) Tj", then "ET", "Q". Sizes and positions with two decimals and a point. UTF-8;
// every character is within Latin-1.
std::string operateurs(const std::vector<Boite>& boites);

// Enters the font as /BonHelv in the page's font dictionary (replacing an entry of that name) and appends the
// stream of `operateurs` (Latin-1 bytes, uncompressed) after the page's own content. Throws when the page has no
// /Resources or no /Font in them.
void _surimpression(QPDF& writer, QPDFObjectHandle page, const std::vector<Boite>& boites);

} // namespace velmora::vouchers
