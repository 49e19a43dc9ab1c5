#pragma once
// The text a widget's tooltip shows on screen: Qt reads a tooltip that looks like markup as rich text, so markup
// a server sent would be drawn (or hide part of the text) rather than shown as it is.

#include <QString>
#include <QTextDocument>
#include <QWidget>

namespace velmora::testing {

inline QString shown_tooltip(const QWidget& widget)
{
    const QString tip = widget.toolTip();
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace velmora::testing
