#include "entretien/pdf_doc.h"

#include "core/document_file.h"
#include "core/unicode_text.h"
#include "platform/qt/qt_fonts.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRectF>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace velmora::entretien {

namespace {

constexpr double PDF_DPI = 150.0;

QFont load_font(std::string_view file_name, int pixel_size, const std::vector<std::string>& folders)
{
    try {
        return platform::open_font_file(file_name, pixel_size, folders);
    } catch (const platform::FontUnavailable&) {
        // The built-in font at the same size keeps the sheet readable; at its own size it would be tiny.
        QFont builtin = platform::builtin_bitmap_font();
        if (pixel_size > 0) {
            builtin.setPixelSize(pixel_size);
        }
        return builtin;
    }
}

QRectF corners(int x0, int y0, int x1, int y1)
{
    return QRectF(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

std::vector<QString> split_words(const QString& text)
{
    std::vector<QString> words;
    QString word;
    for (const QChar c : text) {
        if (core::is_python_space(c)) {
            if (!word.isEmpty()) {
                words.push_back(std::exchange(word, QString()));
            }
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty()) {
        words.push_back(word);
    }
    return words;
}

// One PDF page per image, each page exactly the image at 150 dpi (1240 x 1754 pixels make 595.2 x 841.92
// points, A4 within a fraction of a millimetre), the pixels stored losslessly (Flate).
std::string pdf_of_pages(const std::deque<QImage>& images)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (const QImage& image : images) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        const auto row_bytes = static_cast<std::size_t>(rgb.width()) * 3;
        std::string pixels;
        pixels.reserve(row_bytes * static_cast<std::size_t>(rgb.height()));
        for (int row = 0; row < rgb.height(); ++row) {
            pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(row)), row_bytes);
        }
        const QString width_pt = QString::number(rgb.width() * 72.0 / PDF_DPI, 'f', 2);
        const QString height_pt = QString::number(rgb.height() * 72.0 / PDF_DPI, 'f', 2);

        QPDFObjectHandle xobject = pdf.newStream(pixels);
        xobject.replaceDict(QPDFObjectHandle::parse(
            QStringLiteral("<< /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                           "/Width %1 /Height %2 >>")
                .arg(rgb.width())
                .arg(rgb.height())
                .toStdString()));
        QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
        resources.getKey("/XObject").replaceKey("/Im0", xobject);
        const std::string drawing
            = QStringLiteral("q %1 0 0 %2 0 0 cm /Im0 Do Q").arg(width_pt, height_pt).toStdString();
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            QStringLiteral("<< /Type /Page /MediaBox [0 0 %1 %2] >>").arg(width_pt, height_pt).toStdString()));
        page.replaceKey("/Contents", pdf.newStream(drawing));
        page.replaceKey("/Resources", resources);
        pages.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStreamDataMode(qpdf_s_compress);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

} // namespace

