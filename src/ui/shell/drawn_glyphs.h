#pragma once

// Button glyphs drawn as vectors, so that none depends on a font that has its character: the printer of the
// CONSEIL "Ticket" button and of the POSOLOGIE tab, the information sign of the OTC product block. Each is painted
// in the square of side `s` at the painter's origin. GUI thread only.

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace velmora::ui {

// A printer (its body, the paper going in above and coming out below), stroked with the painter's pen.
void draw_printer_glyph(QPainter& painter, double s);

// An information sign in `color`: a ring, and the dot and stem of an "i" inside it.
void draw_info_glyph(QPainter& painter, double s, const QColor& color);

// The information sign on a transparent pixmap of `size` × `dpr` device pixels (at least 1), tagged with `dpr`.
QPixmap info_glyph_pixmap(int size, double dpr, const QColor& color);

} // namespace velmora::ui
