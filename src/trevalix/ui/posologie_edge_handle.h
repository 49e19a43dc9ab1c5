#pragma once

// The POSOLOGIE tab: a narrow lettered tab flush with the right edge of the primary screen, on top of every
// window, half transparent at rest and never taking the focus. A click opens or closes the panel; a vertical drag
// moves it and stores its y through `save_y`. A red badge says a result arrived while the panel was closed.

#include <functional>
#include <optional>

#include <QPoint>
#include <QWidget>

#include "trevalix/ui/posologie_style.h"
#include "trevalix/ui/scale.h"

namespace velmora::trevalix::ui {

class PosologieEdgeHandle final : public QWidget {
    Q_OBJECT

public:
    static constexpr int W = 24;
    static constexpr int H = 170;
    static constexpr double OPACITY_REST = 0.45;
    static constexpr const char* LETTERS = "POSOLOGIE";

    PosologieEdgeHandle(ScaleFunction scale = {}, const PosologiePalette& palette = {},
                        std::function<void(int y)> save_y = {}, std::function<std::optional<long long>()> load_y = {},
                        QWidget* parent = nullptr);

    void set_badge(bool on);
    bool has_badge() const { return has_badge_; }
    // Places the tab on the primary screen's right edge at its stored y, else `default_y`, else centred; shows it.
    void show_on_edge(std::optional<long long> default_y = std::nullopt);

    const PosologiePalette& palette() const { return pal_; }
    const ScaleFunction& scale() const { return s_; }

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
    const ScaleFunction s_;
    const PosologiePalette pal_;
    const std::function<void(int y)> save_y_;
    const std::function<std::optional<long long>()> load_y_;
    bool has_badge_ = false;
    std::optional<QPoint> press_pos_;
    int win_y_at_press_ = 0;
    bool moved_ = false;
};

} // namespace velmora::trevalix::ui
