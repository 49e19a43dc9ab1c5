#pragma once

// The look shared by the bag card and the enrolment panel: the palette, the default scale and the button factory.

#include <QString>

#include "entretien/scale.h"

class QPushButton;
class QWidget;

namespace velmora::renewal {

struct PaletteRenouv {
    const char* accent = "#0d9488";
    const char* accent2 = "#14b8a6";
    const char* dark = "#0f766e";
    const char* bg = "#f0fdfa";
    const char* text = "#134e4a";
};

inline constexpr PaletteRenouv PAL{};

// The scale handed over, else whole base pixels (fractions cut off).
entretien::Scale echelle_ou_identite(entretien::Scale s);

// A filled (`plein`) or outline button, pointing-hand cursor, min height s(36); #cbd5e1 with white text when
// disabled. Not placed in any layout.
QPushButton* bouton_renouv(const QString& texte, bool plein, const entretien::Scale& s, QWidget* parent = nullptr);

// Appended to a line edit's base style while its content is doubtful.
inline constexpr const char* STYLE_DOUTEUX = "QLineEdit{border:1px solid #dc2626;background:#fef2f2;}";

} // namespace velmora::renewal
