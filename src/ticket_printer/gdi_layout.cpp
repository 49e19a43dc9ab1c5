/*
 * Works out the pixel sizes of an image ticket and turns the ticket into a flat list of
 * separators, text lines and images. build_lines hands the metrics and the text measure to a
 * LineListBuilder, the section functions fill it from top to bottom, and each text is sanitised
 * and wrapped on the way in. image_height then adds up the finished list, so it must be given the
 * same metrics that the list was wrapped with.
 */
#include "ticket_printer/gdi_layout.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <QStringList>

#include "core/values.h"
#include "ticket_printer/text.h"
#include "ticket_printer/text_wrap.h"

namespace velmora::ticket_printer::gdi {

namespace {

using nlohmann::json;

// The field of a product record when it is non-empty (present and true), else nothing.
const json* present_field(const json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !core::truthy(*it)) {
        return nullptr;
    }
    // Points into the record, so it is valid only while the record lives unchanged.
    return &*it;
}

std::string upper(const std::string& text)
{
    return QString::fromStdString(text).toUpper().toStdString();
}

// Collects the line list of one render, the way the ticket reads from top to bottom.
class LineListBuilder {
public:
    explicit LineListBuilder(const LayoutInputs& inputs)
        : inputs_(inputs)
    {
    }

    void separator() { lines_.emplace_back(Separator{}); }

    void image(QImage img) { lines_.emplace_back(ImageItem{std::move(img)}); }

    // Sanitises a text for the ticket, wraps it in the font of its role and appends one line per wrapped line.
    void add(const std::string& text, FontRole font = FontRole::Regular, bool center = false,
             const QString& indent = {})
    {
        // Sanitised before wrapping, so that the widths measured are those of the characters kept
        // in the list.
        const QString clean = QString::fromStdString(sanitize_for_cp850(text));
        // Ties the measure to the role's font, since the same words take a different width in
        // regular, bold and big type.
        const auto width = [this, font](const QString& s) { return inputs_.text_w(s, font); };
        // Even an empty text adds a line, because wrap_text returns at least one entry. Callers
        // that want no line must test for empty text first.
        for (const QString& line : wrap_text(clean, indent, inputs_.metrics.avail_w, width)) {
            lines_.emplace_back(TextLine{line.toStdString(), font, center});
        }
    }

