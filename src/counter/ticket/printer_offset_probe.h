#pragma once

// The horizontal offset that centres a ticket on a receipt printer whose printable area is not centred on the
// paper, worked out from what the printer driver reports. Asking the driver may block for seconds on a slow or
// dead network printer, so the query runs on a worker and the caller waits for it only a few seconds.
// Also the label-printer test used to sort the workstation's printers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer_dc.h"

namespace velmora::counter {

// GetDeviceCaps index of the paper width in device pixels.
using platform::WIN_PHYSICALWIDTH;

inline constexpr double PRINTER_OFFSET_TIMEOUT_SECONDS = 4.0;

// What the driver reports, in device pixels (dpi_x in pixels per inch).
struct PrinterCaps {
    int phys_w = 0;      // PHYSICALWIDTH
    int phys_off = 0;    // PHYSICALOFFSETX
    int print_w = 0;     // HORZRES
    int dpi_x = 0;       // LOGPIXELSX
};

// How far, in pixels, the centre of the printable area lies right of the centre of the paper:
// (phys_off + print_w div 2) - (phys_w div 2), div rounding down.
int printable_shift_px(const PrinterCaps& caps);

// The offset in millimetres that centres the print (positive: shift right), rounded to 0.1 mm halves to even;
// nothing when dpi_x or phys_w is not positive.
std::optional<double> offset_mm_from_caps(const PrinterCaps& caps);

// Asks the driver for the offset of `printer_name` on a worker thread and waits at most `timeout_seconds`.
// Nothing, with a warning line, when the device context fails, the capabilities are invalid or the driver did
// not answer in time; a late answer is discarded. Never throws. `devices` is shared with the worker, which
// may outlive the call.
std::optional<double> detect_printer_offset(std::shared_ptr<platform::PrinterDevices> devices,
    const std::string& printer_name, double timeout_seconds = PRINTER_OFFSET_TIMEOUT_SECONDS);

// Whether a printer name is that of a label printer.
using LabelPrinterTest = std::function<bool(std::string_view printer_name)>;

// The label-printer test of the prescription-scan package when it is available, else one that answers false
// for every name.
LabelPrinterTest label_printer_test_or_fallback(LabelPrinterTest package_test);

// Stable sort of printer names putting label printers first.
void sort_label_printers_first(std::vector<std::string>& names, const LabelPrinterTest& is_label_printer);

} // namespace velmora::counter
