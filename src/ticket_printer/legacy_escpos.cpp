/*
 * Builds the byte stream of a ticket for printers that cannot draw QR codes: render leaves the
 * text to escpos::render and supplies qr_block, which packs each code into a bitmap at one bit per
 * dot.
 */
#include "ticket_printer/legacy_escpos.h"

#include <algorithm>

#include "core/integer_division.h"
#include "core/qr_matrix.h"

namespace velmora::ticket_printer::legacy_escpos {

namespace {

void append_u16_le(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

} // namespace

std::string qr_block(std::string_view url, int module_size) {
    const core::QrMatrix matrix = core::encode_qr(url, QUIET_ZONE_MODULES);
    const int modules = matrix.size();

    const int requested_scale = std::min(MAX_SOURCE_MODULE_DOTS, core::floor_div(module_size, 2));
    // Dots print doubled, so the bitmap gets 256 of the 512 dots: 41 modules allow 6 and the cap
    // of 3 wins, 100 allow 2, and 129 allow 1, which is refused.
    const int scale = std::min(requested_scale, (PRINTABLE_DOTS / 2) / modules);
    if (scale < MIN_SOURCE_MODULE_DOTS) {
        throw escpos::RenderError(std::string(QR_TOO_LONG_MESSAGE));
    }
    const int size = modules * scale;
    // Rows are padded to whole bytes: 99 dots take 13 bytes, and the width check below counts the
    // padded 104 dots.
    const int row_bytes = (size + 7) / 8;
    if (row_bytes * 8 * 2 > PRINTABLE_DOTS) {
        throw escpos::RenderError(std::string(QR_TOO_WIDE_MESSAGE));
    }

    std::string image(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(size), '\0');
    for (int y = 0; y < size; ++y) {
        const int module_row = y / scale;
        const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(row_bytes);
        for (int x = 0; x < size; ++x) {
            if (matrix.dark(x / scale, module_row)) {
                // The leftmost dot is the highest bit of its byte.
                image[offset + static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
            }
        }
    }

    std::string out = "\x1d\x76\x30\x03";
    append_u16_le(out, row_bytes);
    append_u16_le(out, size);
    out += image;
    return out;
}

std::string render(const Ticket& ticket, std::optional<QDateTime> now) {
    return escpos::render(ticket, TEXT_COLUMNS, std::move(now), &qr_block);
}

} // namespace velmora::ticket_printer::legacy_escpos
