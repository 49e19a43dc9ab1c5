#pragma once

// The public face of the ticket printing library: the neutral ticket and its QR blocks, the printer
// configuration, the print service, the printer list and the receipt printer detection.

#include <string>
#include <vector>

#include "ticket_printer/detect.h"
#include "ticket_printer/model.h"
#include "ticket_printer/service.h"
#include "ticket_printer/winspool.h"

namespace velmora::ticket_printer {

// Ticket, QrBlock, PrinterConfig, LIBRARY_VERSION (model.h) and PrintService (service.h) live in this namespace.
using detect::detect_receipt_printer;
using detect::DetectOptions;

// The installed printers, local and connections, in spooler order; empty on failure. Never throws.
inline std::vector<std::string> list_printers(SpoolerAccess& io)
{
    return io.list_printers();
}

// The same through this machine's spooler access.
inline std::vector<std::string> list_printers()
{
    return default_spooler_access()->list_printers();
}

} // namespace velmora::ticket_printer
