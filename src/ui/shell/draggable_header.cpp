#include "ui/shell/draggable_header.h"

#include <QMouseEvent>

namespace velmora::ui {

DraggableHeader::DraggableHeader(QWidget* parent)
    : QFrame(parent)
{
    setCursor(Qt::OpenHandCursor);
}

void DraggableHeader::mousePressEvent(QMouseEvent* event)
{
    QWidget* top = window();
    if (event->button() == Qt::LeftButton && top != nullptr && top != this) {
        drag_ = DragStart{event->globalPosition().toPoint(), top->pos()};
    }
    QFrame::mousePressEvent(event);
}

void DraggableHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(drag_->window + (event->globalPosition().toPoint() - drag_->pointer));
    }
    QFrame::mouseMoveEvent(event);
}

void DraggableHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        drag_.reset();
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace velmora::ui