    std::vector<LineEntry> take() { return std::move(lines_); }

private:
    // Held by reference: the inputs must outlive the builder, as they do within build_lines.
    const LayoutInputs& inputs_;
    std::vector<LineEntry> lines_;
};

const QString INDENT = QStringLiteral("  ");

void add_header(LineListBuilder& out, const Ticket& ticket)
{
    const std::string name = ticket.pharmacy_name();
    // With no name the standard heading stands alone; address and phone are not looked at.
    if (name.empty()) {
        out.add("PHARMACIE - CONSEIL", FontRole::Big, true);
        return;
    }
    out.add(upper(name), FontRole::Big, true);
    if (const std::string address = ticket.pharmacy_address(); !address.empty()) {
        out.add(address, FontRole::Regular, true);
    }
    if (const std::string phone = ticket.pharmacy_phone(); !phone.empty()) {
        out.add("Tel : " + phone, FontRole::Regular, true);
    }
}

void add_free_advice(LineListBuilder& out, const Ticket& ticket)
{
    if (ticket.conseils_gratuit.empty()) {
        return;
    }
    out.separator();
    out.add("NOS CONSEILS", FontRole::Bold);
    for (const AdviceGroup& group : conseils_par_origine(ticket.conseils_gratuit)) {
        // Texts without an origin are listed with no heading above them.
        if (group.origin && !group.origin->empty()) {
            out.add("En lien avec : " + *group.origin, FontRole::Bold);
        }
        for (const std::string& text : group.texts) {
            out.add("- " + text);
        }
    }
}

void add_products(LineListBuilder& out, const Ticket& ticket)
{
    if (ticket.conseils_payant.empty()) {
        return;
    }
    out.separator();
    out.add("PRODUITS CONSEILLES", FontRole::Bold);
    for (const json& product : ticket.conseils_payant) {
        if (!product.is_object()) {
            // One bad record fails the whole list, so no partial ticket comes out.
            throw std::invalid_argument("product record is not a mapping: " + product.dump());
        }
        if (const json* name = present_field(product, "produit_nom")) {
            out.add("- " + core::py_value_text(*name), FontRole::Bold);
        }
        if (const auto origin = conseil_payant_origin(product); origin && !origin->empty()) {
            out.add("En lien avec : " + *origin, FontRole::Regular, false, INDENT);
        }
        if (const json* phrase = present_field(product, "phrase")) {
            // The phrase is used as it is and must be a text, unlike the name, dosage and price,
            // which py_value_text converts.
            if (!phrase->is_string()) {
                throw std::invalid_argument("product phrase is not a text: " + phrase->dump());
            }
            out.add(phrase->get<std::string>(), FontRole::Regular, false, INDENT);
        }
        if (const json* dosage = present_field(product, "produit_posologie")) {
            out.add("Posologie : " + core::py_value_text(*dosage), FontRole::Regular, false, INDENT);
        }
        if (const json* price = present_field(product, "produit_prix")) {
            out.add("Prix : " + core::py_value_text(*price), FontRole::Regular, false, INDENT);
        }
    }
}

void add_mentions(LineListBuilder& out, const Ticket& ticket)
{
    if (ticket.mentions.empty()) {
        return;
    }
    out.separator();
    for (const std::string& mention : ticket.mentions) {
        out.add(mention, FontRole::Bold);
    }
}

void add_eligibilities(LineListBuilder& out, const Ticket& ticket)
{
    if (ticket.eligibilities.empty()) {
        return;
    }
    out.separator();
    out.add(upper(ticket.eligibility_header()), FontRole::Bold, true);
    const json texts = ticket.eligibility_texts();
    for (const json& eligibility : ticket.eligibilities) {
        for (const TicketLine& line : eligibility_lines(eligibility, texts)) {
            out.add(line.text, line.bold ? FontRole::Bold : FontRole::Regular);
        }
    }
    if (const std::string footer = ticket.eligibility_footer(); !footer.empty()) {
        out.add(footer, FontRole::Regular, true);
    }
}

void add_qr_blocks(LineListBuilder& out, const Ticket& ticket, const LayoutInputs& inputs)
{
    for (const QrBlock& block : ticket.qr_blocks()) {
        if (!block.title.empty()) {
            out.add(block.title, FontRole::Bold, true);
        }
        if (!block.subtitle.empty()) {
            out.add(block.subtitle, FontRole::Regular, true);
        }
        // Three cases: no URL prints the message, a URL with an image adds the image, and a URL
        // for which no image could be made is printed as text.
        if (block.url.empty()) {
            out.add(block.message, FontRole::Regular, true);
        } else if (std::optional<QImage> img = inputs.qr_image(block.url, inputs.metrics.qr_target)) {
            out.image(std::move(*img));
        } else {
            // Keeps the address on the ticket when there is no code to scan. A URL without spaces
            // stays on one line, even if that is wider than avail_w.
            out.add(block.url, FontRole::Regular, true);
        }
    }
}

} // namespace

double scale_in_use(double scale)
{
    // Only zero is replaced by 1.0; a negative scale goes on to the lower bound. So 0 gives 1.0,
    // -2 gives 0.5 and 5 gives 3.0.
    const double value = scale != 0.0 ? scale : 1.0;
    // max(0.5, min(3.0, value)) as Python evaluates it (a NaN compares false and gives 3.0).
    const double upper_bounded = value < 3.0 ? value : 3.0;
    return upper_bounded > 0.5 ? upper_bounded : 0.5;
}

double scale_in_use(const nlohmann::json& scale)
{
    if (!core::truthy(scale)) {
        return 1.0;
    }
    const std::optional<double> value = core::to_float(scale);
    if (!value) {
        throw std::invalid_argument("ticket scale is not a number: " + scale.dump());
    }
    // The other overload applies the bounds and also catches a text that reads as zero, giving
    // 1.0.
    return scale_in_use(*value);
}

