#include "ui/chat/conseil_edge_handle.h"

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

#include "core/integer_division.h"

namespace velmora::ui {

namespace conseil_edge_handle_detail {

constexpr const char* BADGE_COLOUR = "#ef4444";
constexpr const char* LETTRES = "CONSEIL";

int px(const ChatScale& scale, double size)
{
    return scale ? scale(size) : taille_brute(size);
}

} // namespace conseil_edge_handle_detail

ConseilHandleDrawing conseil_handle_drawing(QSize size, const ChatScale& scale)
{
    const auto s = [&scale](double v) { return conseil_edge_handle_detail::px(scale, v); };
    ConseilHandleDrawing drawing;
    drawing.r = QRect(QPoint(0, 0), size).adjusted(0, s(1), -s(1), -s(1));
    drawing.radius = s(12);
    drawing.point_size = std::max(7.0, static_cast<double>(s(8)));
    const int d = s(9);
    drawing.badge = QRect(drawing.r.width() - d - s(2), s(3), d, d);
    return drawing;
}

ConseilEdgeHandle::ConseilEdgeHandle(ConseilEdgeHandleOptions options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(_px(W), _px(H));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Conseil — assistant parapharmacie (cliquer pour ouvrir)"));
    setWindowOpacity(OPACITY_REST);
}

int ConseilEdgeHandle::_px(double size) const
{
    return conseil_edge_handle_detail::px(_options.scale, size);
}

QRect ConseilEdgeHandle::_area() const
{
    if (_options.available_geometry) {
        return _options.available_geometry();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? QRect(0, 0, 1920, 1080) : screen->availableGeometry();
}

int ConseilEdgeHandle::_clamp_y(const QRect& area, long long y) const
{
    const long long low = area.top();
    const long long high = static_cast<long long>(area.bottom()) - height();
    return static_cast<int>(std::max(low, std::min(high, y)));
}

void ConseilEdgeHandle::set_badge(bool on)
{
    if (on == _has_badge) {
        return;
    }
    _has_badge = on;
    update();
}

void ConseilEdgeHandle::show_on_edge(std::optional<int> default_y)
{
    const QRect area = _area();
    std::optional<long long> y;
    if (_options.load_y) {
        try {
            y = _options.load_y();
        } catch (...) {
            y.reset(); // an unreadable saved height counts as none
        }
    }
    if (!y && default_y) {
        y = *default_y;
    }
    if (!y) {
        y = area.top() + core::floor_div(area.height() - height(), 2);
    }
    move(area.right() - width() + 1, _clamp_y(area, *y));
    show();
}

void ConseilEdgeHandle::enterEvent(QEnterEvent* event)
{
    setWindowOpacity(1.0);
    QWidget::enterEvent(event);
}

void ConseilEdgeHandle::leaveEvent(QEvent* event)
{
    if (!_press_pos) {
        setWindowOpacity(OPACITY_REST);
    }
    QWidget::leaveEvent(event);
}

void ConseilEdgeHandle::paintEvent(QPaintEvent* /*event*/)
{
    const ConseilHandleDrawing drawing = conseil_handle_drawing(size(), _options.scale);
    const QRect& r = drawing.r;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath path;
    path.addRoundedRect(QRectF(r), drawing.radius, drawing.radius);
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, r.height()));
    gradient.setColorAt(0, QColor(couleur(CONSEIL, "accent2")));
    gradient.setColorAt(1, QColor(couleur(CONSEIL, "accent")));
    p.fillPath(path, gradient);

    p.setPen(QColor(Qt::white));
    QFont font = p.font();
    font.setPointSizeF(drawing.point_size);
    font.setBold(true);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QString lettres = QString::fromLatin1(conseil_edge_handle_detail::LETTRES);
    const double h = fm.height();
    const double y0 = (r.height() - static_cast<double>(lettres.size()) * h) / 2.0 + fm.ascent();
    for (qsizetype i = 0; i < lettres.size(); ++i) {
        const QString lettre(lettres.at(i));
        const double x = (r.width() - fm.horizontalAdvance(lettre)) / 2.0;
        p.drawText(QPointF(x, y0 + static_cast<double>(i) * h), lettre);
    }

    if (_has_badge) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(QString::fromLatin1(conseil_edge_handle_detail::BADGE_COLOUR)));
        p.drawEllipse(drawing.badge);
    }
}

void ConseilEdgeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _press_pos = event->globalPosition().toPoint();
        _win_y_at_press = y();
        _moved = false;
    }
    QWidget::mousePressEvent(event);
}

void ConseilEdgeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (_press_pos && (event->buttons() & Qt::LeftButton) != 0) {
        const int dy = event->globalPosition().toPoint().y() - _press_pos->y();
        if (std::abs(dy) > DRAG_THRESHOLD) {
            _moved = true;
        }
        move(x(), _clamp_y(_area(), static_cast<long long>(_win_y_at_press) + dy));
    }
    QWidget::mouseMoveEvent(event);
}

void ConseilEdgeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _press_pos) {
        _press_pos.reset();
        if (_moved) {
            if (_options.save_y) {
                const int saved = y();
                try {
                    _options.save_y(saved);
                } catch (...) {
                    // The tab stays where it was dropped for this run.
                }
            }
            setWindowOpacity(OPACITY_REST);
        } else {
            Q_EMIT clicked();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace velmora::ui
