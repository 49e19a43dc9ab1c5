#pragma once

// ESC/POS rendering for older 80 mm Epson printers that print text but not printer-drawn QR codes: the text of
// the ESC/POS renderer byte for byte at 42 columns, each QR code computed here and sent as a raster bit image
// (GS v 0, mode 3: every bitmap dot printed 2 x 2). Reference printer: 512 printable dots at 180 dpi.

#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

#include "ticket_printer/escpos.h"
#include "ticket_printer/model.h"

namespace velmora::ticket_printer::legacy_escpos {

inline constexpr int PRINTABLE_DOTS = 512;        // printable width, printer dots
inline constexpr int TEXT_COLUMNS = 42;           // text columns of every ticket of this back-end
inline constexpr int QUIET_ZONE_MODULES = 4;      // light modules around the symbol, part of the bitmap
inline constexpr int MIN_SOURCE_MODULE_DOTS = 2;  // fewest bitmap dots per module side
inline constexpr int MAX_SOURCE_MODULE_DOTS = 3;  // most bitmap dots per module side

inline constexpr std::string_view QR_TOO_LONG_MESSAGE =
    "Adresse QR trop longue pour le mode Epson compatible (largeur 512 points).";
inline constexpr std::string_view QR_TOO_WIDE_MESSAGE = "Le QR compatible depasse la largeur imprimable.";

// The raster command printing one QR code of `url` (level M, smallest version, 4-module quiet zone), each module
// min(3, module_size / 2) bitmap dots, fewer when the symbol would not fit in half the printable width.
// Throws escpos::RenderError with QR_TOO_LONG_MESSAGE when the modules would fall under 2 dots (or with
// QR_TOO_WIDE_MESSAGE when the bitmap would exceed the paper), core::QrEncodeError when the URL does not fit in
// any symbol.
std::string qr_block(std::string_view url, int module_size = 6);

// escpos::render at TEXT_COLUMNS with this unit's qr_block as QR encoder.
std::string render(const Ticket& ticket, std::optional<QDateTime> now = {});

} // namespace velmora::ticket_printer::legacy_escpos
