#include "ui/chat/ovela_edge_handle.h"

#include <algorithm>
#include <cstdlib>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "core/exception_barrier.h"
#include "core/integer_division.h"
#include "ui/chat/ovela_palette.h"

namespace velmora::ui {

int edge_handle_y(const QRect& area, int tab_height, const std::optional<long long>& stored)
{
    const long long y = stored ? *stored : area.top() + core::floor_div(area.height() - tab_height, 2);
    const long long low = area.top();
    const long long high = area.bottom() - tab_height;
    return static_cast<int>(std::max(low, std::min(high, y)));
}

int dragged_handle_y(const QRect& area, int tab_height, int y_at_press, int dy)
{
    return std::max(area.top(), std::min(area.bottom() - tab_height, y_at_press + dy));
}

OvelaEdgeHandle::OvelaEdgeHandle(EdgeHandleServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(_px(W), _px(H));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromUtf8(OVELA_HANDLE_TOOLTIP));
    setWindowOpacity(OPACITY_REST);
}

int OvelaEdgeHandle::_px(double size) const
{
    return _services.scale ? _services.scale(size) : taille_brute(size);
}

QRect OvelaEdgeHandle::_area() const
{
    if (_services.available_area) {
        return _services.available_area();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void OvelaEdgeHandle::set_badge(bool on)
{
    if (_has_badge != on) {
        _has_badge = on;
        update();
    }
}

void OvelaEdgeHandle::show_on_edge()
{
    const QRect area = _area();
    std::optional<long long> stored;
    if (_services.load_y) {
        // A settings file that cannot be read counts as no stored value.
        static_cast<void>(core::failure_text_of([&] { stored = _services.load_y(); }));
    }
    move(area.right() - width() + 1, edge_handle_y(area, height(), stored));
    show();
}

void OvelaEdgeHandle::enterEvent(QEnterEvent* event)
{
    setWindowOpacity(1.0);
    QWidget::enterEvent(event);
}

void OvelaEdgeHandle::leaveEvent(QEvent* event)
{
    if (!_press_pos) {
        setWindowOpacity(OPACITY_REST);
    }
    QWidget::leaveEvent(event);
}

void OvelaEdgeHandle::paintEvent(QPaintEvent* event)
{
    static_cast<void>(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r(0, _px(1), width() - _px(1), height() - 2 * _px(1));
    QPainterPath path;
    path.addRoundedRect(r, _px(12), _px(12));
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, r.height()));
    gradient.setColorAt(0, QColor(couleur(OVELA_PALETTE, "accent2")));
    gradient.setColorAt(1, QColor(couleur(OVELA_PALETTE, "accent")));
    p.fillPath(path, gradient);

    p.setPen(QColor(QStringLiteral("white")));
    QFont font = p.font();
    font.setBold(true);
    font.setPointSizeF(std::max(7.0, static_cast<double>(_px(8))));
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QString letters = QStringLiteral("OVELA");
    const double line_height = metrics.height();
    const double y0 = (r.height() - 5 * line_height) / 2 + metrics.ascent();
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QString letter = letters.mid(i, 1);
        const double x = (r.width() - metrics.horizontalAdvance(letter)) / 2.0;
        p.drawText(QPointF(x, y0 + static_cast<double>(i) * line_height), letter);
    }

    if (_has_badge) {
        const int d = _px(9);
        p.setBrush(QColor(QStringLiteral("#ef4444")));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(r.width() - d - _px(2), _px(3), d, d));
    }
}

void OvelaEdgeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _press_pos = event->globalPosition().toPoint();
        _win_y_at_press = y();
        _moved = false;
    }
    QWidget::mousePressEvent(event);
}

void OvelaEdgeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (_press_pos && (event->buttons() & Qt::LeftButton)) {
        const int dy = event->globalPosition().toPoint().y() - _press_pos->y();
        if (std::abs(dy) > DRAG_THRESHOLD) {
            _moved = true;
        }
        move(x(), dragged_handle_y(_area(), height(), _win_y_at_press, dy));
    }
    QWidget::mouseMoveEvent(event);
}

void OvelaEdgeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _press_pos) {
        _press_pos.reset();
        if (_moved) {
            if (_services.save_y) {
                // The tab stays where it was dropped; the next start uses the value stored before.
                static_cast<void>(core::failure_text_of([&] { _services.save_y(y()); }));
            }
            setWindowOpacity(OPACITY_REST);
        } else {
            Q_EMIT clicked();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace velmora::ui
