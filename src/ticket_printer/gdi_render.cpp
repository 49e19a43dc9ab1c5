/*
 * Draws a ticket on a grey image in two steps: the content becomes a list of entries laid out with
 * measured text widths, then the entries are painted from top to bottom. Both steps receive the
 * same metrics and the same text measure, so that the widths used for the layout and for centring
 * agree. The image is allocated at its final height before anything is painted, so the vertical
 * advances in draw_lines must stay in step with image_height.
 */
#include "ticket_printer/gdi_render.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QRect>

#include "core/log.h"
#include "platform/qt/qt_fonts.h"
#include "ticket_printer/gdi_qr_image.h"

namespace velmora::ticket_printer::gdi {

namespace {

// Texts are measured on this tiny image, never on the ticket itself.
struct Probe {
    explicit Probe(const FontSet& fonts)
        : image(make_image())
        , metrics{QFontMetricsF(fonts.regular, &image), QFontMetricsF(fonts.bold, &image),
                  QFontMetricsF(fonts.big, &image)}
    {
    }

    static QImage make_image()
    {
        QImage img(8, 8, QImage::Format_Grayscale8);
        img.fill(QColor(WHITE, WHITE, WHITE));
        return img;
    }

    double advance(const QString& text, FontRole role) const
    {
        // The role's numeric value is the index, so a change to FontRole must be mirrored in the
        // order of the array.
        return metrics[static_cast<std::size_t>(role)].horizontalAdvance(text);
    }

    // Must stay declared before metrics: members are initialised in declaration order, and the
    // metrics are built against this image.
    QImage image;
    std::array<QFontMetricsF, 3> metrics; // in the order of FontRole
};

void draw_text_line(QPainter& painter, const TextLine& line, int y, const RenderMetrics& metrics,
                    const FontSet& fonts, const TextMeasure& text_w)
{
    const QString text = QString::fromStdString(line.text);
    int x = MARGIN_PX;
    if (line.center) {
        // A centred text too wide for the ticket starts at the margin, so that its beginning is
        // not pushed off the left edge.
        x = std::max(MARGIN_PX, centred_x(metrics.width_px, text_w(text, line.font)));
    }
    const QFont& font = fonts[line.font];
    painter.setFont(font);
    // The top of the font's ascent stands at y: the baseline is one ascent lower.
    const QFontMetricsF font_metrics(font, painter.device());
    painter.drawText(QPointF(x, y + font_metrics.ascent()), text);
}

} // namespace

const QFont& FontSet::operator[](FontRole role) const
{
    switch (role) {
    case FontRole::Bold:
        return bold;
    case FontRole::Big:
        return big;
    // Regular leaves the switch to share the final return, which also covers a value outside the
    // enumerators.
    case FontRole::Regular:
        break;
    }
    return regular;
}

namespace detail {

FontSet load_fonts(int base_size, const std::vector<std::string>& font_folders)
{
    try {
        // The three fonts succeed or fail together, so a ticket does not mix file fonts with the
        // built-in one. The big size is truncated: a base of 22 gives 31.9, hence 31.
        return FontSet{
            .regular = platform::open_font_file("arial.ttf", base_size, font_folders),
            .bold = platform::open_font_file("arialbd.ttf", base_size, font_folders),
            .big = platform::open_font_file("arialbd.ttf", static_cast<int>(base_size * 1.45), font_folders),
        };
    } catch (const std::exception& error) {
        core::logger("velmora")->warn("[GDI] system fonts unavailable ({}) — fallback default", error.what());
        const QFont builtin = platform::builtin_bitmap_font();
        return FontSet{.regular = builtin, .bold = builtin, .big = builtin};
    }
}

TextMeasure probe_measure(const FontSet& fonts)
{
    // The returned closure shares ownership of the probe, which therefore outlives this call and
    // is not rebuilt for each measurement.
    auto probe = std::make_shared<const Probe>(fonts);
    return [probe](const QString& text, FontRole role) { return probe->advance(text, role); };
}

QImage draw_lines(const std::vector<LineEntry>& lines, const RenderMetrics& metrics, const FontSet& fonts,
                  const TextMeasure& text_w)
{
    QImage image(metrics.width_px, image_height(lines, metrics), QImage::Format_Grayscale8);
    if (image.isNull()) {
        throw std::runtime_error("cannot allocate a ticket image of " + std::to_string(metrics.width_px) + " x "
                                 + std::to_string(image_height(lines, metrics)) + " pixels");
    }
    image.fill(QColor(WHITE, WHITE, WHITE));
    const QColor ink(BLACK, BLACK, BLACK);

    QPainter painter(&image);
    painter.setPen(ink);
    int y = MARGIN_PX;
    for (const LineEntry& entry : lines) {
        if (std::holds_alternative<Separator>(entry)) {
            // A 1-pixel rule from MARGIN_PX to width - MARGIN_PX, both ends included.
            const int rule_w = metrics.width_px - 2 * MARGIN_PX + 1;
            painter.fillRect(QRect(MARGIN_PX, y + metrics.sep_rule, rule_w, 1), ink);
            // The rule lies inside its band; the next entry starts below the whole band.
            y += metrics.sep_band;
        } else if (const auto* item = std::get_if<ImageItem>(&entry)) {
            painter.drawImage(QPoint(centred_x(metrics.width_px, item->img.width()), y), item->img);
            // An image is followed by one blank text line, whatever its own height.
            y += item->img.height() + metrics.line_h;
        } else {
            draw_text_line(painter, std::get<TextLine>(entry), y, metrics, fonts, text_w);
            y += metrics.line_h;
        }
    }
    // Painting ends before the return, because the painter's destructor would otherwise run after
    // the image may have been moved out.
    painter.end();
    return image;
}

} // namespace detail

QImage render(const Ticket& ticket, int width_px, double scale, std::optional<QDateTime> now)
{
    RenderOptions options;
    options.width_px = width_px;
    options.scale = scale;
    options.now = std::move(now);
    return render(ticket, options);
}

QImage render(const Ticket& ticket, const RenderOptions& options)
{
    // Checked before the metrics are derived, so that no later step works with a zero or negative
    // width.
    if (options.width_px < 1) {
        throw std::invalid_argument("ticket image width must be positive, got " + std::to_string(options.width_px));
    }
    const RenderMetrics metrics = render_metrics(options.width_px, scale_in_use(options.scale));
    const FontSet fonts = detail::load_fonts(metrics.base_size, options.font_folders);
    const TextMeasure text_w = detail::probe_measure(fonts);
    const LayoutInputs inputs{
        .metrics = metrics,
        .text_w = text_w,
        .qr_image = options.qr_image ? options.qr_image : QrImageMaker(&make_qr_image),
        .now = options.now.value_or(QDateTime::currentDateTime()),
    };
    return detail::draw_lines(build_lines(ticket, inputs), metrics, fonts, text_w);
}

} // namespace velmora::ticket_printer::gdi
