#include "support/seen_whole.h"

#include <algorithm>
#include <string>

#include <QScrollArea>
#include <QScrollBar>

namespace velmora::testing {

namespace {

// The nearest scroll area whose content holds the widget, or none.
QScrollArea* area_holding(const QWidget& widget)
{
    for (QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(parent);
        if (area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(&widget)) {
            return area;
        }
    }
    return nullptr;
}

// Moves a shown bar the least that brings [start, start + length) of the content into a view `view` long.
void scroll_towards(QScrollBar& bar, int start, int length, int view)
{
    if (!bar.isVisible()) {
        return;
    }
    bar.setValue(std::max(start + length - view, std::min(bar.value(), start)));
}

// A rectangle as a failure says it.
std::string said(const QRect& rect)
{
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " at (" + std::to_string(rect.x())
        + ", " + std::to_string(rect.y()) + ")";
}

} // namespace

::testing::AssertionResult seen_whole(const QWidget& window, const QWidget& widget)
{
    const QRect at(widget.mapTo(&window, QPoint()), widget.size());
    QRect view = window.rect();
    if (const QScrollArea* area = area_holding(widget); area != nullptr) {
        view &= QRect(area->viewport()->mapTo(&window, QPoint()), area->viewport()->size());
    }
    if (view.contains(at)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the widget, " << said(at) << " in its window, lies beyond what it shows, "
                                         << said(view);
}

::testing::AssertionResult seen_whole_by_scrolling(const QWidget& window, const QWidget& widget)
{
    if (QScrollArea* area = area_holding(widget); area != nullptr) {
        const QPoint at = widget.mapTo(area->widget(), QPoint());
        const QSize view = area->viewport()->size();
        scroll_towards(*area->verticalScrollBar(), at.y(), widget.height(), view.height());
        scroll_towards(*area->horizontalScrollBar(), at.x(), widget.width(), view.width());
    }
    return seen_whole(window, widget);
}

} // namespace velmora::testing
