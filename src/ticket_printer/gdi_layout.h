#pragma once

// Layout of the image ticket: the sizes derived from the image width and the text scale, the word wrapping by
// measured width, and the list of lines (texts, separator rules, QR images) in reading order. Everything here
// is pure: text widths come from an injected measure and QR images from an injected maker, so the geometry can
// be checked with a fixed-advance measure, independent of any font rasteriser.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QString>

#include <nlohmann/json.hpp>

#include "ticket_printer/model.h"

namespace velmora::ticket_printer::gdi {

// Image width when the caller gives none.
inline constexpr int DEFAULT_WIDTH_PX = 576;
// Start of left-aligned text, ends of the separator rules, top margin, part of the bottom margin.
inline constexpr int MARGIN_PX = 8;
// Grey values of the background and of the ink.
inline constexpr int WHITE = 255;
inline constexpr int BLACK = 0;
// Smallest side of a QR module, in pixels.
inline constexpr int QR_MIN_MODULE_PX = 3;

// The three fonts of a ticket: regular and bold at the base size, big bold for the header.
enum class FontRole { Regular = 0, Bold = 1, Big = 2 };

// The sizes of one render, all in pixels.
struct RenderMetrics {
    int width_px = DEFAULT_WIDTH_PX;
    double scale = 1.0;
    int base_size = 0;   // regular and bold font size
    int big_size = 0;    // big bold font size
    int line_h = 0;      // advance of every text line
    int avail_w = 0;     // widest a wrapped line may be
    int sep_band = 0;    // height of a separator band
    int sep_rule = 0;    // offset of the rule from the top of its band
    int qr_target = 0;   // width a QR image should fit

    bool operator==(const RenderMetrics&) const = default;
};

// The text scale in use: `scale` when non-zero, else 1.0, held within [0.5, 3.0].
double scale_in_use(double scale);
// The same for a loosely typed settings value: null, false, 0 and "" count as 1.0; a text is read as a decimal
// number ("1.5"). Throws std::invalid_argument when the value cannot be read as a number.
double scale_in_use(const nlohmann::json& scale);

// Sizes for an image `width_px` wide at a scale already in use (see scale_in_use).
RenderMetrics render_metrics(int width_px, double scale);

// The advance width in pixels of a text set in the font of a role.
using TextMeasure = std::function<double(const QString& text, FontRole font)>;
// The grey image of the QR code of a URL fitting `target_px`, or nothing when none can be made.
using QrImageMaker = std::function<std::optional<QImage>(const std::string& url, int target_px)>;

// Entries of the line list.
struct Separator {
    bool operator==(const Separator&) const = default;
};
struct TextLine {
    std::string text; // one wrapped line, indent included
    FontRole font = FontRole::Regular;
    bool center = false;

    bool operator==(const TextLine&) const = default;
};
struct ImageItem {
    QImage img;
};
using LineEntry = std::variant<Separator, TextLine, ImageItem>;

// Word wrapping by measured width: paragraphs at line boundaries, words at single spaces, a word never cut.
// `indent` stands in front of every line and counts in its width.
std::vector<QString> wrap_text(const QString& text, const QString& indent, int avail_w,
                               const std::function<double(const QString&)>& text_w);

struct LayoutInputs {
    RenderMetrics metrics;
    TextMeasure text_w;
    QrImageMaker qr_image;
    QDateTime now; // printed on the "Date : " line
};

// The line list of a ticket, in reading order. Throws std::invalid_argument for a product record that is not
// a mapping or a product phrase that is not a text.
std::vector<LineEntry> build_lines(const Ticket& ticket, const LayoutInputs& inputs);

// Height of the image holding these lines: both margins, each entry's advance, and four blank lines.
int image_height(const std::vector<LineEntry>& lines, const RenderMetrics& metrics);

// Left edge of a line or image `content_w` wide, centred on an image `width_px` wide (truncated toward zero).
int centred_x(int width_px, double content_w);

} // namespace velmora::ticket_printer::gdi
