#include "trevalix/label_text_fit.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <utility>

#include <QFontMetricsF>

#include "core/integer_division.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "platform/qt/qt_fonts.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

constexpr std::size_t FONT_CACHE_SIZE = 64;
constexpr double SAMPLE_TEXT_CHARACTERS = 125.0;

const QString& sample_text()
{
    static const QString text = QString::fromUtf8(
        "1 comprimé matin et soir pendant 7 jours, à prendre au cours des repas avec un grand verre d'eau. "
        "Ne pas dépasser 3 par jour.");
    return text;
}

struct FontKey {
    int px;
    bool bold;
    bool operator==(const FontKey&) const = default;
};

class FontCache {
public:
    QFont get(int px, bool bold)
    {
        const FontKey key{px, bold};
        {
            const std::lock_guard lock(mutex_);
            const auto hit = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
            if (hit != entries_.end()) {
                entries_.splice(entries_.begin(), entries_, hit);
                return hit->second;
            }
        }
        // Opened outside the lock: two threads may open the same font once each, the first stored wins.
        QFont font = open_font(px, bold);
        const std::lock_guard lock(mutex_);
        const auto raced = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (raced != entries_.end()) {
            return raced->second;
        }
        entries_.emplace_front(key, font);
        if (entries_.size() > FONT_CACHE_SIZE) {
            entries_.pop_back();
        }
        return font;
    }

private:
    static QFont open_font(int px, bool bold)
    {
        try {
            return platform::open_font_file(bold ? "arialbd.ttf" : "arial.ttf", px);
        } catch (const std::exception& error) {
            trevalix_log()->warn("[LABEL] police Arial indisponible ({}) — repli Qt", error.what());
        }
        QFont builtin = platform::builtin_bitmap_font();
        if (px > 0) {
            builtin.setPixelSize(px);
        }
        return builtin;
    }

    std::mutex mutex_;
    std::list<std::pair<FontKey, QFont>> entries_;
};

FontCache& font_cache()
{
    static FontCache cache;
    return cache;
}

bool fits(const TextMeasure& measure, const QString& text, const QFont& font, int avail_w)
{
    return measure.width(text, font) <= avail_w;
}

} // namespace

QFont label_font(int px, bool bold)
{
    return font_cache().get(px, bold);
}

QFont label_font_pt(int pt, int dpi, bool bold)
{
    return label_font(pt_to_px(pt, dpi), bold);
}

int line_height_px(int px)
{
    return std::max(1, static_cast<int>(core::round_half_even_int(px * LINE_FACTOR)));
}

int line_height(int pt, int dpi)
{
    return line_height_px(pt_to_px(pt, dpi));
}

TextMeasure::TextMeasure()
    : probe_(4, 4, QImage::Format_Grayscale8)
{
    probe_.fill(WHITE);
}

double TextMeasure::width(const QString& text, const QFont& font) const
{
    if (text.isEmpty()) {
        return 0.0;
    }
    return QFontMetricsF(font, &probe_).horizontalAdvance(text);
}

QString normalized_label_text(const std::string& text)
{
    const QString source = core::printable_text(QString::fromStdString(text));
    QStringList pieces;
    QString current;
    for (const QChar c : source) {
        if (c.isSpace()) {
            if (!current.isEmpty()) {
                pieces.append(std::exchange(current, QString()));
            }
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) {
        pieces.append(current);
    }
    return pieces.join(QLatin1Char(' ')).normalized(QString::NormalizationForm_C);
}

QStringList wrap_text(const TextMeasure& measure, const QString& text, const QFont& font, int avail_w)
{
    QStringList lines;
    QString current;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = (current + QLatin1Char(' ') + word).trimmed();
        if (fits(measure, candidate, font, avail_w)) {
            current = candidate;
            continue;
        }
        if (!current.isEmpty()) {
            lines.append(current);
        }
        if (fits(measure, word, font, avail_w)) {
            current = word;
            continue;
        }
        QString piece;
        for (const QChar c : word) {
            if (fits(measure, piece + c, font, avail_w)) {
                piece.append(c);
            } else {
                lines.append(piece);
                piece = QString(c);
            }
        }
        current = piece;
    }
    if (!current.isEmpty()) {
        lines.append(current);
    }
    return lines;
}

