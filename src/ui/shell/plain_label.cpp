#include "ui/shell/plain_label.h"

namespace velmora::ui {

QLabel* plain_label(const QString& text, const QString& style, bool word_wrap, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(word_wrap);
    if (!style.isEmpty()) {
        label->setStyleSheet(style);
    }
    return label;
}

QString plain_tooltip(const QString& text)
{
    if (text.isEmpty()) {
        return {};
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace velmora::ui
