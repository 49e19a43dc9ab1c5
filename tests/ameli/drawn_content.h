#pragma once

// What a content stream draws, read back as boxes: each text shown with its font size and baseline origin, each
// rectangle and line stroked. Enough for the stand-ins' pages and the engine's field appearances, which place
// every text with Td or Tm inside its own BT ... ET.

#include <string>
#include <vector>

class QPDFObjectHandle;

namespace velmora::ameli::fixtures {

struct Box {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// Whether two boxes share some area (boxes that only touch do not).
bool overlap(const Box& a, const Box& b);
// Whether `inner` lies wholly within `outer`.
bool inside(const Box& inner, const Box& outer);

struct DrawnText {
    double x = 0;
    double y = 0;
    double size = 0;
    std::string text; // UTF-8, from the WinAnsi bytes shown
    // The extent of the text's glyphs in Helvetica: its advance width, from its descenders to its capitals.
    Box box() const;
};

struct Drawing {
    std::vector<DrawnText> texts;
    std::vector<Box> strokes; // rectangles, and lines as thin boxes
};

// The drawing of a page's contents or of one form XObject stream.
Drawing read_drawing(QPDFObjectHandle page_or_stream);

// The rectangle of an annotation.
Box rect_of(QPDFObjectHandle annot);

} // namespace velmora::ameli::fixtures
