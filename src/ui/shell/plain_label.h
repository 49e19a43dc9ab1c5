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

// A served value as a card shows it: on one line, a control or bidirectional character written as an escape,
// at most `max_bytes` bytes of UTF-8 then "…" when something was left out (core::elided). Plain text, to be
// escaped when it goes into rich text.
QString card_value(const QString& text, std::size_t max_bytes = CARD_VALUE_MAX_BYTES);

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
