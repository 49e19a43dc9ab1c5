#include "ui/shell/drawn_glyphs.h"

#include <algorithm>
#include <cmath>

#include <QPen>
#include <QRectF>

namespace velmora::ui {

void draw_printer_glyph(QPainter& painter, double s)
{
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(s * 0.15, s * 0.38, s * 0.70, s * 0.34), s * 0.08, s * 0.08);
    painter.drawRect(QRectF(s * 0.30, s * 0.16, s * 0.40, s * 0.22));
    painter.drawRect(QRectF(s * 0.30, s * 0.62, s * 0.40, s * 0.24));
}

void draw_info_glyph(QPainter& painter, double s, const QColor& color)
{
    QPen ring(color);
    ring.setWidthF(std::max(1.0, s * 0.09));
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    const double inset = ring.widthF() / 2;
    painter.drawEllipse(QRectF(inset, inset, s - 2 * inset, s - 2 * inset));

    QPen stem(color);
    stem.setWidthF(std::max(1.0, s * 0.12));
    stem.setCapStyle(Qt::FlatCap);
    painter.setPen(stem);
    painter.drawLine(QPointF(s * 0.5, s * 0.43), QPointF(s * 0.5, s * 0.76));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(s * 0.5, s * 0.29), s * 0.075, s * 0.075);
}

QPixmap info_glyph_pixmap(int size, double dpr, const QColor& color)
{
    const int px = std::max(1, static_cast<int>(std::lround(size * dpr)));
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        draw_info_glyph(painter, px, color);
    }
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace velmora::ui
