#include "sim/printed_ticket.h"

#include "ticket_printer/gdi_layout.h"
#include "ticket_printer/gdi_qr_image.h"
#include "ticket_printer/gdi_render.h"
#include "ticket_printer/text.h"

namespace velmora::sim {

namespace printed_ticket_detail {

constexpr unsigned char ESC = 0x1b;
constexpr unsigned char GS = 0x1d;
constexpr unsigned char LF = 0x0a;
constexpr unsigned char CR = 0x0d;
// GS ( k with cn 49 (QR) and fn 80: store the data that follows.
constexpr unsigned char QR_CN = 49;
constexpr unsigned char QR_STORE = 80;

struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    PrintedTicket ticket{};
    PrintedLine current{};
    std::u32string pending{};

    unsigned char byte(std::size_t offset) const
    {
        return at + offset < bytes.size() ? static_cast<unsigned char>(bytes[at + offset]) : 0;
    }

    void end_line()
    {
        current.text = ticket_printer::to_utf8(pending);
        ticket.lines.push_back(current);
        pending.clear();
    }

    void text_byte(unsigned char value)
    {
        pending.push_back(value < 0x80 ? char32_t{value}
                                       : char32_t{ticket_printer::CP850_HIGH_HALF[static_cast<std::size_t>(value - 0x80)]});
    }

    void escape()
    {
        const unsigned char command = byte(1);
        switch (command) {
        case '@':
            current = PrintedLine{};
            at += 2;
            return;
        case 'a':
            current.centered = byte(2) == 1 || byte(2) == '1';
            break;
        case 'E':
            current.bold = (byte(2) & 1) != 0;
            break;
        case 'd':
            for (unsigned char i = 0; i < byte(2); ++i) {
                end_line();
            }
            break;
        default:
            break;
        }
        at += 3;
    }

    void group()
    {
        const unsigned char command = byte(1);
        if (command == '(' && byte(2) == 'k') {
            const std::size_t length = byte(3) + std::size_t{256} * byte(4);
            if (byte(5) == QR_CN && byte(6) == QR_STORE && length >= 3) {
                ticket.qr_codes.emplace_back(bytes.substr(std::min(bytes.size(), at + 8), length - 3));
            }
            at += 5 + length;
            return;
        }
        if (command == 'v' && byte(2) == '0') {
            const std::size_t width = byte(4) + std::size_t{256} * byte(5);
            const std::size_t height = byte(6) + std::size_t{256} * byte(7);
            ticket.qr_codes.emplace_back("(raster image)");
            at += 8 + width * height;
            return;
        }
        if (command == 'V' && (byte(2) == 'A' || byte(2) == 'B')) {
            at += 4;
            return;
        }
        if (command == '!') {
            current.big = byte(2) != 0;
        }
        at += 3;
    }

    PrintedTicket read()
    {
        while (at < bytes.size()) {
            const auto value = static_cast<unsigned char>(bytes[at]);
            if (value == ESC) {
                escape();
            } else if (value == GS) {
                group();
            } else if (value == LF) {
                end_line();
                ++at;
            } else {
                if (value != CR) {
                    text_byte(value);
                }
                ++at;
            }
        }
        if (!pending.empty()) {
            end_line();
        }
        // The feed before the cut leaves blank lines that are not part of the ticket.
        while (!ticket.lines.empty() && ticket.lines.back().text.empty()) {
            ticket.lines.pop_back();
        }
        return std::move(ticket);
    }
};

bool is_rule(const std::string& text)
{
    return text.size() >= 8 && text.find_first_not_of("-=_") == std::string::npos;
}

} // namespace printed_ticket_detail

std::string PrintedTicket::text() const
{
    std::string all;
    for (const PrintedLine& line : lines) {
        all += line.text;
        all += '\n';
    }
    return all;
}

PrintedTicket read_escpos(std::string_view bytes)
{
    return printed_ticket_detail::Reader{.bytes = bytes}.read();
}

QImage ticket_picture(const PrintedTicket& ticket, int width_px)
{
    namespace gdi = ticket_printer::gdi;
    const gdi::RenderMetrics metrics = gdi::render_metrics(width_px, 1.0);
    const gdi::FontSet fonts = gdi::detail::load_fonts(metrics.base_size, platform::default_font_folders());
    const gdi::TextMeasure measure = gdi::detail::probe_measure(fonts);
    std::vector<gdi::LineEntry> entries;
    for (const PrintedLine& line : ticket.lines) {
        if (printed_ticket_detail::is_rule(line.text)) {
            entries.emplace_back(gdi::Separator{});
            continue;
        }
        const gdi::FontRole role = line.big ? gdi::FontRole::Big : line.bold ? gdi::FontRole::Bold : gdi::FontRole::Regular;
        entries.emplace_back(gdi::TextLine{.text = line.text, .font = role, .center = line.centered});
    }
    for (const std::string& url : ticket.qr_codes) {
        if (auto image = gdi::make_qr_image(url, metrics.qr_target)) {
            entries.emplace_back(gdi::ImageItem{.img = *image});
        }
    }
    return gdi::detail::draw_lines(entries, metrics, fonts, measure);
}

} // namespace velmora::sim
