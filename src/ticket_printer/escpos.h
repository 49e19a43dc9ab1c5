#pragma once

// ESC/POS rendering of a receipt ticket (Epson dialect): initialisation, code page 850, the ticket's texts
// with emphasis, double height and justification, QR codes drawn by the printer (GS ( k), a six-line feed and a
// full cut. The bytes are sent unchanged as one RAW spooler job. Pure: no file, no system service, no printer;
// the only outside input is the current local time when the caller passes none.

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QDateTime>

#include "ticket_printer/model.h"

namespace velmora::ticket_printer::escpos {

namespace detail {
// A byte string from a literal, embedded NUL bytes included.
template <std::size_t N>
constexpr std::string_view bytes(const char (&literal)[N]) {
    return std::string_view(literal, N - 1);
}
} // namespace detail

inline constexpr std::string_view ESC = detail::bytes("\x1b");
inline constexpr std::string_view GS = detail::bytes("\x1d");
inline constexpr std::string_view INIT = detail::bytes("\x1b\x40");          // ESC @
inline constexpr std::string_view CP850 = detail::bytes("\x1b\x74\x02");     // ESC t 2: PC850 Multilingual
inline constexpr std::string_view ALIGN_L = detail::bytes("\x1b\x61\x00");   // ESC a 0
inline constexpr std::string_view ALIGN_C = detail::bytes("\x1b\x61\x01");   // ESC a 1
inline constexpr std::string_view BOLD_ON = detail::bytes("\x1b\x45\x01");   // ESC E 1
inline constexpr std::string_view BOLD_OFF = detail::bytes("\x1b\x45\x00");  // ESC E 0
inline constexpr std::string_view DBL_H = detail::bytes("\x1d\x21\x01");     // GS ! 1: double height
inline constexpr std::string_view NORMAL = detail::bytes("\x1d\x21\x00");    // GS ! 0
inline constexpr std::string_view FEED = detail::bytes("\x1b\x64\x06");      // ESC d 6: feed six lines
inline constexpr std::string_view CUT = detail::bytes("\x1d\x56\x00");       // GS V 0: full cut

// Text columns of 80 mm paper in the printer's font A.
inline constexpr int DEFAULT_COLS = 42;
// Module size (dots) that `render` asks of the QR encoder.
inline constexpr int RENDER_QR_MODULE_SIZE = 6;

// Rendering failed (a value printed for itself is not a text, a product entry is not a record); no byte of the
// ticket is returned. Errors of a QR encoder propagate as they are.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes that print one QR code of `url` with modules of `module_size` dots.
using QrEncoder = std::function<std::string(std::string_view url, int module_size)>;

// Text columns for a physical paper width in millimetres: max(24, floor(width x 0.525)) for a width above 0 and
// below 120, DEFAULT_COLS otherwise (nothing, zero, negative, 120 or more, NaN).
int cols_for_width(std::optional<double> width_mm);

// The five GS ( k commands that select QR model 2, set the module size (clamped to 1..16), set error
// correction M, store the URL's UTF-8 bytes and print the symbol; the printer picks the version. Throws
// RenderError for a URL longer than any QR symbol holds (core::QR_SYMBOL_MAX_BYTES): the store command's
// two-byte length never wraps, so no byte of the URL is ever read by the printer as text or a command.
std::string qr_block(std::string_view url, int module_size = 4);

// The whole byte stream of one ticket, from INIT to CUT, at `cols` text columns. `now` is the time printed
// (the current local time when absent); `qr_encoder` prints each QR code (`qr_block` when empty).
// Throws RenderError (or the QR encoder's error): nothing partial is ever returned.
std::string render(const Ticket& ticket, int cols = DEFAULT_COLS, std::optional<QDateTime> now = {},
                   QrEncoder qr_encoder = {});

} // namespace velmora::ticket_printer::escpos
