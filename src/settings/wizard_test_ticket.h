#pragma once

// The test ticket of the first-run wizard's printer page: the printing library's own test ticket printed on one
// named printer through the back-end being tried, or, when the library or a component it loads on demand is not
// available, a minimal fixed ESC/POS ticket written straight to the spooler as a RAW job. Both operations run on
// the page's short-lived worker thread, touch no widget, no settings and no shared state, log nothing of their
// own and never throw: every outcome is a result.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/spooler.h"
#include "ticket_printer/model.h"
#include "ticket_printer/service.h"
#include "ticket_printer/winspool.h"

namespace velmora::settings {

// Spooler document name of the RAW test jobs.
inline constexpr std::string_view TEST_TICKET_DOC_NAME = "Test Velmora";
// Answer prefix when the raster-QR back-end cannot be loaded.
inline constexpr std::string_view LEGACY_QR_UNAVAILABLE_PREFIX = "Mode QR anciennes Epson indisponible : ";

// A component of the printing path (the printing library, the spooler binding, the QR encoder, the imaging
// library) cannot be loaded. Told apart from printing errors: it leads to the minimal fallback ticket.
class ComponentUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// (true, nothing) on success, (false, what failed) otherwise.
struct TestPrintResult {
    bool ok = false;
    std::optional<std::string> error{};

    bool operator==(const TestPrintResult&) const = default;
};

// Where the test ticket goes. Each loader answers its component or throws ComponentUnavailable; an empty loader
// or a null object takes this machine's default.
struct TestTicketDevices {
    // The spooler access of the text back-ends (paper width, RAW job). Default: default_spooler_access().
    std::function<std::shared_ptr<ticket_printer::SpoolerAccess>()> load_spooler_access{};
    // The image renderer and driver printing. Default: default_image_backend().
    std::function<std::shared_ptr<ticket_printer::ImageBackend>()> load_image_backend{};
    // The raster-QR ESC/POS renderer. Default: legacy_escpos::render at the current time.
    std::function<std::string(const ticket_printer::Ticket&)> render_legacy{};
    // The spooler the fallback writes to directly. Default: the folder spooler of the simulated desk.
    std::shared_ptr<platform::Spooler> fallback_spooler{};
};

// The bytes of the minimal test ticket: initialise, centred emphasised "Velmora", "Ticket de test", the text
// size with two decimals, a separator line, three feeds, feed-and-cut.
std::string minimal_test_ticket(double scale);

// Prints the library's test ticket on `printer_name` through `backend` ("escpos", "gdi", "escpos_legacy"; any
// other text is handled like "escpos"). `scale` only affects the image back-end.
TestPrintResult print_test_ticket_cfg(const std::string& printer_name, double scale,
    std::string_view backend = ticket_printer::BACKEND_ESCPOS, const TestTicketDevices& devices = {});

// Writes the minimal test ticket to `printer_name` as one RAW job (OpenPrinter ... EndDocPrinter, the printer
// closed in every case once open).
TestPrintResult print_test_ticket_legacy(
    const std::string& printer_name, double scale, const TestTicketDevices& devices = {});

} // namespace velmora::settings
