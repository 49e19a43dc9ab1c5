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

namespace velmora::stand_ins {

namespace {

namespace ap = ameli::apparence;

// The page: A4, a left column for the labels that fit beside their field.
constexpr double LEFT = 40;
constexpr double RIGHT = 555;
constexpr double FIELD_X = 200;
constexpr double TOP = 765;
constexpr double BOTTOM = 50;
constexpr double ROW_GAP = 8;
constexpr double LABEL_SIZE = 8;
constexpr double LABEL_GAP = 6;
constexpr double LINE_HEIGHT = 16;
constexpr double BOX = 12;
constexpr double BOX_PITCH = 60;
constexpr double CAPTION_SIZE = 7;
// Helvetica's extent above and below the baseline, in font sizes.
constexpr double ASCENT = 0.72;
constexpr double DESCENT = 0.21;
// A zone is sized for its longest text at this size, French words measuring at most this many font sizes per
// character on average, with one line to spare for the word wrap.
constexpr double SIZING_SIZE = 7;
constexpr double CHARACTER_WIDTH = 0.56;

// The label as WinAnsi bytes for the page's own Helvetica (the names are UTF-8, within Latin-1 and the
// typographic apostrophe).
std::string winansi(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            out.push_back(static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F)));
        } else if (utf8.compare(i, 3, "\u2019") == 0) {
            out.push_back('\x92');
            i += 2;
        } else {
            throw std::invalid_argument("label outside WinAnsi: " + utf8);
        }
    }
    return out;
}

std::string number(double v)
{
    return ap::deux_decimales(v);
}

void label(std::string& content, double x, double y, double size, const std::string& text)
{
    content += "BT /F1 " + number(size) + " Tf 0 g " + number(x) + " " + number(y) + " Td ("
        + ap::_echapper(winansi(text)) + ") Tj ET\n";
}

void frame(std::string& content, double x0, double y0, double x1, double y1, const char* grey = "0")
{
    content += "0.5 w " + std::string(grey) + " G " + number(x0) + " " + number(y0) + " " + number(x1 - x0) + " "
        + number(y1 - y0) + " re S\n";
}

// The printed outline of a field's box on a form.
void outline(std::string& content, double x, double y, double w, double h)
{
    frame(content, x, y, x + w, y + h, "0.6");
}

QPDFObjectHandle name(const std::string& n)
{
    return QPDFObjectHandle::newName(n);
}

QPDFObjectHandle rect(double x, double y, double w, double h)
{
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (const double v : {x, y, x + w, y + h}) {
        array.appendItem(QPDFObjectHandle::newReal(v, 2));
    }
    return array;
}

QPDFObjectHandle box_appearance(QPDF& pdf, const std::string& content)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
    stream.getDict().replaceKey("/Type", name("/XObject"));
    stream.getDict().replaceKey("/Subtype", name("/Form"));
    stream.getDict().replaceKey("/BBox", rect(0, 0, BOX, BOX));
    return stream;
}

QPDFObjectHandle widget(QPDF& pdf, QPDFObjectHandle page, double x, double y, double w, double h)
{
    QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", name("/Annot"));
    annot.replaceKey("/Subtype", name("/Widget"));
    annot.replaceKey("/Rect", rect(x, y, w, h));
    annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));
    annot.replaceKey("/P", page);
    return pdf.makeIndirectObject(annot);
}

QPDFObjectHandle button_states(QPDF& pdf, const std::string& state)
{
    QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
    normal.replaceKey("/" + state, box_appearance(pdf, "0 g 2 2 8 8 re f"));
    normal.replaceKey("/Off", box_appearance(pdf, ""));
    QPDFObjectHandle ap_dict = QPDFObjectHandle::newDictionary();
    ap_dict.replaceKey("/N", normal);
    return ap_dict;
}

void write_pdf(QPDF& pdf, const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    // The writer keeps the name's pointer until it has written.
    const std::string file_name = file.string();
    QPDFWriter writer(pdf, file_name.c_str());
    writer.setStaticID(true);
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
}

QPDFObjectHandle helvetica(QPDF& pdf)
{
    return pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
}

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

