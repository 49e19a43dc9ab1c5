#include "ui/shell/field_arrows.h"

namespace velmora::ui {

QString drop_down_arrow_rules(int width)
{
    return QStringLiteral("QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:center right;"
                          "width:%1px;border:none;background:transparent;}"
                          "QComboBox::down-arrow{image:url(:/velmora/shell/arrow_down.png);width:10px;height:6px;}")
        .arg(width);
}

QString spin_arrow_rules(int width)
{
    return QStringLiteral("QAbstractSpinBox::up-button{subcontrol-origin:border;subcontrol-position:top right;"
                          "width:%1px;border:none;background:transparent;}"
                          "QAbstractSpinBox::down-button{subcontrol-origin:border;subcontrol-position:bottom right;"
                          "width:%1px;border:none;background:transparent;}"
                          "QAbstractSpinBox::up-arrow{image:url(:/velmora/shell/arrow_up.png);width:8px;height:5px;}"
                          "QAbstractSpinBox::down-arrow{image:url(:/velmora/shell/arrow_down.png);width:8px;"
                          "height:5px;}")
        .arg(width);
}

} // namespace velmora::ui
