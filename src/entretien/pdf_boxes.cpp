#include "entretien/pdf_boxes.h"

#include "core/unicode_text.h"

#include <algorithm>
#include <cstddef>

namespace velmora::entretien {

namespace {

const QString EM_DASH = QStringLiteral("\u2014");
// The left edge of a tick box's label, from the margin.
constexpr int CHECKBOX_LABEL_INDENT = 38;

} // namespace

void checkbox(PdfDoc& doc, bool checked, const QString& txt, const std::optional<QColor>& color,
              const std::optional<QFont>& font)
{
    const QFont label_font = font.value_or(doc.fonts.body);
    const QColor ink = color.value_or(PdfDoc::GREEN);
    const int lh = PdfDoc::line_h(label_font);
    const std::vector<QString> lines = doc.wrap(txt, label_font, PdfDoc::INNER - CHECKBOX_LABEL_INDENT);
    doc.ensure(std::max(lh, 30));
    const int top = doc.y;
    doc.draw().rounded_outline(PdfDoc::M, top + 2, PdfDoc::M + 24, top + 26, 5, checked ? ink : PdfDoc::GREY, 2);
    if (checked) {
        doc.draw().line(PdfDoc::M + 5, top + 14, PdfDoc::M + 11, top + 21, ink, 4);
        doc.draw().line(PdfDoc::M + 11, top + 21, PdfDoc::M + 20, top + 7, ink, 4);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            doc.ensure(lh);
        }
        doc.draw().text(PdfDoc::M + CHECKBOX_LABEL_INDENT, doc.y, lines[i], label_font, PdfDoc::DARK);
        doc.y += lh;
    }
    doc.y += 4;
}

void open_answer(PdfDoc& doc, const QString& label, const QString& typed)
{
    const QString separator = label.trimmed().endsWith(QLatin1Char(':')) ? QStringLiteral(" ") : QStringLiteral(" : ");
    doc.paragraph(label.trimmed() + separator + (typed.trimmed().isEmpty() ? EM_DASH : typed.trimmed()),
                  ParagraphStyle {.indent = CHECKBOX_LABEL_INDENT});
}

void title_box(PdfDoc& doc, const QString& title, const std::optional<QColor>& color)
{
    const QColor ink = color.value_or(PdfDoc::BLUE);
    const int box_h = PdfDoc::line_h(doc.fonts.title) + 30;
    doc.ensure(box_h + 12);
    const int top = doc.y;
    doc.draw().rounded_outline(PdfDoc::M, top, PdfDoc::W - PdfDoc::M, top + box_h, 10, ink, 3);
    const double x = PdfDoc::M + (PdfDoc::INNER - PdfDoc::text_length(title, doc.fonts.title)) / 2;
    doc.draw().text(x, top + 15, title, doc.fonts.title, ink);
    doc.y = top + box_h + 10;
}

void identity_box(PdfDoc& doc, const IdentityRows& rows, const std::optional<QColor>& color)
{
    const QColor ink = color.value_or(PdfDoc::BLUE);
    const std::size_t first_page = doc.pages().size();
    int box_top = doc.y;
    doc.y += 14;
    const int lh = PdfDoc::line_h(doc.fonts.body);
    for (const auto& [label, value] : rows) {
        const QString key_txt = label + QStringLiteral(" : ");
        const double kw = PdfDoc::text_length(key_txt, doc.fonts.label);
        const QString shown = value.isEmpty() ? EM_DASH : value;
        const std::vector<QString> lines = doc.wrap(shown, doc.fonts.body, PdfDoc::INNER - 28 - kw);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            doc.ensure(lh);
            if (i == 0) {
                doc.draw().text(PdfDoc::M + 14, doc.y, key_txt, doc.fonts.label, ink);
            }
            doc.draw().text(PdfDoc::M + 14 + kw, doc.y, lines[i], doc.fonts.body, PdfDoc::DARK);
            doc.y += lh;
        }
    }
    doc.y += 10;
    // Rows that ran onto a new page: the frame encloses the rows of the page where they end.
    if (doc.pages().size() != first_page) {
        box_top = PdfDoc::M - 14;
    }
    doc.draw().rounded_outline(PdfDoc::M, box_top, PdfDoc::W - PdfDoc::M, doc.y, 10, ink, 2);
    doc.y += 18;
}

void titled_box(PdfDoc& doc, const QString& title_txt, const QString& content)
{
    const QString text = core::python_trimmed(content);
    std::vector<QString> body;
    if (text.isEmpty()) {
        body.push_back(EM_DASH);
    } else {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (line.isEmpty()) {
                body.emplace_back();
            } else {
                for (QString& wrapped : doc.wrap(line, doc.fonts.body, PdfDoc::INNER - 28)) {
                    body.push_back(std::move(wrapped));
                }
            }
        }
    }
    const int lh = PdfDoc::line_h(doc.fonts.body);
    const int hdr_h = PdfDoc::line_h(doc.fonts.label) + 12;
    const int body_h = static_cast<int>(body.size()) * lh + 18;
    doc.ensure(hdr_h + body_h + 12);
    const int top = doc.y;
    doc.draw().rounded_fill(PdfDoc::M, top, PdfDoc::W - PdfDoc::M, top + hdr_h, 8, PdfDoc::SLATE);
    doc.draw().text(PdfDoc::M + 14, top + 6, title_txt, doc.fonts.label, PdfDoc::WHITE);
    const int by = top + hdr_h;
    doc.draw().rounded_outline(PdfDoc::M, by, PdfDoc::W - PdfDoc::M, by + body_h, 8, PdfDoc::SLATE, 2);
    const QColor ink = text.isEmpty() ? PdfDoc::GREY : PdfDoc::DARK;
    int line_y = by + 9;
    for (const QString& line : body) {
        doc.draw().text(PdfDoc::M + 14, line_y, line, doc.fonts.body, ink);
        line_y += lh;
    }
    doc.y = by + body_h + 14;
}

void notice_box(PdfDoc& doc, const QString& title, const QString& message, const QColor& color)
{
    const int title_h = PdfDoc::line_h(doc.fonts.label);
    const int lh = PdfDoc::line_h(doc.fonts.body);
    const std::vector<QString> lines = doc.wrap(message, doc.fonts.body, PdfDoc::INNER - 32);
    const int box_h = 10 + title_h + 2 + static_cast<int>(lines.size()) * lh + 12;
    doc.ensure(box_h + 6);
    const int top = doc.y;
    doc.draw().rounded_outline(PdfDoc::M, top, PdfDoc::W - PdfDoc::M, top + box_h, 8, color, 2);
    doc.draw().rectangle(PdfDoc::M, top + 2, PdfDoc::M + 8, top + box_h - 2, color);
    doc.draw().text(PdfDoc::M + 20, top + 10, title, doc.fonts.label, color);
    int line_y = top + 10 + title_h + 2;
    for (const QString& line : lines) {
        doc.draw().text(PdfDoc::M + 20, line_y, line, doc.fonts.body, PdfDoc::DARK);
        line_y += lh;
    }
    doc.y = top + box_h + 14;
}

} // namespace velmora::entretien
