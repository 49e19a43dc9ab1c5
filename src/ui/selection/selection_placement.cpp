#include "ui/selection/selection_placement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

#include "core/integer_division.h"

namespace velmora::ui {

ScreenAreas application_screens()
{
    ScreenAreas areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.push_back(ScreenArea{
            .geometry = screen->geometry(),
            .available = screen->availableGeometry(),
            .primary = screen == primary,
        });
    }
    return areas;
}

PositionMemory settings_position_memory(settings::ConfigStore& store)
{
    return PositionMemory{
        .load = [&store] { return store.load_ticket_window_position(); },
        .save = [&store](int x, int y) { store.save_ticket_window_position(x, y); },
    };
}

namespace detail {

QPoint _position_visible(int x, int y, int w, int h, int left, int top, int width, int height, double part)
{
    const int dx = static_cast<int>(static_cast<double>(w) * (1.0 - part));
    const int dy = static_cast<int>(static_cast<double>(h) * (1.0 - part));

    const int min_x = left - dx;
    const int max_x = std::max(min_x, left + width - w + dx);
    x = std::max(min_x, std::min(x, max_x));

    const int max_y = std::max(top, top + height - h + dy);
    y = std::max(top, std::min(y, max_y));

    const long long visible_w = std::max(0, std::min(x + w, left + width) - std::max(x, left));
    const long long visible_h = std::max(0, std::min(y + h, top + height) - std::max(y, top));
    if (static_cast<double>(visible_w * visible_h) < part * static_cast<double>(w) * static_cast<double>(h)) {
        y = std::max(top, std::min(y, top + height - h));
    }
    return {x, y};
}

} // namespace detail

std::optional<ScreenArea> primary_screen(const ScreenAreas& screens)
{
    if (screens.empty()) {
        return std::nullopt;
    }
    const auto it = std::find_if(screens.begin(), screens.end(), [](const ScreenArea& s) { return s.primary; });
    return it != screens.end() ? *it : screens.front();
}

QPoint clamp_to_screens(QPoint pos, QSize size, const ScreenAreas& screens)
{
    const QPoint centre(pos.x() + core::floor_div(size.width(), 2), pos.y() + core::floor_div(size.height(), 2));
    const auto holder
        = std::find_if(screens.begin(), screens.end(), [&](const ScreenArea& s) { return s.geometry.contains(centre); });
    const std::optional<ScreenArea> target = holder != screens.end() ? std::optional(*holder) : primary_screen(screens);
    if (!target) {
        return pos;
    }
    const QRect& area = target->available;
    return detail::_position_visible(pos.x(), pos.y(), size.width(), size.height(), area.left(), area.top(),
                                     area.width(), area.height());
}

int selection_height_cap(int available_height)
{
    return static_cast<int>(SELECTION_HEIGHT_CAP * static_cast<double>(available_height));
}

QPoint centred_position(const QRect& area, QSize size)
{
    const QPoint centre = area.center();
    return {centre.x() - core::floor_div(size.width(), 2), centre.y() - core::floor_div(size.height(), 2)};
}

} // namespace velmora::ui
