#include "ui/shell/growing_body.h"

#include <algorithm>

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>

namespace velmora::ui {

GrowingBody::GrowingBody(QWidget& window) : QScrollArea(&window), window_(window), content_(new QWidget())
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's own background shows through, as without a scroll area.
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    // The content is as wide as the body, never wider: the window's width is fixed and nothing scrolls sideways
    // (an explicit minimum width stands for the layout's own).
    content_->setMinimumWidth(1);
    setWidget(content_);
    content_->installEventFilter(this);
    window_.installEventFilter(this);
}

bool GrowingBody::eventFilter(QObject* watched, QEvent* event)
{
    // A layout request on the content follows every change of what it shows; the window's showing comes before
    // its placement, which then sees its fitted size.
    if ((watched == content_ && event->type() == QEvent::LayoutRequest)
        || (watched == &window_ && event->type() == QEvent::Show)) {
        fit_window();
    }
    return QScrollArea::eventFilter(watched, event);
}

void GrowingBody::show_whole(QWidget& child)
{
    fit_window();
    // Laid out now rather than at the next turn of the event loop, so that the scroll range is the new one: the
    // window's rows, then the content sized to what it needs at the view's width (which a window already as tall
    // as the screen leaves to the scroll area's next turn), then the content's own rows.
    if (window_.layout() != nullptr) {
        window_.layout()->activate();
    }
    QEvent request(QEvent::LayoutRequest);
    QScrollArea::event(&request);
    if (content_->layout() != nullptr) {
        content_->layout()->activate();
    }
    ensureWidgetVisible(&child, 0, 0);
}

int GrowingBody::content_height(int width) const
{
    const int least = content_->minimumSizeHint().height();
    return content_->hasHeightForWidth() ? std::max(least, content_->heightForWidth(width)) : least;
}

void GrowingBody::fit_window()
{
    const QLayout* layout = window_.layout();
    if (layout == nullptr) {
        return;
    }
    // What the window holds beside the body: its layout's margins, spacing and other rows.
    const int around = layout->totalMinimumSize().height() - minimumSizeHint().height();
    const QMargins margins = layout->contentsMargins();
    const int width = window_.width() - margins.left() - margins.right();
    const QScreen* screen = window_.screen();
    // The window's frame is known once it is shown; until then it counts for nothing.
    const int frame = window_.isVisible() ? window_.frameGeometry().height() - window_.height() : 0;
    const int room = screen != nullptr ? screen->availableGeometry().height() - frame : QWIDGETSIZE_MAX;

    int height = around + content_height(width);
    // A window as tall as its content shows no scroll bar: one left from a shorter window would narrow the content,
    // whose longer lines would then keep it.
    Qt::ScrollBarPolicy bar = Qt::ScrollBarAlwaysOff;
    if (height > room) {
        // Scrolling: the scroll bar takes its width from the content, which may then need more lines.
        height = std::min(room, around + content_height(width - verticalScrollBar()->sizeHint().width()));
        bar = Qt::ScrollBarAlwaysOn;
    }
    setVerticalScrollBarPolicy(bar);
    window_.setFixedHeight(std::max(height, around));

    if (screen != nullptr && window_.isVisible()) {
        const QRect area = screen->availableGeometry();
        const QRect placed = window_.frameGeometry();
        const int top = std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height()));
        if (top != placed.top()) {
            window_.move(placed.left(), top);
        }
    }
}

} // namespace velmora::ui
