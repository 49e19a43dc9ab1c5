#pragma once

// A vertical tab against the right edge of the screen's available area, above the pharmacy software: a word
// written downwards in white on a rounded gradient, half transparent at rest and opaque under the pointer. It
// floats over every window but never takes the focus nor activates itself, so typing in the pharmacy software is
// never interrupted. A left press released after a vertical travel of DRAG_THRESHOLD pixels or less emits
// `clicked`; a longer one drags the tab along the edge and hands its new top to the saving function at the
// release (a failing save is ignored: the tab stays where it was dropped for this run). A red dot in its
// top-right corner tells that something arrived while its panel was folded. GUI thread only.

#include <functional>
#include <optional>

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace velmora::ui {

// Design pixels to screen pixels.
using EdgeTabScale = std::function<int(double)>;

// The event handler a guard runs.
enum class EdgeTabEvent { Enter, Leave, Paint, Press, Move, Release };

// Runs the work of one event handler; the tab's own form runs it as is.
using EdgeTabGuard = std::function<void(EdgeTabEvent event, const std::function<void()>& work)>;

struct EdgeTabOptions {
    // The word, one letter a line.
    QString letters{};
    QString tooltip{};
    // The gradient's top and bottom colours.
    QColor top_colour{};
    QColor bottom_colour{};
    // The size before scaling.
    QSize design_size{};
    // Must be set: the tab's sizes go through it.
    EdgeTabScale scale{};
    // The area the tab stands in. Empty: the primary screen's available geometry (an empty rectangle without a
    // screen).
    std::function<QRect()> available_area{};
    // Receives the tab's new top after a drag; what it throws is ignored. Empty: drags last for the run only.
    std::function<void(int y)> save_y{};
    // Empty: each handler runs as is.
    EdgeTabGuard guard{};
};

// Where the tab paints, in its own coordinates, for a widget of `size` under `scale`.
struct EdgeTabDrawing {
    QRect r{};      // the tab's body
    int radius = 0; // both corner radii
    double point_size = 0.0;
    QRect badge{}; // the badge's square
};
EdgeTabDrawing edge_tab_drawing(QSize size, const EdgeTabScale& scale);

// max(area top, min(area bottom - tab height, y)): the top wins when the area is too low.
int clamped_tab_top(const QRect& area, int tab_height, long long y);
// The vertically centred top (rounded down), clamped.
int centred_tab_top(const QRect& area, int tab_height);

class EdgeTab : public QWidget {
    Q_OBJECT

public:
    static constexpr double OPACITY_REST = 0.45;
    // Pixels of pointer travel (unscaled) past which a press becomes a drag.
    static constexpr int DRAG_THRESHOLD = 4;

    explicit EdgeTab(EdgeTabOptions options, QWidget* parent = nullptr);

    // Shows or hides the red dot; repaints only on a change.
    void set_badge(bool on);
    bool has_badge() const { return has_badge_; }

Q_SIGNALS:
    void clicked();

protected:
    // The area the tab stands in now.
    QRect area() const;
    // Design pixels to screen pixels.
    int px(double size) const;
    // Against the right edge of the area at `top`, then shown without activation.
    void place_on_edge(int top);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void guarded(EdgeTabEvent event, const std::function<void()>& work);
    void paint();
    void release();

    const EdgeTabOptions options_;
    bool has_badge_ = false;
    std::optional<QPoint> press_pos_{};
    int win_y_at_press_ = 0;
    bool moved_ = false;
};

} // namespace velmora::ui
