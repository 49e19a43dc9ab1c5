#pragma once

// The A4 raster sheet renderer of the interview and test sheets: RGB pages of 1240 x 1754 pixels (A4 at
// 150 dpi), each dressed with a blue band at the top and two footers, fixed Arial fonts, a writing position `y`
// that only moves down, text flow primitives that break pages by themselves, and the save of all pages as one
// PDF. The framed boxes and tick boxes are in pdf_boxes.h.
//
// Texts are placed by the top-left corner of their line: the left edge and the ascender line. Rectangles are
// given by their corners, both ends included.

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include "core/document_write.h"
#include "platform/fonts.h"

namespace velmora::entretien {

// One text drawn on a sheet, as a recorder sees it.
struct DrawnText {
    int page = 0; // counted from 0
    double x = 0;
    double y = 0; // top of the ascenders
    QString text;
    QColor color;
};

// Told of every text drawn on a sheet (the sheets' tests read the texts and their colours through it).
class TextRecorder {
public:
    virtual ~TextRecorder() = default;
    virtual void text_drawn(const DrawnText& text) = 0;
};

// The PDF could not be composed or written. The message names no path.
class SheetWriteError : public core::DocumentError {
public:
    using core::DocumentError::DocumentError;
};

// Drawing on one page image.
class PageDraw {
public:
    PageDraw(QImage& image, int page, TextRecorder* recorder);
    PageDraw(const PageDraw&) = delete;
    PageDraw& operator=(const PageDraw&) = delete;

    // The text's line, made printable (core::printable_text), with its top-left corner at (x, y).
    void text(double x, double y, const QString& text, const QFont& font, const QColor& color);
    void rectangle(int x0, int y0, int x1, int y1, const QColor& fill);
    void rounded_fill(int x0, int y0, int x1, int y1, int radius, const QColor& fill);
    // An outline `width` pixels wide drawn inside the rectangle; the inside is left as it was.
    void rounded_outline(int x0, int y0, int x1, int y1, int radius, const QColor& outline, int width);
    void line(double x0, double y0, double x1, double y1, const QColor& color, int width);
    void ellipse(int x0, int y0, int x1, int y1, const QColor& fill);

private:
    QPainter painter_;
    const int page_;
    TextRecorder* const recorder_;
};

struct PdfFonts {
    QFont title; // arialbd 30 px
    QFont h2; // arialbd 24 px
    QFont label; // arialbd 21 px
    QFont body; // arial 21 px
    QFont body_b; // arialbd 21 px
    QFont small; // arial 17 px
    QFont num; // arialbd 20 px
    QFont cell; // arialbd 18 px
};

// The fonts of a sheet: each Windows font file at its pixel size, else the built-in font at the same size.
PdfFonts load_pdf_fonts(const std::vector<std::string>& font_folders);

struct ParagraphStyle {
    std::optional<QFont> font {}; // body
    std::optional<QColor> color {}; // DARK
    int indent = 0;
    int gap = 4;
};

struct PdfDocOptions {
    TextRecorder* recorder = nullptr;
    std::vector<std::string> font_folders = platform::default_font_folders();
};

class PdfDoc {
public:
    static constexpr int W = 1240;
    static constexpr int H = 1754;
    static constexpr int M = 80;
    static constexpr int INNER = W - 2 * M;
    // Lowest position a block may reach before a new page is opened.
    static constexpr int BOTTOM = H - 70;

    static inline const QColor BLUE {11, 61, 145};
    static inline const QColor TEAL {0, 140, 150};
    static inline const QColor DARK {28, 35, 51};
    static inline const QColor GREY {96, 106, 126};
    static inline const QColor SLATE {104, 134, 173};
    static inline const QColor GREEN {22, 130, 70};
    static inline const QColor ROSE {197, 78, 138};
    static inline const QColor CORAL {224, 116, 92};
    static inline const QColor AMBER {180, 83, 9};
    static inline const QColor VIOLET {109, 40, 217};
    static inline const QColor RED {200, 40, 40};
    static inline const QColor WHITE {255, 255, 255};

    // A document with its first page dressed and `y` at the top margin.
    explicit PdfDoc(QString footer_left, QString footer_right = QStringLiteral("ameli"), PdfDocOptions options = {});
    PdfDoc(const PdfDoc&) = delete;
    PdfDoc& operator=(const PdfDoc&) = delete;
    ~PdfDoc();

    const PdfFonts fonts;
    const QString footer_left;
    const QString footer_right;
    // Top of the next thing to draw on the current page.
    int y = M;

    const std::deque<QImage>& pages() const { return pages_; }
    const QImage& img() const { return pages_.back(); }
    // The drawing context of the current page.
    PageDraw& draw() { return *draw_; }

    // Appends a dressed page and moves `y` to its top.
    void new_page();
    // Where the right footer starts: 70 px left of the right margin, further left when it is longer, so that it
    // ends inside the margin (80 px, 13.5 mm) and never where a printer clips the paper's edge.
    static double right_footer_x(const QString& text, const QFont& font);
    // The lines of `text` made printable (core::printable_text, before anything is measured) that fit in `max_w`
    // pixels; words are never cut; one empty line for a blank text.
    std::vector<QString> wrap(const QString& text, const QFont& font, double max_w) const;
    static int line_h(const QFont& font);
    int text_h(const QString& text, const QFont& font, double max_w) const;
    // The width of `text` as it is drawn: made printable (core::printable_text) first.
    static double text_length(const QString& text, const QFont& font);
    // Opens a new page when `h` more pixels would pass the bottom limit.
    void ensure(int h);
    // Underlined section title (TEAL by default).
    void heading(const QString& txt, const std::optional<QColor>& color = std::nullopt);
    void paragraph(const QString& txt, const ParagraphStyle& style = {});
    // One bullet item: a dot, then the wrapped text hanging at x = M + 26.
    void bullet(const QString& txt, const std::optional<QColor>& color = std::nullopt,
                const std::optional<QColor>& dot_color = std::nullopt);
    // Writes every page as one A4 PDF at 150 dpi ("name.tmp" then renamed over `path`). The folder must exist.
    // Throws SheetWriteError.
    void save(const std::filesystem::path& path);

private:
    TextRecorder* const recorder_;
    std::deque<QImage> pages_;
    std::unique_ptr<PageDraw> draw_;
};

} // namespace velmora::entretien
