#pragma once

// The image ticket: a `Ticket` drawn as one 8-bit grey image (0 black, 255 white) as wide as asked, its height
// computed from the content. It is what the driver printing sends to a printer without the ESC/POS dialect,
// and the exact on-screen preview of a customer ticket. Log lines go to the logger "velmora" with the tag
// "[GDI]". `render` keeps no shared state and may run on several threads at once.

#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFont>
#include <QImage>

#include "platform/fonts.h"
#include "ticket_printer/gdi_layout.h"
#include "ticket_printer/model.h"

namespace velmora::ticket_printer::gdi {

struct RenderOptions {
    int width_px = DEFAULT_WIDTH_PX;
    double scale = 1.0;
    // Printed on the "Date : " line; nothing means the current local time.
    std::optional<QDateTime> now;
    // Where the TrueType files are looked for.
    std::vector<std::string> font_folders = platform::default_font_folders();
    // Empty: make_qr_image.
    QrImageMaker qr_image;
};

// The ticket drawn at `width_px` pixels with the text `scale` (0 counts as 1.0, held within [0.5, 3.0]).
// Throws when the image cannot be made: a width below 1, a product record that is not a mapping, a product
// phrase that is not a text.
QImage render(const Ticket& ticket, int width_px = DEFAULT_WIDTH_PX, double scale = 1.0,
              std::optional<QDateTime> now = {});
QImage render(const Ticket& ticket, const RenderOptions& options);

// The three fonts of one render.
struct FontSet {
    QFont regular;
    QFont bold;
    QFont big;

    const QFont& operator[](FontRole role) const;
};

namespace detail {

// "arial.ttf" at `base_size`, "arialbd.ttf" at `base_size` and at int(base_size x 1.45); when any of them
// cannot be opened, a warning and the built-in font in all three roles.
FontSet load_fonts(int base_size, const std::vector<std::string>& font_folders);

// Advance widths as the drawing engine lays the texts out, measured on a small probe image.
TextMeasure probe_measure(const FontSet& fonts);

// The lines drawn on a white image `metrics.width_px` x image_height(lines).
QImage draw_lines(const std::vector<LineEntry>& lines, const RenderMetrics& metrics, const FontSet& fonts,
                  const TextMeasure& text_w);

} // namespace detail

} // namespace velmora::ticket_printer::gdi
