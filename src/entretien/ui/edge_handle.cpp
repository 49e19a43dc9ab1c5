#include "entretien/ui/edge_handle.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "core/exception_barrier.h"
#include "entretien/edge_geometry.h"
#include "entretien/entretien_log.h"
#include "entretien/panel_palettes.h"

namespace velmora::entretien {

namespace edge_handle_impl {

QRect primary_area()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

int whole_global_y(const QMouseEvent* event)
{
    return static_cast<int>(std::lround(event->globalPosition().y()));
}

} // namespace edge_handle_impl

EntretienEdgeHandle::EntretienEdgeHandle(Scale scale, SaveY save_y, QWidget* parent)
    : QWidget(parent), _s(detail::scale_or_ident(std::move(scale))), _save_y(std::move(save_y))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(_s(W), _s(H));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Entretiens — cliquer pour choisir"));
    setWindowOpacity(OPACITY_REST);
}

void EntretienEdgeHandle::show_on_edge(std::optional<double> default_y)
{
    const QRect area = edge_handle_impl::primary_area();
    move(edge_tab_left(area, width()), edge_tab_top(area, height(), default_y));
    show();
}

void EntretienEdgeHandle::enterEvent(QEnterEvent* event)
{
    core::run_fail_open(log(), spdlog::level::warn, [this] { setWindowOpacity(1.0); },
                        "[ENTRETIEN] onglet, survol : {}");
    QWidget::enterEvent(event);
}

void EntretienEdgeHandle::leaveEvent(QEvent* event)
{
    core::run_fail_open(
        log(), spdlog::level::warn,
        [this] {
            // A drag that leaves the tab keeps it opaque until the release.
            if (!_press_pos) {
                setWindowOpacity(OPACITY_REST);
            }
        },
        "[ENTRETIEN] onglet, sortie : {}");
    QWidget::leaveEvent(event);
}

void EntretienEdgeHandle::paintEvent(QPaintEvent* /*event*/)
{
    core::run_fail_open(log(), spdlog::level::warn, [this] { _paint(); }, "[ENTRETIEN] onglet, dessin : {}");
}

void EntretienEdgeHandle::_paint()
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0, _s(1), -_s(1), -_s(1));
    QPainterPath path;
    const double radius = _s(12);
    path.addRoundedRect(r, radius, radius);
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, r.height()));
    gradient.setColorAt(0, QColor(QString::fromLatin1(TEAL.accent2)));
    gradient.setColorAt(1, QColor(QString::fromLatin1(TEAL.accent)));
    painter.fillPath(path, gradient);

    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSizeF(std::max(7.0, static_cast<double>(_s(8))));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QString letters = QStringLiteral("ENTRETIEN");
    const double lh = metrics.height();
    const double y0 = (r.height() - static_cast<double>(letters.size()) * lh) / 2 + metrics.ascent();
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QString letter(letters.at(i));
        const double x = (r.width() - metrics.horizontalAdvance(letter)) / 2;
        painter.drawText(QPointF(x, y0 + static_cast<double>(i) * lh), letter);
    }
}

void EntretienEdgeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        core::run_fail_open(
            log(), spdlog::level::warn,
            [this, event] {
                _press_pos = event->globalPosition().toPoint();
                _win_y_at_press = y();
                _moved = false;
            },
            "[ENTRETIEN] onglet, appui : {}");
    }
    QWidget::mousePressEvent(event);
}

void EntretienEdgeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (_press_pos && (event->buttons() & Qt::LeftButton)) {
        core::run_fail_open(
            log(), spdlog::level::warn,
            [this, event] {
                const int dy = edge_handle_impl::whole_global_y(event) - _press_pos->y();
                if (edge_tab_drag_passed(dy)) {
                    _moved = true;
                }
                move(x(), edge_tab_dragged_top(edge_handle_impl::primary_area(), height(), _win_y_at_press, dy));
            },
            "[ENTRETIEN] onglet, glissement : {}");
    }
    QWidget::mouseMoveEvent(event);
}

void EntretienEdgeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _press_pos) {
        core::run_fail_open(log(), spdlog::level::warn, [this] { _release(); }, "[ENTRETIEN] onglet, clic : {}");
    }
    QWidget::mouseReleaseEvent(event);
}

void EntretienEdgeHandle::_release()
{
    _press_pos.reset();
    if (_moved) {
        if (_save_y) {
            // A failing save leaves the tab where it was dropped for this run, without a message.
            static_cast<void>(core::failure_text_of([this] { _save_y(y()); }));
        }
        setWindowOpacity(OPACITY_REST);
        return;
    }
    Q_EMIT clicked();
}

} // namespace velmora::entretien
