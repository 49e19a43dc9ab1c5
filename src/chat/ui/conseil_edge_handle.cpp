#include "chat/ui/conseil_edge_handle.h"

#include <utility>

#include <QGuiApplication>
#include <QScreen>

namespace velmora::ui {

namespace {

EdgeTabOptions conseil_tab(ConseilEdgeHandleOptions options)
{
    ChatScale scale = options.scale ? std::move(options.scale) : ChatScale(&taille_brute);
    std::function<QRect()> area = options.available_geometry ? std::move(options.available_geometry) : [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen == nullptr ? QRect(0, 0, 1920, 1080) : screen->availableGeometry();
    };
    return EdgeTabOptions{
        .letters = QStringLiteral("CONSEIL"),
        .tooltip = QStringLiteral("Conseil — assistant parapharmacie (cliquer pour ouvrir)"),
        .top_colour = QColor(couleur(CONSEIL, "accent2")),
        .bottom_colour = QColor(couleur(CONSEIL, "accent")),
        .design_size = QSize(ConseilEdgeHandle::W, ConseilEdgeHandle::H),
        .scale = std::move(scale),
        .available_area = std::move(area),
        .save_y = std::move(options.save_y),
        .guard = {},
    };
}

} // namespace

ConseilEdgeHandle::ConseilEdgeHandle(ConseilEdgeHandleOptions options, QWidget* parent)
    : EdgeTab(conseil_tab(options), parent)
    , _load_y(std::move(options.load_y))
{
}

void ConseilEdgeHandle::show_on_edge(std::optional<int> default_y)
{
    const QRect tab_area = area();
    std::optional<long long> y;
    if (_load_y) {
        try {
            y = _load_y();
        } catch (...) {
            y.reset(); // an unreadable saved height counts as none
        }
    }
    if (!y && default_y) {
        y = *default_y;
    }
    place_on_edge(y ? clamped_tab_top(tab_area, height(), *y) : centred_tab_top(tab_area, height()));
}

} // namespace velmora::ui
