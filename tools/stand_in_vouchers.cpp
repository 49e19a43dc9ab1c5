/*
 * Draws two one-page voucher PDFs from fixed coordinates, one with live form fields and one with
 * flat drawing only. Each public function opens an empty document, starts a page, appends drawing
 * operators to that page's content string, and finally hands both to one closing step that builds
 * the stream, adds the page and writes the file. Text widths are measured before placing, so
 * labels and headings end clear of the marks beside them. The form version also keeps two lists in
 * step: the page's annotations and the form's fields.
 */
#include "stand_in_vouchers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "ameli/ameli_apparence.h"
#include "stand_in_drawing.h"

namespace velmora::stand_ins {

namespace {

namespace ap = ameli::apparence;

// A page of the vouchers' stand-ins: A4, Helvetica under /F1 in its font dictionary, stamped "STAND-IN".
struct VoucherPage {
    QPDFObjectHandle page;
    // Grows as text while the page is drawn; it reaches the PDF only in write_voucher.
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
    // The content begins with the stamp, so whatever is appended later is painted over it.
    return {page, stamp(title)};
}

// Call it last: the stream is made from the content as it stands here, and operators appended
// afterwards would not reach the file. Until this call the page exists as an object but does not
// belong to the document's page list.
void write_voucher(QPDF& pdf, VoucherPage& vp, const std::filesystem::path& file)
{
    vp.page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, vp.content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(vp.page), false);
    write_pdf(pdf, file);
}

struct Cadre {
    const char* heading;
    // Lower left corner, then upper right, in points from the foot of the page; crosses() relies
    // on x0 < x1 and y0 < y1.
    double x0, y0, x1, y1;
};

bool crosses(double ax0, double ay0, double ax1, double ay1, const Cadre& c)
{
    // Strict comparisons: rectangles that merely share an edge do not cross.
    return ax0 < c.x1 && c.x0 < ax1 && ay0 < c.y1 && c.y0 < ay1;
}

// A frame's heading above it, or beside it on its left where above would run into another frame.
void heading(std::string& content, const Cadre& c, const std::vector<Cadre>& all)
{
    constexpr double size = 7;
    const double width = ap::_largeur(c.heading, size);
    // The baseline is raised by the descent, so the text's lowest point sits 3 points above the
    // frame.
    const double above = c.y1 + 3 + DESCENT * size;
    const bool blocked = std::any_of(all.begin(), all.end(), [&](const Cadre& other) {
        return &other != &c && crosses(c.x0, above - DESCENT * size, c.x0 + width, above + ASCENT * size, other);
    });
    if (!blocked) {
        label(content, c.x0, above, size, c.heading);
        return;
    }
    // Right-aligned to end LABEL_GAP before the frame, and centred on its height by the ascent.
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
    // Rounded up to the next multiple of 10, so a sum of 163.2 would give 170; at least two gaps
    // remain after the longest label.
    const double field_x = std::ceil((LEFT + widest + 2 * LABEL_GAP) / 10) * 10;
    label(vp.content, 40, 740, 11, "Volet 1 - délivrance du vaccin");
    label(vp.content, 40, 340, 11, "Volet 2 - injection");
    // Puts the widget on the page only. The caller must still pass it to parent_field or
    // own_field, or the form would not list it.
    const auto field_widget = [&](double y, const std::string& text_label) {
        label(vp.content, LEFT, y + (field_height - ASCENT * label_size) / 2, label_size, text_label);
        QPDFObjectHandle w = widget(pdf, vp.page, field_x, y, 300, field_height);
        annots.appendItem(w);
        return w;
    };
    // Type and name sit on the parent alone and the kids inherit them, so both volets show one
    // shared value. The parent is an indirect object because each kid points back to it.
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
    // Here the widget is itself the field, so each volet's copy holds its own value.
    const auto own_field = [&](QPDFObjectHandle w, const std::string& name_text) {
        w.replaceKey("/FT", name("/Tx"));
        w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name_text));
        fields.appendItem(w);
    };
    std::vector<QPDFObjectHandle> immat;
    std::vector<QPDFObjectHandle> date;
    // Rows step down 20 points from each start: 700, 680, 660, 640, then 300, 280, 260, 240. The
    // eight widgets make six fields: four of their own and two parents.
    for (const double y : {700.0, 300.0}) {
        const bool first = y > 500;
        immat.push_back(field_widget(y, labels[0]));
        // The second name spells each é as e followed by the combining accent U+0301. The literal
        // is split because the f of "ficiaire" is a hex digit and would be read into the \x81
        // escape.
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
    // Added to the annotations but not to the fields, so code walking this page's annotations
    // meets an entry without a field name.
    annots.appendItem(pdf.makeIndirectObject(link));
    const std::vector<Cadre> cadres {
        Cadre {"Spécialité délivrée", 24, 367, 222, 408}, Cadre {"Date de délivrance", 232, 367, 334, 408},
        Cadre {"Date d'exécution", 84, 140, 256, 166}, Cadre {"Numéro du lot", 150, 124, 256, 138}};
    // "Numéro du lot" ends at y 138, so its heading would start at 141, inside "Date d'exécution"
    // (140 to 166); it goes to the left instead. The other three fit above.
    for (const Cadre& c : cadres) {
        frame(vp.content, c.x0, c.y0, c.x1, c.y1);
        heading(vp.content, c, cadres);
    }
    vp.page.replaceKey("/Annots", annots);
    QPDFObjectHandle acroform = QPDFObjectHandle::newDictionary();
    acroform.replaceKey("/Fields", fields);
    // Asks the viewer to build the fields' appearances from their values.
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
    // Throws when the label plus its gap would pass first_mark. Since the file is written at the
    // very end, a label that is too long leaves no new file.
    const auto label_before = [&](double y, const std::string& text_label, double first_mark) {
        if (LEFT + ap::_largeur(text_label, label_size) + LABEL_GAP > first_mark) {
            throw std::invalid_argument("voucher label running into its comb: " + text_label);
        }
        label(vp.content, LEFT, y, label_size, text_label);
    };
    // N edges draw N - 1 cells, 14 giving 13, each from 2 points below y to 10 above, so y can
    // serve as the label's baseline too. Writing i + 1 < size keeps an empty list from wrapping
    // round.
    const auto comb = [&](const std::vector<double>& edges, double y) {
        for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
            frame(vp.content, edges[i], y - 2, edges[i + 1], y + 10);
        }
    };
    comb({199.2, 214.8, 230.0, 244.8, 260.0, 274.8, 290.0, 304.8, 320.0, 335.0, 349.8, 365.0, 380.0, 394.8}, 586.6);
    label_before(586.6, "N° d'immatriculation", 199.2);
    comb({399.7, 414.8, 429.6}, 586.6);
    label_before(571.8, "Nom et prénom du bénéficiaire", 236);
    // The line's left end, 236, repeats the first_mark given just above; change both together. The
    // closing newline keeps the next operator separate.
    vp.content += "0.5 w 0 G 236 569.2 m 548 569.2 l S\n";
    comb({272.9, 288.1, 302.8, 318.1, 332.9, 348.1, 363.1, 378.1, 392.9}, 555.2);
    label_before(555.2, "Date de naissance", 272.9);
    label_before(541.9, "Organisme d'affiliation", 153.5);
    vp.content += "0.5 w 0 G 153.5 539.3 m 548 539.3 l S\n";
    const std::vector<Cadre> cadres {Cadre {"Vaccin prescrit", 82, 342, 307, 410},
                                     Cadre {"Prescripteur", 318, 342, 543, 410}};
    // Both frames top out at 410 and headings start at 413, so neither blocks the other.
    for (const Cadre& c : cadres) {
        frame(vp.content, c.x0, c.y0, c.x1, c.y1);
        heading(vp.content, c, cadres);
    }
    comb({97.2, 112.4, 127.1, 142.4, 157.2, 172.4, 187.4, 202.4, 217.2}, 204.8);
    label_before(204.8, "Date", 97.2);
    write_voucher(pdf, vp, file);
}

} // namespace velmora::stand_ins
