#pragma once

// The assistant's tab on the right screen edge: "OVELA" written downwards in white on a teal gradient, half
// transparent at rest and opaque under the pointer. It floats over every window but never takes the focus nor
// activates itself, so typing in RarAzuvuv is never interrupted. A click (a press and release that moved 4
// pixels or less) emits `clicked`; a vertical drag moves it along the edge and its y is stored for the next
// start. A red dot tells that an answer arrived while the panel was folded away. GUI thread only.

#include <functional>
#include <optional>

#include <QRect>
#include <QWidget>

#include "chat/ui/conseil_palette.h"
#include "ui/shell/edge_tab.h"

namespace velmora::ui {

inline constexpr const char* OVELA_HANDLE_TOOLTIP = "Ovela \u2014 assistant pharmaco (cliquer pour ouvrir)";

// What the tab uses of the program.
struct EdgeHandleServices {
    // Design pixels to screen pixels, read at each paint. Empty: sizes as written.
    ChatScale scale{};
    // The stored y (settings key `ovela_handle_y`), nothing when none; may throw (read as no value).
    std::function<std::optional<long long>()> load_y{};
    // Stores the y after a drag; may throw (ignored).
    std::function<void(int y)> save_y{};
    // The primary screen less its task bars. Empty: the primary screen's available geometry.
    std::function<QRect()> available_area{};
};

// The tab's y on the edge: the stored y, else centred (rounded down), clamped into the area.
int edge_handle_y(const QRect& area, int tab_height, const std::optional<long long>& stored);

class OvelaEdgeHandle : public EdgeTab {
    Q_OBJECT

public:
    static constexpr int W = 24;
    static constexpr int H = 112;

    explicit OvelaEdgeHandle(EdgeHandleServices services = {}, QWidget* parent = nullptr);

    // Places the tab on the right edge at its stored or default height and shows it without activation.
    void show_on_edge();

private:
    const std::function<std::optional<long long>()> _load_y;
};

} // namespace velmora::ui
