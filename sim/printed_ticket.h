#pragma once
// A ticket as the receipt printer would print it, read back from the RAW ESC/POS bytes of a spooled job: its
// lines with their weight, size and justification, and the addresses of its QR codes. The picture of the ticket
// is drawn from those lines by the image back-end of the ticket printing library.
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

namespace velmora::sim {

struct PrintedLine {
    std::string text{};
    bool bold = false;
    bool big = false;
    bool centered = false;

    bool operator==(const PrintedLine&) const = default;
};

struct PrintedTicket {
    std::vector<PrintedLine> lines{};
    std::vector<std::string> qr_codes{};

    // The lines' texts, one a line.
    std::string text() const;
};

// Reads the printer's commands (initialisation, code page, justification, emphasis, character size, feeds, cut,
// QR codes drawn by the printer, raster images) and decodes the text from code page 850 to UTF-8. Unknown
// commands are skipped by their usual length; the reading never fails.
PrintedTicket read_escpos(std::string_view bytes);

// The ticket drawn as the image back-end draws a ticket: grey, `width_px` wide, its fonts, rules and QR codes.
QImage ticket_picture(const PrintedTicket& ticket, int width_px = 576);

} // namespace velmora::sim
