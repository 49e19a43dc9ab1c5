#include "trevalix/ui/glyph_icon.h"

#include <cmath>
#include <numbers>

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmora::trevalix::ui {

QIcon glyph_icon(const QString& kind, int size, const QString& color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        QPen pen{QColor(color)};
        pen.setWidthF(std::max(1.0, s / 9.0));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        if (kind == QLatin1String("close")) {
            painter.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
            painter.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
        } else if (kind == QLatin1String("plus")) {
            painter.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
            painter.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        } else if (kind == QLatin1String("gear")) {
            const QPointF centre(s / 2, s / 2);
            QPainterPath wheel;
            wheel.setFillRule(Qt::OddEvenFill);
            wheel.addEllipse(centre, s * 0.3, s * 0.3);
            wheel.addEllipse(centre, s * 0.12, s * 0.12);
            for (int tooth = 0; tooth < 8; ++tooth) {
                const double angle = tooth * std::numbers::pi / 4;
                const QPointF from = centre + QPointF(std::cos(angle), std::sin(angle)) * s * 0.28;
                const QPointF to = centre + QPointF(std::cos(angle), std::sin(angle)) * s * 0.44;
                painter.drawLine(from, to);
            }
            painter.fillPath(wheel, QColor(color));
        } else if (kind == QLatin1String("printer")) {
            painter.drawRect(QRectF(s * 0.3, s * 0.15, s * 0.4, s * 0.2));
            painter.drawRoundedRect(QRectF(s * 0.12, s * 0.35, s * 0.76, s * 0.35), s * 0.06, s * 0.06);
            painter.drawRect(QRectF(s * 0.3, s * 0.6, s * 0.4, s * 0.25));
        }
    }
    return QIcon(pixmap);
}

} // namespace velmora::trevalix::ui
