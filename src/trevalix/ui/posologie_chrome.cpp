#include "trevalix/ui/posologie_chrome.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>

namespace velmora::trevalix::ui {

ShadowFrame::ShadowFrame(const QString& object_name, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(object_name);
    auto* const shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 10);
    shadow->setColor(QColor(15, 23, 42, 38));
    setGraphicsEffect(shadow);
}

DraggableHeader::DraggableHeader(QWidget* parent)
    : QFrame(parent)
{
    setCursor(Qt::OpenHandCursor);
}

void DraggableHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        drag_start_ = std::make_pair(event->globalPosition().toPoint(), window()->pos());
    }
    QFrame::mousePressEvent(event);
}

void DraggableHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_start_ && (event->buttons() & Qt::LeftButton) != 0) {
        const QPoint travel = event->globalPosition().toPoint() - drag_start_->first;
        window()->move(drag_start_->second + travel);
    }
    QFrame::mouseMoveEvent(event);
}

void DraggableHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        drag_start_.reset();
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace velmora::trevalix::ui
