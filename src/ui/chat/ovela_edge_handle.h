#pragma once

// The assistant's tab on the right screen edge: "OVELA" written downwards in white on a teal gradient, half
// transparent at rest and opaque under the pointer. It floats over every window but never takes the focus nor
// activates itself, so typing in RarAzuvuv is never interrupted. A click (a press and release that moved 4
// pixels or less) emits `clicked`; a vertical drag moves it along the edge and its y is stored for the next
// start. A red dot tells that an answer arrived while the panel was folded away. GUI thread only.

#include <functional>
#include <optional>

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "ui/chat/conseil_palette.h"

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
// The tab's y while dragged `dy` pixels from `y_at_press`, clamped into the area.
int dragged_handle_y(const QRect& area, int tab_height, int y_at_press, int dy);

class OvelaEdgeHandle : public QWidget {
    Q_OBJECT

public:
    static constexpr int W = 24;
    static constexpr int H = 112;
    static constexpr double OPACITY_REST = 0.45;
    // Pixels of pointer travel (unscaled) past which a press becomes a drag.
    static constexpr int DRAG_THRESHOLD = 4;

    explicit OvelaEdgeHandle(EdgeHandleServices services = {}, QWidget* parent = nullptr);

    // Shows or hides the red dot; repaints only on a change.
    void set_badge(bool on);
    bool has_badge() const { return _has_badge; }
    // Places the tab on the right edge at its stored or default height and shows it without activation.
    void show_on_edge();

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int _px(double size) const;
    QRect _area() const;

    const EdgeHandleServices _services;
    bool _has_badge = false;
    std::optional<QPoint> _press_pos{};
    int _win_y_at_press = 0;
    bool _moved = false;
};

} // namespace velmora::ui
