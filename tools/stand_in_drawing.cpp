#include "stand_in_drawing.h"

#include <stdexcept>

#include <qpdf/QPDFWriter.hh>

#include "ameli/ameli_apparence.h"

namespace velmora::stand_ins {

namespace {

namespace ap = ameli::apparence;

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

QPDFObjectHandle rect(double x, double y, double w, double h)
{
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (const double v : {x, y, x + w, y + h}) {
        array.appendItem(QPDFObjectHandle::newReal(v, 2));
    }
    return array;
}

} // namespace

void label(std::string& content, double x, double y, double size, const std::string& text)
{
    content += "BT /F1 " + number(size) + " Tf 0 g " + number(x) + " " + number(y) + " Td ("
        + ap::_echapper(winansi(text)) + ") Tj ET\n";
}

void frame(std::string& content, double x0, double y0, double x1, double y1, const char* grey)
{
    content += "0.5 w " + std::string(grey) + " G " + number(x0) + " " + number(y0) + " " + number(x1 - x0) + " "
        + number(y1 - y0) + " re S\n";
}

void outline(std::string& content, double x, double y, double w, double h)
{
    frame(content, x, y, x + w, y + h, "0.6");
}

QPDFObjectHandle name(const std::string& n)
{
    return QPDFObjectHandle::newName(n);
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

std::string stamp(const std::string& title)
{
    std::string content = "BT /F1 28 Tf 0.85 0 0 rg 150 800 Td (STAND-IN) Tj ET\n";
    label(content, 40, 780, 9, title + " - formulaire de substitution, sans valeur officielle");
    return content;
}

} // namespace velmora::stand_ins
