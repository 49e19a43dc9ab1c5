#include "trevalix/label_render.h"

#include <algorithm>

#include <QPainter>
#include <QFontMetricsF>

#include "core/integer_division.h"
#include "core/values.h"
#include "trevalix/label_text_fit.h"

namespace velmora::trevalix {

namespace {

struct PatientLine {
    QString name;
    int name_pt = 0;
    QString right;
    int right_x = 0;
    bool present() const { return !name.isEmpty() || !right.isEmpty(); }
};

struct Posology {
    QStringList lines;
    int pt = 0;
    bool cut = false;
};

// Draws with the anchor at the top of the font's ascent, as the texts were measured.
void draw_text(QPainter& painter, const QFont& font, int x, int y, const QString& text)
{
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    painter.drawText(QPointF(x, y + metrics.ascent()), text);
}

QString shortened_to_width(const TextMeasure& measure, QString text, const QFont& font, int avail_w)
{
    if (!text.isEmpty() && measure.width(text, font) > avail_w) {
        text = ellipsize(measure, text, font, avail_w);
    }
    return text;
}

} // namespace

nlohmann::ordered_json RenderInfo::to_json() const
{
    nlohmann::ordered_json map;
    map["font_pt"] = font_pt;
    map["truncated"] = truncated;
    map["posologie_truncated"] = posologie_truncated;
    map["medicament_truncated"] = medicament_truncated;
    map["lines"] = lines;
    map["height_mm"] = height_mm;
    map["max_chars_estimate"] = max_chars_estimate;
    return map;
}

RenderedLabel render_label(const LabelSpec& spec, const LabelLayout& layout)
{
    const LabelGeometry g = label_geometry(layout);
    const int gap = BLOCK_GAP_PX;
    const TextMeasure measure;
    const int pt_min = layout.font_pt_min;
    const int pt_max = layout.font_pt_max;
    const int dpi = g.dpi;
    const QFont small = label_font_pt(pt_min, dpi, false);
    const int small_h = line_height(pt_min, dpi);
    RenderInfo info;

    const QString header = shortened_to_width(
        measure, layout.show_pharmacie ? normalized_label_text(spec.pharmacie) : QString(), small, g.avail_w);

    PatientLine patient;
    patient.name = normalized_label_text(spec.patient);
    patient.name_pt = pt_max;
    const QString page = normalized_label_text(spec.page);
    patient.right = !page.isEmpty() ? page : (layout.show_date ? normalized_label_text(spec.date) : QString());
    const double right_w = measure.width(patient.right, small);
    const int right_x = g.x0 + g.avail_w - static_cast<int>(right_w);
    if (!patient.name.isEmpty()) {
        const FittedLine fitted = fit_one_line(measure, patient.name, true, pt_max, pt_min, g.avail_w, dpi);
        patient.name = fitted.text;
        patient.name_pt = fitted.pt;
        if (!patient.right.isEmpty()) {
            const double name_w = measure.width(patient.name, label_font_pt(patient.name_pt, dpi, true));
            if (name_w + 3 * pt_to_px(2, dpi) + right_w <= g.avail_w) {
                patient.right_x = right_x;
            } else {
                patient.right.clear();
            }
        }
    } else if (!patient.right.isEmpty()) {
        patient.right_x = right_x;
    }
    const int patient_h = patient.name.isEmpty() ? small_h : line_height(patient.name_pt, dpi);

    const QString medicament = normalized_label_text(spec.medicament);
    const QFont bold_small = label_font_pt(pt_min, dpi, true);
    FittedLines medicine;
    if (!medicament.isEmpty()) {
        medicine = fit_lines(measure, medicament, bold_small, g.avail_w, MEDICAMENT_MAX_LINES);
        info.truncated = medicine.truncated;
    }
    info.medicament_truncated = !medicament.isEmpty() && !medicine.lines.isEmpty() && medicine.truncated;

    const QString footer = shortened_to_width(
        measure, layout.show_telephone ? normalized_label_text(spec.telephone) : QString(), small, g.avail_w);

    int fixed_h = 0;
    if (!header.isEmpty()) {
        fixed_h += small_h + gap;
    }
    if (patient.present()) {
        fixed_h += patient_h + gap;
    }
    if (!medicine.lines.isEmpty()) {
        fixed_h += static_cast<int>(medicine.lines.size()) * small_h + gap;
    }
    if (!footer.isEmpty()) {
        fixed_h += gap + small_h;
    }
    const std::optional<int> rest_h = g.avail_h ? std::optional<int>(*g.avail_h - fixed_h) : std::nullopt;

    const QString posologie = normalized_label_text(spec.posologie);
    Posology poso{{}, pt_max, false};
    if (!posologie.isEmpty()) {
        poso.cut = true;
        for (int pt = pt_max; pt >= pt_min; --pt) {
            poso.pt = pt;
            const int most = rest_h ? std::max(0, core::floor_div(*rest_h, line_height(pt, dpi)))
                                    : MAX_POSOLOGIE_LINES_CONTINUOUS;
            const FittedLines fitted = fit_lines(measure, posologie, label_font_pt(pt, dpi, false), g.avail_w, most);
            poso.lines = fitted.lines;
            poso.cut = fitted.truncated;
            if (!fitted.truncated) {
                break;
            }
        }
        if (poso.cut) {
            info.truncated = true;
        }
    }
    info.posologie_truncated =
        !posologie.isEmpty() &&
        (poso.lines.isEmpty() || (info.truncated && poso.lines.last().endsWith(QString::fromUtf8(ELLIPSIS))));

    const auto per_line = static_cast<int>(g.avail_w / average_char_width(measure, small));
    const int capacity_lines =
        rest_h ? std::max(0, core::floor_div(*rest_h, small_h)) : MAX_POSOLOGIE_LINES_CONTINUOUS;
    info.max_chars_estimate = std::max(0, per_line * capacity_lines);

    const int poso_h = line_height(poso.pt, dpi);
    const int content_h = fixed_h + static_cast<int>(poso.lines.size()) * poso_h;
    const int image_h = g.height_px ? *g.height_px : std::max(2 * g.margin + content_h, 2 * g.margin + small_h);

    QImage image(g.width_px, image_h, QImage::Format_Grayscale8);
    image.fill(WHITE);
    {
        QPainter painter(&image);
        painter.setPen(QColor(BLACK, BLACK, BLACK));
        int y = g.margin;
        if (!header.isEmpty()) {
            draw_text(painter, small, g.x0, y, header);
            y += small_h + gap;
        }
        if (patient.present()) {
            if (!patient.name.isEmpty()) {
                draw_text(painter, label_font_pt(patient.name_pt, dpi, true), g.x0, y, patient.name);
            }
            if (!patient.right.isEmpty()) {
                draw_text(painter, small, patient.right_x, y + std::max(0, patient_h - small_h), patient.right);
            }
            y += patient_h + gap;
        }
        for (const QString& line : medicine.lines) {
            draw_text(painter, bold_small, g.x0, y, line);
            y += small_h;
        }
        if (!medicine.lines.isEmpty()) {
            y += gap;
        }
        const QFont poso_font = label_font_pt(poso.pt, dpi, false);
        for (const QString& line : poso.lines) {
            draw_text(painter, poso_font, g.x0, y, line);
            y += poso_h;
        }
        if (!footer.isEmpty()) {
            draw_text(painter, small, g.x0, image_h - g.margin - small_h, footer);
        }
    }

    info.font_pt = poso.pt;
    info.lines = static_cast<int>(poso.lines.size());
    info.height_mm = core::round_half_even(static_cast<double>(image_h) / dpi * 25.4, 1);
    return {std::move(image), info};
}

} // namespace velmora::trevalix
