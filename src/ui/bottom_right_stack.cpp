#include "ui/bottom_right_stack.h"

#include <algorithm>

#include <QGuiApplication>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace velmora::ui {

int stacked_top(int other_top, int card_height, int gap_px, int available_top)
{
    return std::max(available_top, other_top - card_height - gap_px);
}

QRect primary_available_geometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void show_bottom_right(QWidget& card, const counter::DisplayScale& scale, int margin_right, int margin_bottom,
    const QWidget* stack_above)
{
    card.adjustSize();
    const int width = std::clamp(card.width(), scale.s(BOTTOM_RIGHT_MIN_WIDTH), scale.s(BOTTOM_RIGHT_MAX_WIDTH));
    card.setFixedWidth(width);
    QLayout* layout = card.layout();
    if (layout != nullptr && layout->hasHeightForWidth()) {
        card.setFixedHeight(layout->totalHeightForWidth(width));
    } else {
        card.adjustSize();
    }
    const QRect geo = primary_available_geometry();
    card.move(geo.right() - card.width() - scale.s(margin_right), geo.bottom() - card.height() - scale.s(margin_bottom));
    if (stack_above != nullptr) {
        move_above(card, *stack_above, scale);
    }
    card.show();
}

void move_above(QWidget& card, const QWidget& other, const counter::DisplayScale& scale, int gap)
{
    card.move(card.x(), stacked_top(other.y(), card.height(), scale.s(gap), primary_available_geometry().top()));
}

} // namespace velmora::ui
