#pragma once

// A small push button that shows one glyph (a card's close cross, the printer gear). The program's style sheet
// pads every push button for a word; a button this small would keep only a speck of its glyph inside that padding,
// so a glyph button has none and gives its whole face to the glyph.

#include <QPushButton>
#include <QSize>
#include <QString>

namespace velmora::ui {

// The style sheet of a glyph button: `look` (declarations: background, colour, font, radius) with no padding, and
// `hover` (declarations) for the hovered button when not empty.
QString glyph_button_sheet(const QString& look, const QString& hover = {});

// A button of fixed `size` showing `glyph` under glyph_button_sheet(look, hover).
QPushButton* glyph_button(const QString& glyph, QSize size, const QString& look, const QString& hover = {},
                          QWidget* parent = nullptr);

} // namespace velmora::ui
