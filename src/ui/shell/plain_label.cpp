#include "ui/shell/plain_label.h"

#include <algorithm>
#include <string>

#include <QStringList>

#include "core/text_cap.h"

namespace velmora::ui {

QString card_value(const QString& text, std::size_t max_bytes)
{
    const std::string utf8 = text.toStdString();
    return QString::fromStdString(core::elided(utf8, max_bytes));
}

QString card_lines(const QString& text, std::size_t max_bytes, int max_lines)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList shown;
    for (const QString& line : lines) {
        if (shown.size() >= std::max(1, max_lines)) {
            const QString last = shown.last();
            shown.last() = last.endsWith(QChar(0x2026)) ? last : card_value(last + QChar(0x2026), max_bytes);
            break;
        }
        shown << card_value(line, max_bytes);
    }
    return shown.join(QLatin1Char('\n'));
}

namespace {

// `shown` in `label` as plain text, with `whole` as its plain tooltip when they differ, and no tooltip otherwise.
void show_cut(QLabel& label, const QString& whole, const QString& shown)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(shown);
    label.setToolTip(shown == whole ? QString() : plain_tooltip(whole));
}

} // namespace

void show_card_value(QLabel& label, const QString& whole, std::size_t max_bytes)
{
    show_cut(label, whole, card_value(whole, max_bytes));
}

void show_card_lines(QLabel& label, const QString& whole, std::size_t max_bytes, int max_lines)
{
    show_cut(label, whole, card_lines(whole, max_bytes, max_lines));
}

CardValueLabel::CardValueLabel(const QString& whole, std::size_t max_bytes, QWidget* parent, int max_lines)
    : QLabel(parent)
{
    show_cut(*this, whole, max_lines > 1 ? card_lines(whole, max_bytes, max_lines) : card_value(whole, max_bytes));
}

QSize CardValueLabel::_bounded(QSize size) const
{
    const int widest = CARD_VALUE_MAX_CHARS_WIDE * fontMetrics().averageCharWidth() + contentsMargins().left()
        + contentsMargins().right() + 2 * margin();
    size.setWidth(std::min(size.width(), widest));
    return size;
}

QSize CardValueLabel::sizeHint() const
{
    return _bounded(QLabel::sizeHint());
}

QSize CardValueLabel::minimumSizeHint() const
{
    return _bounded(QLabel::minimumSizeHint());
}

CardValueLabel* card_value_label(const QString& whole, std::size_t max_bytes, const QString& style, bool word_wrap,
                                 QWidget* parent)
{
    auto* label = new CardValueLabel(whole, max_bytes, parent);
    label->setWordWrap(word_wrap);
    if (!style.isEmpty()) {
        label->setStyleSheet(style);
    }
    return label;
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
