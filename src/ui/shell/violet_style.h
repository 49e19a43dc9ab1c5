#pragma once

// What the violet pop-ups share (the substitution card, the generic-maker logo chip, the cascade popups): the
// violet palette, the width fix for chip labels, and a one-line label that cuts its text with an ellipsis.

#include <QLabel>
#include <QString>

class QResizeEvent;

namespace velmora::ui {

// The violet palette, each colour a "#rrggbb" text.
struct VioletPalette {
    const char* bg;     // card background
    const char* border; // card border, QR button border
    const char* accent; // pill, close button, arrow, clipboard line, link
    const char* dark;   // main line
    const char* text;   // secondary lines
};

inline constexpr VioletPalette VIOLET{
    .bg = "#e4d9ff",
    .border = "#7c3aed",
    .accent = "#7c3aed",
    .dark = "#5b21b6",
    .text = "#4c1d95",
};

namespace detail {

// A style sheet's padding is not part of a label's size hint, so a chip padded by its style sheet would be
// clipped. Fixes the minimum width of `label` (its text already set) to the advance of that text in a copy of
// its font at `font_px` pixels, weight Black and, when not 0, `letter_spacing` pixels of absolute letter
// spacing, plus 2 x `pad_h` and 6 pixels of margin. `font_px` and `pad_h` are already scaled by the caller.
void _pin_chip_width(QLabel* label, int font_px, int pad_h, double letter_spacing = 0.0);

} // namespace detail

// A one-line label that shows as much of its text as its width allows, cut at the right with "…", and always
// the whole text as its tooltip (plain_tooltip: at most TOOLTIP_MAX_CHARS characters). Its minimum width is 1, so a
// long text never widens the window around it.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    // `font_px` 0 keeps the inherited font; otherwise the font's pixel size (already scaled by the caller).
    explicit ElidedLabel(const QString& text = QString(), int font_px = 0, QWidget* parent = nullptr);

    // Replaces the whole text (a null text counts as empty) and its tooltip, then cuts it to the width.
    void setFullText(const QString& text);
    // The whole text, whatever the label shows.
    const QString& fullText() const { return _full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _apply();

    QString _full;
};

} // namespace velmora::ui
