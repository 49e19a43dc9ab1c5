#pragma once

// The window chrome of the POSOLOGIE panel: the card with its soft drop shadow, and the header by which the
// whole panel window is dragged (its position is not kept: each opening places the panel beside the tab again).

#include <optional>
#include <utility>

#include <QFrame>
#include <QPoint>

namespace velmora::trevalix::ui {

class ShadowFrame final : public QFrame {
    Q_OBJECT

public:
    explicit ShadowFrame(const QString& object_name = QStringLiteral("Card"), QWidget* parent = nullptr);
};

class DraggableHeader final : public QFrame {
    Q_OBJECT

public:
    explicit DraggableHeader(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The pointer's global position and the window's position at the press, while a left-button drag lasts.
    std::optional<std::pair<QPoint, QPoint>> drag_start_;
};

} // namespace velmora::trevalix::ui
