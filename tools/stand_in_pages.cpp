#include "stand_in_pages.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ameli/ameli_apparence.h"
#include "stand_in_drawing.h"

namespace velmora::stand_ins {

namespace {

namespace ap = ameli::apparence;

// The page: A4, a left column for the labels that fit beside their field.
constexpr double RIGHT = 555;
constexpr double FIELD_X = 200;
constexpr double TOP = 765;
constexpr double BOTTOM = 50;
constexpr double ROW_GAP = 8;
constexpr double LABEL_SIZE = 8;
constexpr double LINE_HEIGHT = 16;
constexpr double BOX_PITCH = 60;
constexpr double CAPTION_SIZE = 7;
// A zone is sized for its longest text at this size, French words measuring at most this many font sizes per
// character on average, with one line to spare for the word wrap.
constexpr double SIZING_SIZE = 7;
constexpr double CHARACTER_WIDTH = 0.56;

bool is_text(Kind kind)
{
    return kind == Kind::text || kind == Kind::text_with_appearance || kind == Kind::under_naming_node
        || kind == Kind::parent_flags || kind == Kind::hidden;
}

// The lines a zone of `width` points needs for `limit` characters at the sizing size, the wrap's spare line
// included; 1 when the text holds on one line.
int zone_lines(int limit, double width)
{
    const double per_line = (width - 2 * ap::MARGE) / (CHARACTER_WIDTH * SIZING_SIZE);
    const int lines = static_cast<int>(std::ceil((limit + 3) / per_line));
    return lines <= 1 ? 1 : lines + 1;
}

// Where one field goes: its label beside it in the left column when the label fits there, on a line of its own
// above it otherwise; a text field as wide as its place leaves and as high as its lines.
struct Placement {
    bool label_above = false;
    double x = FIELD_X;
    double width = RIGHT - FIELD_X;
    double height = LINE_HEIGHT;
    bool multiline = false;
    double row_height = LINE_HEIGHT;
};

Placement place(const Field& field)
{
    Placement p;
    const double label_width = ap::_largeur(field.question, LABEL_SIZE);
    if (label_width > RIGHT - LEFT) {
        throw std::invalid_argument("label wider than the page: " + field.question);
    }
    p.label_above = label_width > FIELD_X - LEFT - LABEL_GAP;
    if (p.label_above && is_text(field.kind)) {
        p.x = LEFT;
        p.width = RIGHT - LEFT;
    }
    if (field.kind == Kind::radio || field.kind == Kind::checkbox) {
        p.width = BOX_PITCH * static_cast<double>(std::max<std::size_t>(field.states.size(), 1));
        p.height = BOX;
    } else if (field.limit > 0) {
        const int lines = zone_lines(field.limit, p.width);
        p.multiline = lines > 1 || field.kind == Kind::parent_flags;
        if (p.multiline) {
            p.height = std::max(lines, 2) * SIZING_SIZE * ap::INTERLIGNE + 2 * ap::MARGE;
        }
    }
    p.row_height = p.height + (p.label_above ? LABEL_SIZE + LABEL_GAP : 0);
    return p;
}

// One page being written: its content, its widgets, its font.
class FormPages {
public:
    FormPages(QPDF& pdf, std::string stamp) : pdf_(pdf), font_(helvetica(pdf)), stamp_(std::move(stamp)) { open(); }

    QPDF& pdf() { return pdf_; }
    QPDFObjectHandle page() { return page_; }
    std::string& content() { return content_; }
    void annotate(QPDFObjectHandle w) { annots_.appendItem(w); }

    // The top of the next row, on a new page when `height` does not fit above the foot of this one.
    double row(double height)
    {
        if (y_ - height < BOTTOM) {
            close();
            open();
        }
        return y_;
    }
    void advance(double height) { y_ -= height + ROW_GAP; }

    void close()
    {
        page_.replaceKey("/Annots", annots_);
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font_);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        page_.replaceKey("/Resources", resources);
        page_.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf_, content_));
        QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(page_), false);
    }

private:
    void open()
    {
        page_ = pdf_.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
        annots_ = QPDFObjectHandle::newArray();
        content_ = stamp_;
        y_ = TOP;
    }

    QPDF& pdf_;
    QPDFObjectHandle font_;
    std::string stamp_;
    QPDFObjectHandle page_;
    QPDFObjectHandle annots_;
    std::string content_;
    double y_ = TOP;
};

QPDFObjectHandle text_widget(FormPages& pages, const Field& field, const Placement& p, double top)
{
    QPDFObjectHandle w = widget(pages.pdf(), pages.page(), p.x, top - p.row_height, p.width, p.height);
    if (field.kind != Kind::hidden) {
        outline(pages.content(), p.x, top - p.row_height, p.width, p.height);
    }
    if (field.kind != Kind::under_naming_node && field.kind != Kind::parent_flags) {
        w.replaceKey("/FT", name("/Tx"));
        w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
        w.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
        if (p.multiline) {
            w.replaceKey("/Ff", QPDFObjectHandle::newInteger(4096));
        }
    }
    return w;
}