RenderMetrics render_metrics(int width_px, double scale)
{
    RenderMetrics m;
    m.width_px = width_px;
    m.scale = scale;
    // At 576 px and scale 1.0, 576 / 26 is 22.15, cut to 22. At 200 px it would be 7, raised to
    // the minimum of 10.
    m.base_size = std::max(10, static_cast<int>(width_px / 26.0 * scale));
    // The sizes below build on values already truncated, so the order matters. From a base of 22:
    // big_size 31 (31.9), line_h 29 (29.7), sep_band 17 (17.4) and sep_rule 8 (8.7), which puts
    // the rule near the middle of its band. A width of 576 gives avail_w 560 and qr_target 414.
    m.big_size = static_cast<int>(m.base_size * 1.45);
    m.line_h = static_cast<int>(m.base_size * 1.35);
    m.avail_w = width_px - 2 * MARGIN_PX;
    m.sep_band = static_cast<int>(m.line_h * 0.6);
    m.sep_rule = static_cast<int>(m.line_h * 0.3);
    m.qr_target = static_cast<int>(width_px * 0.72);
    return m;
}

std::vector<QString> wrap_text(const QString& text, const QString& indent, int avail_w,
                               const std::function<double(const QString&)>& text_w)
{
    std::vector<std::u32string> paragraphs = split_line_boundaries(to_code_points(text.toStdString()));
    // An empty text counts as one empty paragraph, so the result always holds at least one line.
    if (paragraphs.empty()) {
        paragraphs.emplace_back();
    }
    std::vector<QString> out;
    for (const std::u32string& paragraph : paragraphs) {
        // Two spaces in a row give an empty word, which trimmed() absorbs: "a  b" splits into "a",
        // "" and "b" and comes back as "a b" if it fits. Leading spaces vanish the same way, which
        // is why the indent is passed separately.
        const QStringList words = QString::fromStdString(to_utf8(paragraph)).split(u' ', Qt::KeepEmptyParts);
        QString current;
        for (const QString& word : words) {
            const QString candidate = (current + u' ' + word).trimmed();
            // The first word of a line is taken without measuring, so a word that is too wide gets
            // its own line, uncut, with no blank line before it.
            if (current.isEmpty() || text_w(indent + candidate) <= avail_w) {
                current = candidate;
            } else {
                // With one unit per character and a width of 5, "aa bb cc" fills "aa bb", finds
                // that adding "cc" makes 8, stores the line and starts again with "cc".
                out.push_back(indent + current);
                current = word;
            }
        }
        // Stores the line still being filled; for an empty paragraph that is the indent alone, so
        // blank lines in the text survive.
        out.push_back(indent + current);
    }
    return out;
}

// The sections follow the same order as in escpos::render, so a change of order or content here
// usually concerns that function too.
std::vector<LineEntry> build_lines(const Ticket& ticket, const LayoutInputs& inputs)
{
    LineListBuilder out(inputs);
    add_header(out, ticket);
    out.separator();
    out.add("Date : " + inputs.now.toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString());
    add_free_advice(out, ticket);
    add_products(out, ticket);
    add_mentions(out, ticket);
    add_eligibilities(out, ticket);
    out.separator();
    out.add(ticket.footer_message(), FontRole::Regular, true);
    add_qr_blocks(out, ticket, inputs);
    return out.take();
}

int image_height(const std::vector<LineEntry>& lines, const RenderMetrics& metrics)
{
    // With line_h 29 the fixed part is 16 + 116 = 132; one separator (17) and one text line (29)
    // bring it to 178.
    int height = 2 * MARGIN_PX + 4 * metrics.line_h;
    for (const LineEntry& entry : lines) {
        if (std::holds_alternative<Separator>(entry)) {
            height += metrics.sep_band;
        } else if (const auto* item = std::get_if<ImageItem>(&entry)) {
            // An image also takes one line height beyond its own, as a gap before the next entry.
            height += item->img.height() + metrics.line_h;
        } else {
            height += metrics.line_h;
        }
    }
    return height;
}

int centred_x(int width_px, double content_w)
{
    // 576 and 301 give 137.5, cut to 137. Content wider than the image gives a negative edge, so
    // it overhangs on both sides: 600 on 576 gives -12.
    return static_cast<int>((width_px - content_w) / 2.0);
}

} // namespace velmora::ticket_printer::gdi
