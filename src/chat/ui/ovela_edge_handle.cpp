#include "chat/ui/ovela_edge_handle.h"

#include <utility>

#include "core/exception_barrier.h"
#include "chat/ui/ovela_palette.h"

namespace velmora::ui {

int edge_handle_y(const QRect& area, int tab_height, const std::optional<long long>& stored)
{
    return stored ? clamped_tab_top(area, tab_height, *stored) : centred_tab_top(area, tab_height);
}

namespace {

EdgeTabOptions ovela_tab(EdgeHandleServices services)
{
    ChatScale scale = services.scale ? std::move(services.scale) : ChatScale(&taille_brute);
    return EdgeTabOptions{
        .letters = QStringLiteral("OVELA"),
        .tooltip = QString::fromUtf8(OVELA_HANDLE_TOOLTIP),
        .top_colour = QColor(couleur(OVELA_PALETTE, "accent2")),
        .bottom_colour = QColor(couleur(OVELA_PALETTE, "accent")),
        .design_size = QSize(OvelaEdgeHandle::W, OvelaEdgeHandle::H),
        .scale = std::move(scale),
        .available_area = std::move(services.available_area),
        .save_y = std::move(services.save_y),
        .guard = {},
    };
}

} // namespace

OvelaEdgeHandle::OvelaEdgeHandle(EdgeHandleServices services, QWidget* parent)
    : EdgeTab(ovela_tab(services), parent)
    , _load_y(std::move(services.load_y))
{
}

void OvelaEdgeHandle::show_on_edge()
{
    const QRect tab_area = area();
    std::optional<long long> stored;
    if (_load_y) {
        // A settings file that cannot be read counts as no stored value.
        static_cast<void>(core::failure_text_of([&] { stored = _load_y(); }));
    }
    place_on_edge(edge_handle_y(tab_area, height(), stored));
}

} // namespace velmora::ui
