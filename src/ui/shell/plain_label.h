#pragma once

// Small pieces shared by the counter's windows. Their labels show server, OCR and typed texts, so a label is
// always plain text: nothing a server sends is read as markup.

#include <QLabel>
#include <QString>

namespace velmora::ui {

// A palette entry ("#rrggbb") as a Qt text.
inline QString colour(const char* hex)
{
    return QString::fromLatin1(hex);
}

// A plain-text label with its own style sheet (none when empty); word-wrapped when asked.
QLabel* plain_label(const QString& text, const QString& style = {}, bool word_wrap = false,
                    QWidget* parent = nullptr);

// A tooltip that shows `text` as it is: Qt reads a tooltip as rich text when it looks like markup, so the text is
// escaped and wrapped in a paragraph that keeps its line breaks and spaces. Empty for an empty text (no tooltip).
QString plain_tooltip(const QString& text);

} // namespace velmora::ui