// Writes one field's widgets (and its state captions) in the row whose top is `top`; returns what goes into the
// form's /Fields.
QPDFObjectHandle field_widgets(FormPages& pages, const Field& field, const Placement& p, double top)
{
    QPDF& pdf = pages.pdf();
    const double y = top - p.row_height;
    switch (field.kind) {
    case Kind::text:
    case Kind::hidden:
        return text_widget(pages, field, p, top);
    case Kind::text_with_appearance: {
        QPDFObjectHandle w = text_widget(pages, field, p, top);
        QPDFObjectHandle ap_dict = QPDFObjectHandle::newDictionary();
        ap_dict.replaceKey("/N", box_appearance(pdf, "/Tx BMC EMC"));
        w.replaceKey("/AP", ap_dict);
        return w;
    }
    case Kind::checkbox: {
        QPDFObjectHandle w = widget(pdf, pages.page(), p.x, y, BOX, BOX);
        outline(pages.content(), p.x, y, BOX, BOX);
        w.replaceKey("/FT", name("/Btn"));
        w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
        w.replaceKey("/AP", button_states(pdf, field.states.front()));
        w.replaceKey("/AS", name("/Off"));
        w.replaceKey("/V", name("/Off"));
        return w;
    }
    case Kind::radio: {
        QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        parent.replaceKey("/FT", name("/Btn"));
        parent.replaceKey("/Ff", QPDFObjectHandle::newInteger(49152));
        parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
        parent.replaceKey("/V", name("/Off"));
        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        double x = p.x;
        for (const std::string& state : columns(field)) {
            QPDFObjectHandle w = widget(pdf, pages.page(), x, y, BOX, BOX);
            outline(pages.content(), x, y, BOX, BOX);
            w.replaceKey("/Parent", parent);
            w.replaceKey("/AP", button_states(pdf, state));
            w.replaceKey("/AS", name("/Off"));
            kids.appendItem(w);
            label(pages.content(), x + BOX + 2, y + (BOX - ASCENT * CAPTION_SIZE) / 2, CAPTION_SIZE,
                  caption(field, state));
            x += BOX_PITCH;
        }
        parent.replaceKey("/Kids", kids);
        return parent;
    }
    case Kind::under_naming_node:
    case Kind::parent_flags: {
        const bool naming_node = field.kind == Kind::under_naming_node;
        const std::string parent_name = naming_node ? field.name.substr(0, field.name.find('.')) : field.name;
        QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(parent_name));
        QPDFObjectHandle w = text_widget(pages, field, p, top);
        if (naming_node) {
            w.replaceKey("/FT", name("/Tx"));
            w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name.substr(field.name.find('.') + 1)));
        } else {
            parent.replaceKey("/FT", name("/Tx"));
            parent.replaceKey("/Ff", QPDFObjectHandle::newInteger(4096));
            parent.replaceKey("/Q", QPDFObjectHandle::newInteger(1));
        }
        w.replaceKey("/Parent", parent);
        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        kids.appendItem(w);
        parent.replaceKey("/Kids", kids);
        return parent;
    }
    }
    throw std::logic_error("unknown field kind");
}

// The widgets of a field that a page shows: every kid of a parent, or the field itself.
void annotate_widgets(FormPages& pages, QPDFObjectHandle field)
{
    if (field.hasKey("/Kids")) {
        for (QPDFObjectHandle kid : field.getKey("/Kids").aitems()) {
            pages.annotate(kid);
        }
    } else {
        pages.annotate(field);
    }
}

void field_label(std::string& content, const Field& field, const Placement& p, double top)
{
    if (p.label_above) {
        label(content, LEFT, top - ASCENT * LABEL_SIZE, LABEL_SIZE, field.question);
        return;
    }
    const double field_top = top;
    const double baseline = p.multiline ? field_top - ap::MARGE - ASCENT * LABEL_SIZE
                                        : field_top - p.height + (p.height - ASCENT * LABEL_SIZE) / 2;
    label(content, LEFT, baseline, LABEL_SIZE, field.question);
}

} // namespace

void write_form(const Form& form, const std::filesystem::path& file)
{
    QPDF pdf;
    pdf.emptyPDF();
    FormPages pages(pdf, stamp(form.id));
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    std::vector<const Field*> hidden;
    for (const Field& field : form.fields) {
        if (field.kind == Kind::hidden) {
            hidden.push_back(&field);
            continue;
        }
        const Placement p = place(field);
        const double top = pages.row(p.row_height);
        field_label(pages.content(), field, p, top);
        QPDFObjectHandle f = field_widgets(pages, field, p, top);
        fields.appendItem(f);
        annotate_widgets(pages, f);
        pages.advance(p.row_height);
    }
    // A field off the page: in the form's fields, on no page's widgets, without a printed label.
    for (const Field* field : hidden) {
        Placement p = place(*field);
        p.label_above = false;
        p.row_height = p.height;
        fields.appendItem(field_widgets(pages, *field, p, BOTTOM - ROW_GAP));
    }
    pages.close();
    QPDFObjectHandle acroform = QPDFObjectHandle::newDictionary();
    acroform.replaceKey("/Fields", fields);
    acroform.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(acroform));
    write_pdf(pdf, file);
}

} // namespace velmora::stand_ins
