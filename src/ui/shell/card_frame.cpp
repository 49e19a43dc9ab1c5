#include "ui/shell/card_frame.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>

namespace velmora::ui {

ShadowFrame::ShadowFrame(const QString& object_name, QWidget* parent) : QFrame(parent)
{
    setObjectName(object_name);
    // Parented to the frame: the frame owns it (setGraphicsEffect takes ownership too).
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(SHADOW_BLUR_RADIUS);
    shadow->setOffset(SHADOW_OFFSET_X, SHADOW_OFFSET_Y);
    shadow->setColor(QColor(SHADOW_RGBA.red, SHADOW_RGBA.green, SHADOW_RGBA.blue, SHADOW_RGBA.alpha));
    setGraphicsEffect(shadow);
}

} // namespace velmora::ui
