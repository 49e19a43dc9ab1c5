#pragma once
// The text a label shows on screen: its text as it is when it is plain, else what Qt's rich-text reading keeps of
// it, so that a "<" taken for the start of a tag, or an "&amp;" shown as such, is seen by a test.

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace velmora::testing {

inline QString shown_text(const QLabel& label)
{
    const QString text = label.text();
    const bool rich
        = label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

} // namespace velmora::testing
