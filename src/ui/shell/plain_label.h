#pragma once

// Small pieces shared by the counter's windows. Their labels show server, OCR and typed texts, so a label is
// always plain text: nothing a server sends is read as markup. A served value is also cut before it is shown,
// so that no length a server sends can stretch a card past the screen.

#include <cstddef>

#include <QLabel>
#include <QString>

namespace velmora::ui {

// The most bytes of UTF-8 of one served name a card shows in a line (a brand, a scanned box, a link's text):
// more than any real name holds.
inline constexpr std::size_t CARD_VALUE_MAX_BYTES = 80;
// The most bytes of UTF-8 of a served text shown in a chip of a card's header (a maker's short name, an agreement
// badge): a chip is as wide as its text, and the header as wide as the card.
inline constexpr std::size_t CARD_CHIP_MAX_BYTES = 24;
// The most bytes of UTF-8 of one served sentence a card shows (an information or sales sentence, a caption).
inline constexpr std::size_t CARD_SENTENCE_MAX_BYTES = 400;
// The most characters a tooltip shows; a longer text is cut there with "…".
inline constexpr qsizetype TOOLTIP_MAX_CHARS = 1000;

// The most lines a served text of several lines shows (card_lines).
inline constexpr int CARD_MAX_LINES = 6;

// A served text of several lines as a card shows it: each line cut as card_value does (at most `max_bytes` bytes),
// at most `max_lines` lines, the last one shown ending "…" when lines were left out. Plain text.
QString card_lines(const QString& text, std::size_t max_bytes = CARD_SENTENCE_MAX_BYTES,
                   int max_lines = CARD_MAX_LINES);

// A served value as a card shows it: on one line, a control or bidirectional character written as an escape,
// at most `max_bytes` bytes of UTF-8 then "…" when something was left out (core::elided). Plain text, to be
// escaped when it goes into rich text.
QString card_value(const QString& text, std::size_t max_bytes = CARD_VALUE_MAX_BYTES);

// Shows a served value in `label` (plain text): cut by card_value to at most `max_bytes` bytes, with the whole value
// as its plain tooltip when something was cut, and no tooltip otherwise.
void show_card_value(QLabel& label, const QString& whole, std::size_t max_bytes = CARD_VALUE_MAX_BYTES);

// The same for a served text of several lines: cut by card_lines, each line to at most `max_bytes` bytes and at
// most `max_lines` lines.
void show_card_lines(QLabel& label, const QString& whole, std::size_t max_bytes = CARD_SENTENCE_MAX_BYTES,
                     int max_lines = CARD_MAX_LINES);

// The most average characters of its font a label of a served value asks to be wide (CardValueLabel): a wrapped
// sentence of ordinary words is laid out within it anyway, so only a run without a break is held back by it.
inline constexpr int CARD_VALUE_MAX_CHARS_WIDE = 80;

// A label that shows a served value: plain text, cut by card_value to at most `max_bytes` bytes (by card_lines,
// each line so, when it may hold `max_lines` lines), and, when something was cut, the whole value in a plain
// tooltip. A served run without a break (a name of 400 letters, a URL) would make a label as wide as the run, and
// the card around it wider than the screen: this label never asks for more than CARD_VALUE_MAX_CHARS_WIDE average
// characters of its font; a longer run is clipped at its edge, whole in the tooltip.
class CardValueLabel : public QLabel {
    Q_OBJECT

public:
    CardValueLabel(const QString& whole, std::size_t max_bytes, QWidget* parent = nullptr, int max_lines = 1);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize _bounded(QSize size) const;
};

// A CardValueLabel with its own style sheet (none when empty); word-wrapped when asked.
CardValueLabel* card_value_label(const QString& whole, std::size_t max_bytes, const QString& style = {},
                                 bool word_wrap = false, QWidget* parent = nullptr);

// A palette entry ("#rrggbb") as a Qt text.
inline QString colour(const char* hex)
{
    return QString::fromLatin1(hex);
}

// A plain-text label with its own style sheet (none when empty); word-wrapped when asked.
QLabel* plain_label(const QString& text, const QString& style = {}, bool word_wrap = false,
                    QWidget* parent = nullptr);

// A tooltip that shows `text` as it is: Qt reads a tooltip as rich text when it looks like markup, so the text is
// escaped and wrapped in a paragraph that keeps its line breaks and spaces. At most TOOLTIP_MAX_CHARS characters
// of the text, then "…". Empty for an empty text (no tooltip).
QString plain_tooltip(const QString& text);

} // namespace velmora::ui
