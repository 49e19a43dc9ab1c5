#pragma once

// The vertical "CONSEIL" tab against the right screen edge, above RarAzuvuv. Semi-transparent at rest and never
// taking the focus, so typing in RarAzuvuv is never interrupted. A left click (a press that never travelled more
// than 4 pixels vertically) emits `clicked`; a longer vertical drag moves the tab and remembers its height in the
// settings file. A red badge tells that an answer arrived while the panel was folded. GUI thread only.

#include <functional>
#include <optional>

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "ui/chat/conseil_palette.h"

namespace velmora::ui {

struct ConseilEdgeHandleOptions {
    // Empty: sizes unscaled.
    ChatScale scale{};
    // The saved height (`conseil_handle_y`): nothing when none is saved; a failure counts as none.
    std::function<std::optional<long long>()> load_y{};
    // Saves the height after a drag; any failure is ignored.
    std::function<void(int y)> save_y{};
    // The primary screen's available geometry. Empty: the primary screen's.
    std::function<QRect()> available_geometry{};
};

// Where the tab paints, in its own coordinates, for a widget of `size` under `scale`.
struct ConseilHandleDrawing {
    QRect r{};          // the tab's body
    int radius = 0;     // both corner radii
    double point_size = 0.0;
    QRect badge{};      // the badge's square
};
ConseilHandleDrawing conseil_handle_drawing(QSize size, const ChatScale& scale);

class ConseilEdgeHandle : public QWidget {
    Q_OBJECT

public:
    static constexpr int W = 24;
    static constexpr int H = 133;
    static constexpr double OPACITY_REST = 0.45;
    // A press that moved more than this many pixels vertically is a drag.
    static constexpr int DRAG_THRESHOLD = 4;

    explicit ConseilEdgeHandle(ConseilEdgeHandleOptions options = {}, QWidget* parent = nullptr);

    void set_badge(bool on);
    bool has_badge() const { return _has_badge; }
    // Against the right edge of the available area, at the saved height, else `default_y`, else centred; then
    // shown without activation.
    void show_on_edge(std::optional<int> default_y = std::nullopt);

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
    // max(area top, min(area bottom - height, y)).
    int _clamp_y(const QRect& area, long long y) const;

    const ConseilEdgeHandleOptions _options;
    bool _has_badge = false;
    std::optional<QPoint> _press_pos{};
    int _win_y_at_press = 0;
    bool _moved = false;
};

} // namespace velmora::ui