std::string stamp(const std::string& title)
{
    std::string content = "BT /F1 28 Tf 0.85 0 0 rg 150 800 Td (STAND-IN) Tj ET\n";
    label(content, 40, 780, 9, title + " - formulaire de substitution, sans valeur officielle");
    return content;
}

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
        for (const std::string& state : field.states) {
            QPDFObjectHandle w = widget(pdf, pages.page(), x, y, BOX, BOX);
            outline(pages.content(), x, y, BOX, BOX);
            w.replaceKey("/Parent", parent);
            w.replaceKey("/AP", button_states(pdf, state));
            w.replaceKey("/AS", name("/Off"));
            kids.appendItem(w);
            label(pages.content(), x + BOX + 2, y + (BOX - ASCENT * CAPTION_SIZE) / 2, CAPTION_SIZE, state);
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

namespace {

// A page of the vouchers' stand-ins: A4, Helvetica under /F1 in its font dictionary, stamped "STAND-IN".
struct VoucherPage {
    QPDFObjectHandle page;
    std::string content;
};

VoucherPage voucher_page(QPDF& pdf, const std::string& title)
{
    QPDFObjectHandle page
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", helvetica(pdf));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    return {page, stamp(title)};
}

void write_voucher(QPDF& pdf, VoucherPage& vp, const std::filesystem::path& file)
{
    vp.page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, vp.content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(vp.page), false);
    write_pdf(pdf, file);
}

struct Cadre {
    const char* heading;
    double x0, y0, x1, y1;
};

bool crosses(double ax0, double ay0, double ax1, double ay1, const Cadre& c)
{
    return ax0 < c.x1 && c.x0 < ax1 && ay0 < c.y1 && c.y0 < ay1;
}

// A frame's heading above it, or beside it on its left where above would run into another frame.
void heading(std::string& content, const Cadre& c, const std::vector<Cadre>& all)
{
    constexpr double size = 7;
    const double width = ap::_largeur(c.heading, size);
    const double above = c.y1 + 3 + DESCENT * size;
    const bool blocked = std::any_of(all.begin(), all.end(), [&](const Cadre& other) {
        return &other != &c && crosses(c.x0, above - DESCENT * size, c.x0 + width, above + ASCENT * size, other);
    });
    if (!blocked) {
        label(content, c.x0, above, size, c.heading);
        return;
    }
    label(content, c.x0 - LABEL_GAP - width, (c.y0 + c.y1 - ASCENT * size) / 2, size, c.heading);
}

} // namespace

// The flu voucher (form 610d): two volets on page 1, the four identity fields with one widget on each volet,
// beside labels measured to end before them, the printed frames of the pharmacy's boxes at the voucher's
// coordinates. The fields come in the shapes a real form mixes: widgets under one /Parent field, widgets
// carrying their own /T (one written decomposed), a name with odd case and spacing; plus a link annotation
// that is no widget.
void write_bon_grippe(const std::filesystem::path& file)
{
    QPDF pdf;
    pdf.emptyPDF();
    VoucherPage vp = voucher_page(pdf, "CNAM 610d - bon de vaccination grippe");
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    constexpr double label_size = 9;
    constexpr double field_height = 14;
    const std::vector<std::string> labels {"N° d'immatriculation", "Bénéficiaire", "Date de naissance et rang",
                                           "Code organisme"};
    double widest = 0;
    for (const std::string& text : labels) {
        widest = std::max(widest, ap::_largeur(text, label_size));
    }
    const double field_x = std::ceil((LEFT + widest + 2 * LABEL_GAP) / 10) * 10;
    label(vp.content, 40, 740, 11, "Volet 1 - délivrance du vaccin");
    label(vp.content, 40, 340, 11, "Volet 2 - injection");
    const auto field_widget = [&](double y, const std::string& text_label) {
        label(vp.content, LEFT, y + (field_height - ASCENT * label_size) / 2, label_size, text_label);
        QPDFObjectHandle w = widget(pdf, vp.page, field_x, y, 300, field_height);
        annots.appendItem(w);
        return w;
    };
    const auto parent_field = [&](const std::string& name_text, const std::vector<QPDFObjectHandle>& kids_list) {
        QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        parent.replaceKey("/FT", name("/Tx"));
        parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name_text));
        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle kid : kids_list) {
            kid.replaceKey("/Parent", parent);
            kids.appendItem(kid);
        }
        parent.replaceKey("/Kids", kids);
        fields.appendItem(parent);
    };
    const auto own_field = [&](QPDFObjectHandle w, const std::string& name_text) {
        w.replaceKey("/FT", name("/Tx"));
        w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name_text));
        fields.appendItem(w);
    };
    std::vector<QPDFObjectHandle> immat;
    std::vector<QPDFObjectHandle> date;
    for (const double y : {700.0, 300.0}) {
        const bool first = y > 500;
        immat.push_back(field_widget(y, labels[0]));
        own_field(field_widget(y - 20, labels[1]),
                  first ? "Bénéficiaire"
                        : "Be\xCC\x81ne\xCC\x81"
                          "ficiaire");
        date.push_back(field_widget(y - 40, labels[2]));
        own_field(field_widget(y - 60, labels[3]), first ? "Code organisme" : "  code   ORGANISME ");
    }
    parent_field("N° immat", immat);
    parent_field("Date", date);
    QPDFObjectHandle link
        = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [40 20 200 34] /Border [0 0 0] >>");
    annots.appendItem(pdf.makeIndirectObject(link));
    const std::vector<Cadre> cadres {
        Cadre {"Spécialité délivrée", 24, 367, 222, 408}, Cadre {"Date de délivrance", 232, 367, 334, 408},
        Cadre {"Date d'exécution", 84, 140, 256, 166}, Cadre {"Numéro du lot", 150, 124, 256, 138}};
    for (const Cadre& c : cadres) {
        frame(vp.content, c.x0, c.y0, c.x1, c.y1);
        heading(vp.content, c, cadres);
    }
    vp.page.replaceKey("/Annots", annots);
    QPDFObjectHandle acroform = QPDFObjectHandle::newDictionary();
    acroform.replaceKey("/Fields", fields);
    acroform.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(acroform));
    write_voucher(pdf, vp, file);
}

