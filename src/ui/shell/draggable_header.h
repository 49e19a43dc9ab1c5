#pragma once

// A header frame by which a frameless window is dragged: pressing the left button remembers where the pointer
// and the window stood, moving with the button held moves the window by the pointer's displacement, releasing
// ends the drag. The header remembers no position of its own. GUI thread only.

#include <optional>

#include <QFrame>
#include <QPoint>

namespace velmora::ui {

class DraggableHeader : public QFrame {
    Q_OBJECT

public:
    explicit DraggableHeader(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct DragStart {
        QPoint pointer;
        QPoint window;
    };
    std::optional<DragStart> drag_;
};

} // namespace velmora::ui
