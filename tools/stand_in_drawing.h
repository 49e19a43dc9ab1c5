#pragma once

// What every stand-in page is drawn with: labels in the page's WinAnsi Helvetica, stroked frames, widgets and
// their box appearances, the "STAND-IN" stamp, and the file written with a fixed identifier.

#include <filesystem>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace velmora::stand_ins {

// The left margin of every page, and the gap kept between a label and what it names.
inline constexpr double LEFT = 40;
inline constexpr double LABEL_GAP = 6;
// Helvetica's extent above and below the baseline, in font sizes.
inline constexpr double ASCENT = 0.72;
inline constexpr double DESCENT = 0.21;
// The side of a button's box.
inline constexpr double BOX = 12;

// Shows `text` (UTF-8) at the baseline origin (x, y) in the page's /F1 at `size`.
void label(std::string& content, double x, double y, double size, const std::string& text);
// Strokes the rectangle (x0, y0)-(x1, y1), black or in the grey given.
void frame(std::string& content, double x0, double y0, double x1, double y1, const char* grey = "0");
// The printed outline of a field's box on a form.
void outline(std::string& content, double x, double y, double w, double h);

QPDFObjectHandle name(const std::string& n);
QPDFObjectHandle widget(QPDF& pdf, QPDFObjectHandle page, double x, double y, double w, double h);
// A form XObject of the size of a button's box.
QPDFObjectHandle box_appearance(QPDF& pdf, const std::string& content);
// The normal appearances of a button: `state` drawn filled, /Off empty.
QPDFObjectHandle button_states(QPDF& pdf, const std::string& state);
QPDFObjectHandle helvetica(QPDF& pdf);
// The page's head: the red "STAND-IN" and the title with its notice.
std::string stamp(const std::string& title);
void write_pdf(QPDF& pdf, const std::filesystem::path& file);

} // namespace velmora::stand_ins