// The other-vaccines voucher (form 611): flat, its combs, lines and frames drawn at the voucher's coordinates,
// each label ending before the comb or line it names.
void write_bon_vaccin(const std::filesystem::path& file)
{
    QPDF pdf;
    pdf.emptyPDF();
    VoucherPage vp = voucher_page(pdf, "CNAM 611 - bon de prise en charge vaccin");
    constexpr double label_size = 8;
    const auto label_before = [&](double y, const std::string& text_label, double first_mark) {
        if (LEFT + ap::_largeur(text_label, label_size) + LABEL_GAP > first_mark) {
            throw std::invalid_argument("voucher label running into its comb: " + text_label);
        }
        label(vp.content, LEFT, y, label_size, text_label);
    };
    const auto comb = [&](const std::vector<double>& edges, double y) {
        for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
            frame(vp.content, edges[i], y - 2, edges[i + 1], y + 10);
        }
    };
    comb({199.2, 214.8, 230.0, 244.8, 260.0, 274.8, 290.0, 304.8, 320.0, 335.0, 349.8, 365.0, 380.0, 394.8}, 586.6);
    label_before(586.6, "N° d'immatriculation", 199.2);
    comb({399.7, 414.8, 429.6}, 586.6);
    label_before(571.8, "Nom et prénom du bénéficiaire", 236);
    vp.content += "0.5 w 0 G 236 569.2 m 548 569.2 l S\n";
    comb({272.9, 288.1, 302.8, 318.1, 332.9, 348.1, 363.1, 378.1, 392.9}, 555.2);
    label_before(555.2, "Date de naissance", 272.9);
    label_before(541.9, "Organisme d'affiliation", 153.5);
    vp.content += "0.5 w 0 G 153.5 539.3 m 548 539.3 l S\n";
    const std::vector<Cadre> cadres {Cadre {"Vaccin prescrit", 82, 342, 307, 410},
                                     Cadre {"Prescripteur", 318, 342, 543, 410}};
    for (const Cadre& c : cadres) {
        frame(vp.content, c.x0, c.y0, c.x1, c.y1);
        heading(vp.content, c, cadres);
    }
    comb({97.2, 112.4, 127.1, 142.4, 157.2, 172.4, 187.4, 202.4, 217.2}, 204.8);
    label_before(204.8, "Date", 97.2);
    write_voucher(pdf, vp, file);
}

} // namespace velmora::stand_ins
