#pragma once

// The text arithmetic of a posology label: its two Arial fonts (cached, shared by every thread), text widths,
// the normalisation of label texts, word wrapping, shortening with "…", fitting on one line by reducing the
// font, the pixel geometry of a layout, the lines a label holds and the posology characters one label holds.
// Measuring and drawing use the same QFont values, so what fits here fits on the printed label.

#include <optional>
#include <string>

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include "trevalix/label_records.h"

namespace velmora::trevalix {

// The regular or bold Arial at `px` pixels from the process-wide cache (64 entries, least recently used
// dropped); when Arial cannot be opened, the built-in font at that size, with one warning per size and weight.
QFont label_font(int px, bool bold);

// The font of `pt` points at `dpi`.
QFont label_font_pt(int pt, int dpi, bool bold);

// Line height for `pt` points at `dpi`: its pixel size x 1.15, rounded half to even, at least 1.
int line_height(int pt, int dpi);
// The same for a font of `px` pixels.
int line_height_px(int px);

// A 4 x 4 white grey image that texts are measured on, never drawn on.
class TextMeasure {
public:
    TextMeasure();
    // Advance width of the whole text in the font, fractions kept; 0 for the empty text.
    double width(const QString& text, const QFont& font) const;

private:
    QImage probe_;
};

// The text as the label prints it: made printable first (core::printable_text: control and bidirectional
// characters dropped, a tab made a blank), then white space collapsed to single blanks, trimmed, NFC. Every text
// of a label goes through it before it is measured or drawn.
QString normalized_label_text(const std::string& text);

// Words (split on blanks) gathered into lines no wider than `avail_w`; a word wider than a line is cut into
// pieces character by character, its last piece sharing its line with the following words.
QStringList wrap_text(const TextMeasure& measure, const QString& text, const QFont& font, int avail_w);

// The line shortened word by word, then character by character, until it fits with "…" after it; always ends
// with "…".
QString ellipsize(const TextMeasure& measure, const QString& line, const QFont& font, int avail_w);

struct FittedLines {
    QStringList lines;
    bool truncated = false;
};

// The text wrapped on at most `max_lines` lines, the last kept one shortened with "…" when lines were dropped.
FittedLines fit_lines(const TextMeasure& measure, const QString& text, const QFont& font, int avail_w, int max_lines);

struct FittedLine {
    QString text;
    int pt = 0;
};

// The largest size from `pt_max` down to `pt_min` at which the text fits one line, else the text shortened at
// `pt_min`.
FittedLine fit_one_line(const TextMeasure& measure, const QString& text, bool bold, int pt_max, int pt_min,
                        int avail_w, int dpi);

// The average character width of the reference posology in the font (its width / 125), at least 1.0.
double average_char_width(const TextMeasure& measure, const QFont& font);

struct LabelGeometry {
    int dpi = DEFAULT_DPI;
    int width_px = 0;
    std::optional<int> height_px;
    int margin = 0;
    int x0 = 0;
    int avail_w = 1;
    std::optional<int> avail_h;

    bool operator==(const LabelGeometry&) const = default;
};

LabelGeometry label_geometry(const LabelLayout& layout);

// Lines of the layout's smallest font a label holds: 8 on a continuous roll.
int total_lines(const LabelLayout& layout = LabelLayout{});

// Posology characters one label holds under a patient line and a one-line medicine (and the pharmacy and
// telephone lines when shown).
int posologie_capacity(const LabelLayout& layout = LabelLayout{});

} // namespace velmora::trevalix
