#pragma once

// Printing a ticket image through the printer's own driver (GDI): one document of one page, the image scaled
// to the printable width, the page length set to the content height so that the driver feeds and cuts at the
// end of the ticket, and an ESC/POS full cut sent through the pass-through escape for drivers that accept it.
// Log lines go to the logger "velmora" with the tag "[GDI]".

#include <memory>
#include <string>
#include <string_view>

#include <QImage>
#include <QSize>

#include "platform/printer_dc.h"
#include "platform/spooler.h"

namespace velmora::ticket_printer::gdi {

// Resolution assumed in either direction when the driver reports 0.
inline constexpr int DEFAULT_DPI = 203;
// Name of the print job.
inline constexpr std::string_view GDI_DOC_NAME = "Brevlin";
// GS V 0 (full cut) in the PASSTHROUGH input layout: a 16-bit little-endian count, then the bytes.
inline constexpr std::string_view PASSTHROUGH_CUT{"\x03\x00\x1d\x56\x00", 5};

// The platform objects the driver printing goes through.
struct GdiDevices {
    std::shared_ptr<platform::Spooler> spooler;
    std::shared_ptr<platform::PrinterDevices> devices;
};

// Prints `img` on `printer_name`, `left_offset_mm` millimetres to the right (negative: to the left). Returns
// once the job is ended; throws the error of the failing call otherwise (platform::WinError for a Windows call),
// after deleting the device context. The page length and the cut never make it fail.
void print_image(const GdiDevices& devices, const std::string& printer_name, const QImage& img,
                 double left_offset_mm = 0.0);

// The sizes and positions of the job, pure functions of the driver's answers.

// The image size once fitted to the printable width (0: the driver gave none, no scaling).
QSize fitted_size(QSize image, int printable_width);
// The content height in tenths of a millimetre, at least 10 (1 mm).
int page_length_tenths_mm(int height_px, int dpi_y);
// The left offset in device pixels, truncated toward zero.
int left_offset_px(double left_offset_mm, int dpi_x);

namespace detail {

// A device context of the printer whose page length is the content height, or nothing when it cannot be made
// (no DEVMODE, or a failure, logged at debug level). Never throws.
std::unique_ptr<platform::DeviceContext> printer_dc_with_height(const GdiDevices& devices,
                                                                const std::string& printer_name, int height_px,
                                                                int dpi_y);

// Sends the full cut through the PASSTHROUGH escape; the answer is ignored and a failure only logged.
// Never throws.
void try_passthrough_cut(platform::DeviceContext& dc);

} // namespace detail

} // namespace velmora::ticket_printer::gdi
