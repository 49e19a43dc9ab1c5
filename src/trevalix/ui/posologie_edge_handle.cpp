#include "trevalix/ui/posologie_edge_handle.h"

#include <algorithm>
#include <cstdlib>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "trevalix/ui/edge_placement.h"

namespace velmora::trevalix::ui {

namespace {

QRect primary_available()
{
    const QScreen* const screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

} // namespace

PosologieEdgeHandle::PosologieEdgeHandle(ScaleFunction scale, const PosologiePalette& palette,
                                         std::function<void(int y)> save_y,
                                         std::function<std::optional<long long>()> load_y, QWidget* parent)
    : QWidget(parent)
    , s_(scale_or_rounding(std::move(scale)))
    , pal_(palette_over(palette))
    , save_y_(std::move(save_y))
    , load_y_(std::move(load_y))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(s_(W), s_(H));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Posologie — étiquettes patient (cliquer pour ouvrir)"));
    setWindowOpacity(OPACITY_REST);
}

void PosologieEdgeHandle::set_badge(bool on)
{
    if (on == has_badge_) {
        return;
    }
    has_badge_ = on;
    update();
}

void PosologieEdgeHandle::show_on_edge(std::optional<long long> default_y)
{
    std::optional<long long> y;
    if (load_y_) {
        try {
            y = load_y_();
        } catch (...) {
            y.reset();
        }
    }
    if (!y) {
        y = default_y;
    }
    move(handle_edge_position(primary_available(), size(), y));
    show();
}

void PosologieEdgeHandle::enterEvent(QEnterEvent* event)
{
    setWindowOpacity(1.0);
    QWidget::enterEvent(event);
}

void PosologieEdgeHandle::leaveEvent(QEvent* event)
{
    if (!press_pos_) {
        setWindowOpacity(OPACITY_REST);
    }
    QWidget::leaveEvent(event);
}

void PosologieEdgeHandle::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect tab = rect().adjusted(0, s_(1), -s_(1), -s_(1));
    const double w = tab.width();
    const double h = tab.height();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(tab), s_(12), s_(12));
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, QColor(colour(pal_, QStringLiteral("accent2"))));
    gradient.setColorAt(1, QColor(colour(pal_, QStringLiteral("accent"))));
    painter.fillPath(shape, gradient);

    painter.setPen(QColor(QStringLiteral("white")));
    QFont font = painter.font();
    font.setPointSizeF(std::max(7.0, static_cast<double>(s_(8))));
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString letters = QString::fromLatin1(LETTERS);
    const double line = metrics.height();
    const double y0 = (h - line * static_cast<double>(letters.size())) / 2 + metrics.ascent();
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QString letter(letters.at(i));
        const double x = (w - metrics.horizontalAdvance(letter)) / 2.0;
        painter.drawText(QPointF(x, y0 + static_cast<double>(i) * line), letter);
    }

    if (has_badge_) {
        const int d = s_(9);
        painter.setBrush(QColor(QStringLiteral("#ef4444")));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(w - d - s_(2), s_(3), d, d));
    }
}

void PosologieEdgeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        press_pos_ = event->globalPosition().toPoint();
        win_y_at_press_ = y();
        moved_ = false;
    }
    QWidget::mousePressEvent(event);
}

void PosologieEdgeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (press_pos_ && (event->buttons() & Qt::LeftButton) != 0) {
        const int dy = event->globalPosition().toPoint().y() - press_pos_->y();
        if (std::abs(dy) > DRAG_THRESHOLD_PX) {
            moved_ = true;
        }
        move(x(), dragged_handle_y(primary_available(), height(), win_y_at_press_, dy));
    }
    QWidget::mouseMoveEvent(event);
}

void PosologieEdgeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && press_pos_) {
        press_pos_.reset();
        if (moved_) {
            if (save_y_) {
                try {
                    save_y_(y());
                } catch (...) {
                    // The position is only a convenience: a failed save leaves the tab where it is.
                }
            }
            setWindowOpacity(OPACITY_REST);
        } else {
            Q_EMIT clicked();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace velmora::trevalix::ui
