#include "drawn_content.h"

#include <algorithm>
#include <stdexcept>

#include <QString>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "ameli/ameli_apparence.h"

namespace velmora::ameli::fixtures {

namespace {

constexpr double ASCENT = 0.72;
constexpr double DESCENT = 0.21;
constexpr double LINE_HALF_WIDTH = 0.25;

std::string from_winansi(const std::string& bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(b == 0x92 ? QChar(0x2019) : QChar(b));
    }
    return out.toStdString();
}

class Reader : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit Reader(Drawing& out) : out_(out) { }

    void handleObject(QPDFObjectHandle obj) override
    {
        if (!obj.isOperator()) {
            operands_.push_back(obj);
            return;
        }
        const std::string op = obj.getOperatorValue();
        if (op == "BT") {
            x_ = 0;
            y_ = 0;
        } else if (op == "Tf" && operands_.size() == 2) {
            size_ = operands_[1].getNumericValue();
        } else if (op == "Td" && operands_.size() == 2) {
            x_ += operands_[0].getNumericValue();
            y_ += operands_[1].getNumericValue();
        } else if (op == "Tm" && operands_.size() == 6) {
            x_ = operands_[4].getNumericValue();
            y_ = operands_[5].getNumericValue();
        } else if (op == "Tj" && operands_.size() == 1) {
            out_.texts.push_back({x_, y_, size_, from_winansi(operands_[0].getStringValue())});
        } else if (op == "re" && operands_.size() == 4) {
            const double x = operands_[0].getNumericValue();
            const double y = operands_[1].getNumericValue();
            out_.strokes.push_back({x, y, x + operands_[2].getNumericValue(), y + operands_[3].getNumericValue()});
        } else if (op == "m" && operands_.size() == 2) {
            mx_ = operands_[0].getNumericValue();
            my_ = operands_[1].getNumericValue();
        } else if (op == "l" && operands_.size() == 2) {
            const double lx = operands_[0].getNumericValue();
            const double ly = operands_[1].getNumericValue();
            out_.strokes.push_back({std::min(mx_, lx) - LINE_HALF_WIDTH, std::min(my_, ly) - LINE_HALF_WIDTH,
                                    std::max(mx_, lx) + LINE_HALF_WIDTH, std::max(my_, ly) + LINE_HALF_WIDTH});
        } else if (op == "TJ" || op == "'" || op == "\"" || op == "cm") {
            throw std::runtime_error("content the reader does not follow: " + op);
        }
        operands_.clear();
    }
    void handleEOF() override { }

private:
    Drawing& out_;
    std::vector<QPDFObjectHandle> operands_;
    double x_ = 0;
    double y_ = 0;
    double size_ = 0;
    double mx_ = 0;
    double my_ = 0;
};

} // namespace

bool overlap(const Box& a, const Box& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const Box& inner, const Box& outer)
{
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

Box DrawnText::box() const
{
    return {x, y - DESCENT * size, x + apparence::_largeur(text, size), y + ASCENT * size};
}

Drawing read_drawing(QPDFObjectHandle page_or_stream)
{
    Drawing out;
    Reader reader(out);
    if (page_or_stream.isStream()) {
        QPDFObjectHandle::parseContentStream(page_or_stream, &reader);
    } else {
        QPDFPageObjectHelper(page_or_stream).parseContents(&reader);
    }
    return out;
}

Box rect_of(QPDFObjectHandle annot)
{
    QPDFObjectHandle r = annot.getKey("/Rect");
    const double a = r.getArrayItem(0).getNumericValue();
    const double b = r.getArrayItem(1).getNumericValue();
    const double c = r.getArrayItem(2).getNumericValue();
    const double d = r.getArrayItem(3).getNumericValue();
    return {std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)};
}

} // namespace velmora::ameli::fixtures
