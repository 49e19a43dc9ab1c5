#include "chat/ui/ovela_icons.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QScreen>

#include "chat/ui/ovela_palette.h"
#include "core/files.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "ui/shell/drawn_glyphs.h"

namespace velmora::ui {

namespace {

// The logo file beside the program: read under its cap, and decoded only when its picture is of a sensible size.
constexpr std::size_t LOGO_MAX_BYTES = std::size_t {1} << 20U;
constexpr int LOGO_MAX_SIDE = 2048;

QImage logo_image(const std::filesystem::path& file)
{
    const std::optional<std::string> bytes = core::read_file_bytes(file, LOGO_MAX_BYTES);
    if (!bytes) {
        return {};
    }
    QByteArray data = QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > LOGO_MAX_SIDE || size.height() > LOGO_MAX_SIDE) {
        return {};
    }
    return reader.read();
}

// A painter on a transparent square pixmap of `px` device pixels.
QPixmap blank(int px)
{
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

class Glyph {
public:
    Glyph(QPainter& painter, double s, const QColor& color) : p_(painter), s_(s), color_(color) {}

    QPointF at(double x, double y) const { return {x * s_, y * s_}; }
    QRectF rect(double x, double y, double w, double h) const { return {x * s_, y * s_, w * s_, h * s_}; }

    void filled(const QPolygonF& polygon)
    {
        p_.setPen(Qt::NoPen);
        p_.setBrush(color_);
        p_.drawPolygon(polygon);
    }

    void close()
    {
        const double m = 0.31;
        p_.drawLine(at(m, m), at(1 - m, 1 - m));
        p_.drawLine(at(1 - m, m), at(m, 1 - m));
    }

    void refresh()
    {
        const double m = 0.26;
        p_.drawArc(rect(m, m, 1 - 2 * m, 1 - 2 * m), 130 * 16, 300 * 16);
        const double tx = 0.5 + 0.24 * std::cos(radians(130));
        const double ty = 0.5 - 0.24 * std::sin(radians(130));
        const double h = 0.18;
        filled(QPolygonF({at(tx + 0.1 * h, ty - h), at(tx + h, ty + 0.25 * h), at(tx - 0.5 * h, ty + 0.2 * h)}));
    }

    void plane() { filled(QPolygonF({at(0.16, 0.50), at(0.84, 0.18), at(0.56, 0.84), at(0.46, 0.56)})); }

    void bell()
    {
        p_.setBrush(Qt::NoBrush);
        QPainterPath body(at(0.30, 0.62));
        body.cubicTo(at(0.30, 0.32), at(0.40, 0.26), at(0.50, 0.26));
        body.cubicTo(at(0.60, 0.26), at(0.70, 0.32), at(0.70, 0.62));
        p_.drawPath(body);
        p_.drawLine(at(0.24, 0.62), at(0.76, 0.62));
        p_.drawLine(at(0.50, 0.18), at(0.50, 0.26));
        p_.drawArc(rect(0.43, 0.60, 0.14, 0.16), 180 * 16, 180 * 16);
    }

    void qr(int px)
    {
        QPen pen(color_);
        pen.setWidthF(std::max(1.2, 0.08 * px));
        pen.setJoinStyle(Qt::MiterJoin);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        const double m = 0.18;
        const double a = 0.24;
        for (const auto& [x, y] : {std::pair{m, m}, std::pair{1 - m - a, m}, std::pair{m, 1 - m - a}}) {
            p_.drawRect(rect(x, y, a, a));
        }
        p_.setPen(Qt::NoPen);
        p_.setBrush(color_);
        const double d = 0.11;
        const double b = 1 - m - a;
        for (const auto& [x, y] : {std::pair{b, b}, std::pair{b + a - d, b}, std::pair{b, b + a - d},
                                   std::pair{b + a - d, b + a - d}, std::pair{b + (a - d) / 2, b + (a - d) / 2}}) {
            p_.drawRect(rect(x, y, d, d));
        }
    }

    void gear()
    {
        const double outer = 0.46;
        const double inner = 0.345;
        const double hole = 0.145;
        QPolygonF points;
        const auto point = [&](double degrees, double radius) {
            return at(0.5 + radius * std::cos(radians(degrees)), 0.5 + radius * std::sin(radians(degrees)));
        };
        for (int i = 0; i < 6; ++i) {
            const double a0 = 60.0 * i;
            points << point(a0 - 15, outer) << point(a0 + 15, outer) << point(a0 + 23, inner)
                   << point(a0 + 37, inner);
        }
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addPolygon(points);
        path.closeSubpath();
        path.addEllipse(at(0.5, 0.5), hole * s_, hole * s_);
        p_.setPen(Qt::NoPen);
        p_.setBrush(color_);
        p_.drawPath(path);
    }

    void dot(const QString& value, int px)
    {
        static const std::map<QString, QString> dot_colors{{QStringLiteral("ok"), QStringLiteral("#22c55e")},
                                                           {QStringLiteral("todo"), QStringLiteral("#f59e0b")},
                                                           {QStringLiteral("off"), QStringLiteral("#b7bcc2")}};
        const auto found = dot_colors.find(value);
        const double r = 0.3;
        QPen ring(QColor(QStringLiteral("#ffffff")));
        ring.setWidthF(std::max(1.2, 0.07 * px));
        p_.setPen(ring);
        p_.setBrush(QColor(found == dot_colors.end() ? QStringLiteral("#f59e0b") : found->second));
        p_.drawEllipse(at(1 - 0.75 * r, 1 - 0.75 * r), r / 2 * s_, r / 2 * s_);
    }

private:
    QPainter& p_;
    const double s_;
    const QColor color_;
};

} // namespace

double primary_screen_dpr()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

int icon_pixels(int size, double dpr)
{
    return static_cast<int>(std::max<long long>(1, core::round_half_even_int(size * dpr)));
}

QPixmap ovela_icon_pixmap(const QString& kind, int size, double dpr, const QString& color,
                          const std::optional<QString>& dot)
{
    const int px = icon_pixels(size, dpr);
    QPixmap pixmap = blank(px);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QColor glyph_color(color);
        QPen pen(glyph_color);
        pen.setWidthF(std::max(1.4, 0.11 * px));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        Glyph glyph(painter, static_cast<double>(px), glyph_color);
        if (kind == QStringLiteral("close")) {
            glyph.close();
        } else if (kind == QStringLiteral("refresh")) {
            glyph.refresh();
        } else if (kind == QStringLiteral("plane")) {
            glyph.plane();
        } else if (kind == QStringLiteral("bell")) {
            glyph.bell();
        } else if (kind == QStringLiteral("qr")) {
            glyph.qr(px);
        } else if (kind == QStringLiteral("gear")) {
            glyph.gear();
        } else if (kind == QStringLiteral("printer")) {
            draw_printer_glyph(painter, px);
        }
        if (dot && !dot->isEmpty()) {
            glyph.dot(*dot, px);
        }
    }
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QIcon _ovela_icon(const QString& kind, int size, const QString& color, const std::optional<QString>& dot)
{
    return QIcon(ovela_icon_pixmap(kind, size, primary_screen_dpr(), color, dot));
}

QPixmap velmora_logo_pixmap(int size, double dpr, const std::filesystem::path& bundle_dir)
{
    const int px = icon_pixels(size, dpr);
    const double s = px;
    QPixmap pixmap = blank(px);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#ffffff")));
        painter.drawEllipse(QRectF(0, 0, s, s));

        QPixmap logo;
        for (const std::filesystem::path& folder : {bundle_dir, bundle_dir / ".."}) {
            const std::filesystem::path candidate = folder / core::path_from_utf8(VELMORA_LOGO_FILE);
            std::error_code error;
            if (std::filesystem::exists(candidate, error)) {
                logo = QPixmap::fromImage(logo_image(candidate));
                break;
            }
        }
        if (!logo.isNull()) {
            const int inner = static_cast<int>(core::round_half_even_int(0.8 * s));
            const QPixmap scaled = logo.scaled(inner, inner, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawPixmap(QPointF((s - scaled.width()) / 2.0, (s - scaled.height()) / 2.0), scaled);
        } else {
            QPen pen(QColor(couleur(OVELA_PALETTE, "accent2")));
            pen.setWidthF(std::max(1.6, 0.13 * px));
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            const double m = 0.28;
            painter.drawLine(QPointF(0.5 * s, m * s), QPointF(0.5 * s, (1 - m) * s));
            painter.drawLine(QPointF(m * s, 0.5 * s), QPointF((1 - m) * s, 0.5 * s));
        }
    }
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QIcon LogoIconCache::icon(int size, double dpr, const std::filesystem::path& bundle_dir)
{
    const std::pair<int, long long> key{size, core::round_half_even_int(dpr * 100.0)};
    const auto found = icons_.find(key);
    if (found != icons_.end()) {
        return found->second;
    }
    QIcon made(velmora_logo_pixmap(size, dpr, bundle_dir));
    icons_.emplace(key, made);
    return made;
}

QIcon _velmora_logo_icon(int size, const std::filesystem::path& bundle_dir)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return QIcon(velmora_logo_pixmap(size, primary_screen_dpr(), bundle_dir));
    }
    auto* holder = app->findChild<ProgramLogoIcons*>(QString(), Qt::FindDirectChildrenOnly);
    if (holder == nullptr) {
        holder = new ProgramLogoIcons(app);
    }
    return holder->cache.icon(size, primary_screen_dpr(), bundle_dir);
}

} // namespace velmora::ui
