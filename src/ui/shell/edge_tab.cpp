#include "ui/shell/edge_tab.h"

#include <algorithm>
#include <cstdlib>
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
#include "core/integer_division.h"

namespace velmora::ui {

namespace {

constexpr const char* BADGE_COLOUR = "#ef4444";

} // namespace

EdgeTabDrawing edge_tab_drawing(QSize size, const EdgeTabScale& scale)
{
    EdgeTabDrawing drawing;
    drawing.r = QRect(QPoint(0, 0), size).adjusted(0, scale(1), -scale(1), -scale(1));
    drawing.radius = scale(12);
    drawing.point_size = std::max(7.0, static_cast<double>(scale(8)));
    const int d = scale(9);
    drawing.badge = QRect(drawing.r.width() - d - scale(2), scale(3), d, d);
    return drawing;
}

int clamped_tab_top(const QRect& area, int tab_height, long long y)
{
    const long long low = area.top();
    const long long high = static_cast<long long>(area.bottom()) - tab_height;
    return static_cast<int>(std::max(low, std::min(high, y)));
}

int centred_tab_top(const QRect& area, int tab_height)
{
    return clamped_tab_top(area, tab_height, area.top() + core::floor_div(area.height() - tab_height, 2));
}

EdgeTab::EdgeTab(EdgeTabOptions options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(px(options_.design_size.width()), px(options_.design_size.height()));
    setCursor(Qt::PointingHandCursor);
    setToolTip(options_.tooltip);
    setWindowOpacity(OPACITY_REST);
}

QRect EdgeTab::area() const
{
    if (options_.available_area) {
        return options_.available_area();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

int EdgeTab::px(double size) const
{
    return options_.scale(size);
}

void EdgeTab::place_on_edge(int top)
{
    move(area().right() - width() + 1, top);
    show();
}

void EdgeTab::set_badge(bool on)
{
    if (has_badge_ != on) {
        has_badge_ = on;
        update();
    }
}

void EdgeTab::guarded(EdgeTabEvent event, const std::function<void()>& work)
{
    if (options_.guard) {
        options_.guard(event, work);
    } else {
        work();
    }
}

void EdgeTab::enterEvent(QEnterEvent* event)
{
    guarded(EdgeTabEvent::Enter, [this] { setWindowOpacity(1.0); });
    QWidget::enterEvent(event);
}

void EdgeTab::leaveEvent(QEvent* event)
{
    guarded(EdgeTabEvent::Leave, [this] {
        // A drag that leaves the tab keeps it opaque until the release.
        if (!press_pos_) {
            setWindowOpacity(OPACITY_REST);
        }
    });
    QWidget::leaveEvent(event);
}

void EdgeTab::paintEvent(QPaintEvent* /*event*/)
{
    guarded(EdgeTabEvent::Paint, [this] { paint(); });
}

void EdgeTab::paint()
{
    const EdgeTabDrawing drawing = edge_tab_drawing(size(), options_.scale);
    const QRect& r = drawing.r;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath path;
    path.addRoundedRect(QRectF(r), drawing.radius, drawing.radius);
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, r.height()));
    gradient.setColorAt(0, options_.top_colour);
    gradient.setColorAt(1, options_.bottom_colour);
    p.fillPath(path, gradient);

    p.setPen(QColor(Qt::white));
    QFont font = p.font();
    font.setPointSizeF(drawing.point_size);
    font.setBold(true);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QString& letters = options_.letters;
    const double h = fm.height();
    const double y0 = (r.height() - static_cast<double>(letters.size()) * h) / 2.0 + fm.ascent();
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QString letter(letters.at(i));
        const double x = (r.width() - fm.horizontalAdvance(letter)) / 2.0;
        p.drawText(QPointF(x, y0 + static_cast<double>(i) * h), letter);
    }

    if (has_badge_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(QString::fromLatin1(BADGE_COLOUR)));
        p.drawEllipse(drawing.badge);
    }
}

void EdgeTab::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        guarded(EdgeTabEvent::Press, [this, event] {
            press_pos_ = event->globalPosition().toPoint();
            win_y_at_press_ = y();
            moved_ = false;
        });
    }
    QWidget::mousePressEvent(event);
}

void EdgeTab::mouseMoveEvent(QMouseEvent* event)
{
    if (press_pos_ && (event->buttons() & Qt::LeftButton) != 0) {
        guarded(EdgeTabEvent::Move, [this, event] {
            const int dy = event->globalPosition().toPoint().y() - press_pos_->y();
            if (std::abs(dy) > DRAG_THRESHOLD) {
                moved_ = true;
            }
            move(x(), clamped_tab_top(area(), height(), static_cast<long long>(win_y_at_press_) + dy));
        });
    }
    QWidget::mouseMoveEvent(event);
}

void EdgeTab::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && press_pos_) {
        guarded(EdgeTabEvent::Release, [this] { release(); });
    }
    QWidget::mouseReleaseEvent(event);
}

void EdgeTab::release()
{
    press_pos_.reset();
    if (moved_) {
        if (options_.save_y) {
            static_cast<void>(core::failure_text_of([this] { options_.save_y(y()); }));
        }
        setWindowOpacity(OPACITY_REST);
        return;
    }
    Q_EMIT clicked();
}

} // namespace velmora::ui
