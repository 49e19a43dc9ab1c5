#include "ui/shell/glyph_button.h"

namespace velmora::ui {

QString glyph_button_sheet(const QString& look, const QString& hover)
{
    QString sheet = QStringLiteral("QPushButton{") + look;
    if (!look.trimmed().endsWith(QLatin1Char(';'))) {
        sheet += QLatin1Char(';');
    }
    sheet += QStringLiteral("padding:0px;}");
    if (!hover.isEmpty()) {
        sheet += QStringLiteral("QPushButton:hover{") + hover + QStringLiteral("}");
    }
    return sheet;
}

QPushButton* glyph_button(const QString& glyph, QSize size, const QString& look, const QString& hover,
                          QWidget* parent)
{
    auto* button = new QPushButton(glyph, parent);
    button->setFixedSize(size);
    button->setStyleSheet(glyph_button_sheet(look, hover));
    return button;
}

} // namespace velmora::ui