QString ellipsize(const TextMeasure& measure, const QString& line, const QFont& font, int avail_w)
{
    const QString ellipsis = QString::fromUtf8(ELLIPSIS);
    QStringList pieces = line.split(QLatin1Char(' '));
    while (!pieces.isEmpty()) {
        const QString candidate = pieces.join(QLatin1Char(' ')) + ellipsis;
        if (fits(measure, candidate, font, avail_w)) {
            return candidate;
        }
        pieces.removeLast();
    }
    QString rest = line;
    while (!rest.isEmpty() && !fits(measure, rest + ellipsis, font, avail_w)) {
        rest.chop(1);
    }
    return rest + ellipsis;
}

FittedLines fit_lines(const TextMeasure& measure, const QString& text, const QFont& font, int avail_w, int max_lines)
{
    if (text.isEmpty()) {
        return {};
    }
    QStringList lines = wrap_text(measure, text, font, avail_w);
    if (max_lines <= 0) {
        return {{}, true};
    }
    if (lines.size() <= max_lines) {
        return {lines, false};
    }
    lines = lines.mid(0, max_lines);
    lines.last() = ellipsize(measure, lines.last(), font, avail_w);
    return {lines, true};
}

FittedLine fit_one_line(const TextMeasure& measure, const QString& text, bool bold, int pt_max, int pt_min,
                        int avail_w, int dpi)
{
    for (int pt = pt_max; pt >= pt_min; --pt) {
        if (fits(measure, text, label_font_pt(pt, dpi, bold), avail_w)) {
            return {text, pt};
        }
    }
    return {ellipsize(measure, text, label_font_pt(pt_min, dpi, bold), avail_w), pt_min};
}

double average_char_width(const TextMeasure& measure, const QFont& font)
{
    return std::max(1.0, measure.width(sample_text(), font) / SAMPLE_TEXT_CHARACTERS);
}

LabelGeometry label_geometry(const LabelLayout& layout)
{
    const LabelSizePx size = layout.size_px();
    LabelGeometry geometry;
    geometry.dpi = layout.dpi;
    geometry.width_px = size.width;
    geometry.height_px = size.height;
    geometry.margin = mm_to_px(layout.margin_mm, layout.dpi);
    geometry.x0 = geometry.margin + mm_to_px(layout.pad_x_mm, layout.dpi);
    geometry.avail_w = std::max(1, size.width - 2 * geometry.x0);
    if (size.height && *size.height != 0) {
        geometry.avail_h = *size.height - 2 * geometry.margin;
    }
    return geometry;
}

int total_lines(const LabelLayout& layout)
{
    const LabelGeometry geometry = label_geometry(layout);
    if (!geometry.avail_h) {
        return MAX_POSOLOGIE_LINES_CONTINUOUS + 2;
    }
    return std::max(0, static_cast<int>(
        core::floor_div(*geometry.avail_h, line_height(layout.font_pt_min, layout.dpi))));
}

int posologie_capacity(const LabelLayout& layout)
{
    const LabelGeometry geometry = label_geometry(layout);
    const TextMeasure measure;
    const QFont font = label_font_pt(layout.font_pt_min, layout.dpi, false);
    const auto per_line = static_cast<int>(geometry.avail_w / average_char_width(measure, font));
    const int fixed = 2 + (layout.show_pharmacie ? 1 : 0) + (layout.show_telephone ? 1 : 0);
    const int lines =
        geometry.avail_h ? std::max(0, total_lines(layout) - fixed) : MAX_POSOLOGIE_LINES_CONTINUOUS;
    return std::max(0, per_line * lines);
}

} // namespace velmora::trevalix
