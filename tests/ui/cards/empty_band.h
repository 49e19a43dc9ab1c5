#pragma once

// The empty band under a window's content: its height below the lowest visible widget inside it.

#include <algorithm>

#include <QApplication>
#include <QWidget>

#include "ui/hub/app_stylesheet.h"

namespace velmora::ui::test {

// The program's application style sheet for the time of a test: the cards are measured as the program draws them.
class ProgramStyleSheet {
public:
    ProgramStyleSheet() : before_(qApp->styleSheet()) { qApp->setStyleSheet(qt_stylesheet(0.9)); }
    ~ProgramStyleSheet() { qApp->setStyleSheet(before_); }
    ProgramStyleSheet(const ProgramStyleSheet&) = delete;
    ProgramStyleSheet& operator=(const ProgramStyleSheet&) = delete;

private:
    const QString before_;
};

inline int empty_band_below_content(const QWidget& window)
{
    int lowest = 0;
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        // A frame that holds other widgets is a box, not content: its own bottom is the band's.
        if (child->isVisibleTo(&window) && child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
            lowest = std::max(lowest, child->mapTo(&window, QPoint(0, child->height())).y());
        }
    }
    return window.height() - lowest;
}

} // namespace velmora::ui::test
