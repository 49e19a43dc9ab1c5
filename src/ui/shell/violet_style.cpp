#include "ui/shell/violet_style.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QSizePolicy>

#include "ui/shell/plain_label.h"

namespace velmora::ui {

namespace detail {

void _pin_chip_width(QLabel* label, int font_px, int pad_h, double letter_spacing)
{
    constexpr int SAFETY_MARGIN_PX = 6;
    QFont font = label->font();
    font.setPixelSize(font_px);
    font.setWeight(QFont::Black);
    if (letter_spacing != 0.0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letter_spacing);
    }
    const int advance = QFontMetrics(font).horizontalAdvance(label->text());
    label->setMinimumWidth(advance + 2 * pad_h + SAFETY_MARGIN_PX);
}

} // namespace detail

ElidedLabel::ElidedLabel(const QString& text, int font_px, QWidget* parent) : QLabel(parent)
{
    if (font_px != 0) {
        QFont font = this->font();
        font.setPixelSize(font_px);
        setFont(font);
    }
    setTextFormat(Qt::PlainText); // served texts are shown as they are, never as markup
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    _full = text;
    setToolTip(plain_tooltip(_full)); // a tooltip is read as markup when it looks like it: escaped
    _apply();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {1, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    _apply();
}

void ElidedLabel::_apply()
{
    const QFontMetrics metrics(font());
    QLabel::setText(metrics.elidedText(_full, Qt::ElideRight, std::max(1, width())));
}

} // namespace velmora::ui
