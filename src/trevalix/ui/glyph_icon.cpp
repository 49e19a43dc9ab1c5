#include "trevalix/ui/glyph_icon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include "ui/shell/drawn_glyphs.h"

namespace velmora::trevalix::ui {

QIcon glyph_icon(const QString& kind, int size, const QString& color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        const double c = s / 2;
        QPen pen{QColor(color)};
        pen.setWidthF(std::max(1.5, s / 9.0));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (kind == QLatin1String("close")) {
            painter.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
            painter.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
        } else if (kind == QLatin1String("plus")) {
            painter.drawLine(QPointF(c, s * 0.22), QPointF(c, s * 0.78));
            painter.drawLine(QPointF(s * 0.22, c), QPointF(s * 0.78, c));
        } else if (kind == QLatin1String("gear")) {
            QPolygonF teeth;
            for (int i = 0; i < 16; ++i) {
                const double angle = i * std::numbers::pi / 8;
                const double radius = (i % 2 == 0 ? 0.42 : 0.30) * s;
                teeth << QPointF(c + radius * std::cos(angle), c + radius * std::sin(angle));
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(color));
            painter.drawPolygon(teeth);
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.drawEllipse(QPointF(c, c), s * 0.13, s * 0.13);
        } else if (kind == QLatin1String("printer")) {
            velmora::ui::draw_printer_glyph(painter, s);
        }
    }
    return QIcon(pixmap);
}

} // namespace velmora::trevalix::ui