PageDraw::PageDraw(QImage& image, int page, TextRecorder* recorder) : page_(page), recorder_(recorder)
{
    if (!painter_.begin(&image)) {
        throw std::runtime_error("cannot draw on the sheet's page image");
    }
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

void PageDraw::text(double x, double y, const QString& text, const QFont& font, const QColor& color)
{
    painter_.setFont(font);
    painter_.setPen(color);
    const QString printed = core::printable_text(text);
    painter_.drawText(QPointF(x, y + QFontMetrics(font).ascent()), printed);
    if (recorder_ != nullptr) {
        recorder_->text_drawn(DrawnText {.page = page_, .x = x, .y = y, .text = printed, .color = color});
    }
}

void PageDraw::rectangle(int x0, int y0, int x1, int y1, const QColor& fill)
{
    painter_.fillRect(corners(x0, y0, x1, y1), fill);
}

void PageDraw::rounded_fill(int x0, int y0, int x1, int y1, int radius, const QColor& fill)
{
    QPainterPath path;
    path.addRoundedRect(corners(x0, y0, x1, y1), radius, radius);
    painter_.fillPath(path, fill);
}

void PageDraw::rounded_outline(int x0, int y0, int x1, int y1, int radius, const QColor& outline, int width)
{
    const QRectF outer = corners(x0, y0, x1, y1);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(outer, radius, radius);
    const QRectF inner = outer.adjusted(width, width, -width, -width);
    if (inner.width() > 0 && inner.height() > 0) {
        const int inner_radius = radius > width ? radius - width : 0;
        path.addRoundedRect(inner, inner_radius, inner_radius);
    }
    painter_.fillPath(path, outline);
}

void PageDraw::line(double x0, double y0, double x1, double y1, const QColor& color, int width)
{
    QPen pen(color);
    pen.setWidth(width);
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    painter_.drawLine(QPointF(x0, y0), QPointF(x1, y1));
}

void PageDraw::ellipse(int x0, int y0, int x1, int y1, const QColor& fill)
{
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(fill);
    painter_.drawEllipse(corners(x0, y0, x1, y1));
    painter_.setBrush(Qt::NoBrush);
}

PdfFonts load_pdf_fonts(const std::vector<std::string>& font_folders)
{
    return PdfFonts {
        .title = load_font("arialbd.ttf", 30, font_folders),
        .h2 = load_font("arialbd.ttf", 24, font_folders),
        .label = load_font("arialbd.ttf", 21, font_folders),
        .body = load_font("arial.ttf", 21, font_folders),
        .body_b = load_font("arialbd.ttf", 21, font_folders),
        .small = load_font("arial.ttf", 17, font_folders),
        .num = load_font("arialbd.ttf", 20, font_folders),
        .cell = load_font("arialbd.ttf", 18, font_folders),
    };
}

PdfDoc::PdfDoc(QString footer_left_text, QString footer_right_text, PdfDocOptions options)
    : fonts(load_pdf_fonts(options.font_folders)), footer_left(std::move(footer_left_text)),
      footer_right(std::move(footer_right_text)), recorder_(options.recorder)
{
    new_page();
}

PdfDoc::~PdfDoc() = default;

double PdfDoc::right_footer_x(const QString& text, const QFont& font)
{
    return std::min<double>(W - M - 70, W - M - text_length(text, font));
}

void PdfDoc::new_page()
{
    draw_.reset();
    QImage page(W, H, QImage::Format_RGB32);
    if (page.isNull()) {
        throw std::runtime_error("cannot allocate a sheet page");
    }
    page.fill(WHITE);
    pages_.push_back(std::move(page));
    draw_ = std::make_unique<PageDraw>(pages_.back(), static_cast<int>(pages_.size()) - 1, recorder_);
    draw_->rectangle(0, 0, W, 8, BLUE);
    draw_->text(M, H - 48, footer_left, fonts.small, GREY);
    draw_->text(right_footer_x(footer_right, fonts.small), H - 48, footer_right, fonts.small, GREY);
    y = M;
}

std::vector<QString> PdfDoc::wrap(const QString& text, const QFont& font, double max_w) const
{
    std::vector<QString> lines;
    QString current;
    for (const QString& word : split_words(core::printable_text(text))) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (text_length(candidate, font) <= max_w) {
            current = candidate;
        } else {
            if (!current.isEmpty()) {
                lines.push_back(current);
            }
            current = word;
        }
    }
    if (!current.isEmpty()) {
        lines.push_back(current);
    }
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

int PdfDoc::line_h(const QFont& font)
{
    const QFontMetrics metrics(font);
    return metrics.ascent() + metrics.descent() + 6;
}

int PdfDoc::text_h(const QString& text, const QFont& font, double max_w) const
{
    return static_cast<int>(wrap(text, font, max_w).size()) * line_h(font);
}

double PdfDoc::text_length(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(core::printable_text(text));
}

void PdfDoc::ensure(int h)
{
    if (y + h > BOTTOM) {
        new_page();
    }
}

void PdfDoc::heading(const QString& txt, const std::optional<QColor>& color)
{
    const QColor ink = color.value_or(TEAL);
    ensure(58);
    const int y0 = y;
    const int lh = line_h(fonts.h2);
    draw().text(M, y0, txt, fonts.h2, ink);
    draw().line(M, y0 + lh, M + text_length(txt, fonts.h2), y0 + lh, ink, 2);
    y = y0 + lh + 14;
}

void PdfDoc::paragraph(const QString& txt, const ParagraphStyle& style)
{
    const QFont font = style.font.value_or(fonts.body);
    const QColor ink = style.color.value_or(DARK);
    const int lh = line_h(font);
    for (const QString& line : wrap(txt, font, INNER - style.indent)) {
        ensure(lh);
        draw().text(M + style.indent, y, line, font, ink);
        y += lh;
    }
    y += style.gap;
}

void PdfDoc::bullet(const QString& txt, const std::optional<QColor>& color, const std::optional<QColor>& dot_color)
{
    const QColor ink = color.value_or(DARK);
    const int lh = line_h(fonts.body);
    const std::vector<QString> lines = wrap(txt, fonts.body, INNER - 28);
    ensure(lh);
    const int y0 = y;
    draw().ellipse(M + 4, y0 + lh / 2 - 3, M + 10, y0 + lh / 2 + 3, dot_color.value_or(TEAL));
    draw().text(M + 26, y0, lines.front(), fonts.body, ink);
    y += lh;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ensure(lh);
        draw().text(M + 26, y, lines[i], fonts.body, ink);
        y += lh;
    }
}

void PdfDoc::save(const std::filesystem::path& path)
{
    std::string bytes;
    try {
        bytes = pdf_of_pages(pages_);
    } catch (const std::exception&) {
        throw SheetWriteError("le PDF n'a pas pu être composé");
    }
    try {
        // In its kind folder, held from the folder the system keeps above it: refused when the kind folder or a
        // folder above it was turned into a link since its test write.
        core::write_document(core::document_file(path), bytes);
    } catch (const core::DocumentError& error) {
        throw SheetWriteError(std::string("le PDF n'a pas pu être écrit : ") + error.what());
    }
}

} // namespace velmora::entretien
