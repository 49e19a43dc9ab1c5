#include "ui/shell/plain_label.h"

#include <string>

#include "core/text_cap.h"

namespace velmora::ui {

QString card_value(const QString& text, std::size_t max_bytes)
{
    const std::string utf8 = text.toStdString();
    return QString::fromStdString(core::elided(utf8, max_bytes));
}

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
    QString shown = text;
    if (shown.size() > TOOLTIP_MAX_CHARS) {
        qsizetype cut = TOOLTIP_MAX_CHARS;
        if (shown.at(cut - 1).isHighSurrogate()) {
            --cut; // never half a character
        }
        shown = shown.left(cut) + QChar(0x2026);
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace velmora::ui
