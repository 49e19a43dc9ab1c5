/*
 * Prints a test ticket through the chosen back-end and turns each outcome, exceptions included,
 * into a TestPrintResult. print_test_ticket_cfg first tries the printing library; the loaders
 * signal a missing component with ComponentUnavailable, which leads to the minimal ticket of
 * print_test_ticket_legacy, except for the raster-QR back-end, where it is an error. Other
 * failures are returned as text without a second attempt. The devices structure can replace each
 * loader, the legacy renderer and the fallback spooler.
 */
#include "settings/wizard_test_ticket.h"

#include <cstdio>

#include "platform/spooler.h"
#include "ticket_printer/escpos.h"
#include "ticket_printer/legacy_escpos.h"

namespace velmora::settings {

namespace {

using ticket_printer::SpoolerAccess;

std::shared_ptr<SpoolerAccess> load_spooler_access(const TestTicketDevices& devices)
{
    auto access = devices.load_spooler_access ? devices.load_spooler_access()
                                               : ticket_printer::default_spooler_access();
    // A null access is treated like a loader that threw, so the callers have a single case to
    // handle and no pointer to test.
    if (!access) {
        throw ComponentUnavailable("liaison spouleur Windows absente");
    }
    return access;
}

std::shared_ptr<ticket_printer::ImageBackend> load_image_backend(const TestTicketDevices& devices)
{
    auto backend = devices.load_image_backend ? devices.load_image_backend() : ticket_printer::default_image_backend();
    if (!backend) {
        throw ComponentUnavailable("module d'impression image absent");
    }
    return backend;
}

std::string render_legacy(const TestTicketDevices& devices, const ticket_printer::Ticket& ticket)
{
    return devices.render_legacy ? devices.render_legacy(ticket) : ticket_printer::legacy_escpos::render(ticket);
}

std::shared_ptr<platform::Spooler> fallback_spooler(const TestTicketDevices& devices)
{
    if (devices.fallback_spooler) {
        return devices.fallback_spooler;
    }
    return platform::make_spooler();
}

// The text size as the ticket prints it, outside ASCII replaced by "?".
std::string scale_text(double scale)
{
    // snprintf cuts the text at 63 characters, so a huge scale cannot overrun the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", scale);
    std::string text(buffer);
    // The decimal separator follows the C locale and may lie outside ASCII; each of its bytes then
    // becomes one "?".
    for (char& c : text) {
        if (static_cast<unsigned char>(c) > 0x7f) {
            c = '?';
        }
    }
    return text;
}

void print_library_ticket(const std::string& printer_name, double scale, std::string_view backend,
    const TestTicketDevices& devices)
{
    const std::string doc_name(TEST_TICKET_DOC_NAME);
    if (backend == ticket_printer::BACKEND_ESCPOS_LEGACY) {
        const auto ticket = ticket_printer::make_test_ticket(nullptr, true);
        // The ticket is rendered before the spooler is loaded, so a rendering failure leaves no
        // job behind.
        const std::string payload = render_legacy(devices, ticket);
        load_spooler_access(devices)->send_raw(printer_name, payload, doc_name);
        return;
    }
    const auto ticket = ticket_printer::make_test_ticket();
    if (backend == ticket_printer::BACKEND_GDI) {
        const auto image_backend = load_image_backend(devices);
        image_backend->print_image(printer_name, image_backend->render(ticket, scale), 0.0);
        return;
    }
    const auto access = load_spooler_access(devices);
    // An unknown width is passed on as an empty value, which leaves the choice of the column count
    // to cols_for_width.
    const std::optional<int> width_mm = access->get_paper_width_mm(printer_name);
    const int cols = ticket_printer::escpos::cols_for_width(
        width_mm ? std::optional<double>(*width_mm) : std::optional<double>());
    access->send_raw(printer_name, ticket_printer::escpos::render(ticket, cols), doc_name);
}

TestPrintResult failure(std::string text)
{
    return {.ok = false, .error = std::move(text)};
}

// Runs one spooler call; its failure carries the call's name.
template <typename Call>
void spooler_step(std::string_view call_name, Call&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        // The error is rethrown as a plain runtime_error, for example "WritePrinter : " and the
        // cause. Exceptions not derived from std::exception pass through without the call's name.
        throw std::runtime_error(std::string(call_name) + " : " + error.what());
    }
}

} // namespace

std::string minimal_test_ticket(double scale)
{
    std::string bytes;
    bytes += "\x1b\x40";
    bytes += "\x1b\x61\x01";
    bytes += "\x1b\x45\x01";
    bytes += "Velmora\n";
    // The length is given because the sequence ends with a zero byte: read as a C string it would
    // lose that byte, and the printer would take the next character as the argument of the
    // emphasis command.
    bytes += std::string_view("\x1b\x45\x00", 3);
    bytes += "Ticket de test\n";
    bytes += "Taille du texte : " + scale_text(scale) + " x\n";
    bytes += std::string(32, '=') + "\n";
    bytes += "\n\n\n";
    bytes += "\x1d\x56\x41\x03";
    return bytes;
}

TestPrintResult print_test_ticket_cfg(
    const std::string& printer_name, double scale, std::string_view backend, const TestTicketDevices& devices)
{
    try {
        print_library_ticket(printer_name, scale, backend, devices);
        // Success means that the calls returned without an exception, not that paper came out.
        return {.ok = true};
    } catch (const ComponentUnavailable& error) {
        // The minimal ticket holds no QR code, so printing it would not show whether this mode
        // works; the missing component is reported instead. This handler must stay before the
        // std::exception one, which would also catch ComponentUnavailable.
        if (backend == ticket_printer::BACKEND_ESCPOS_LEGACY) {
            return failure(std::string(LEGACY_QR_UNAVAILABLE_PREFIX) + error.what());
        }
        // The fallback's result is returned as it is: a printed minimal ticket counts as a
        // success, and the missing component is not mentioned.
        return print_test_ticket_legacy(printer_name, scale, devices);
    } catch (const std::exception& error) {
        return failure(error.what());
    } catch (...) {
        return failure("erreur inconnue");
    }
}

TestPrintResult print_test_ticket_legacy(const std::string& printer_name, double scale, const TestTicketDevices& devices)
{
    try {
        // The bytes are built before the printer is opened, so the open handle covers the job
        // alone.
        const std::string payload = minimal_test_ticket(scale);
        const auto spooler = fallback_spooler(devices);
        // ClosePrinter runs when the handle goes out of scope, whichever step failed.
        std::unique_ptr<platform::PrinterHandle> handle;
        // The steps must run in this order, the page inside the document. The first one that fails
        // skips all the later ones, and its name opens the error text.
        spooler_step("OpenPrinter", [&] { handle = spooler->open_printer(printer_name); });
        // An open that returns no handle without throwing is caught here, before the handle is
        // used.
        if (!handle) {
            return failure("OpenPrinter : aucun descripteur pour " + printer_name);
        }
        spooler_step("StartDocPrinter", [&] { handle->start_doc(std::string(TEST_TICKET_DOC_NAME), "RAW"); });
        spooler_step("StartPagePrinter", [&] { handle->start_page(); });
        spooler_step("WritePrinter", [&] { handle->write(payload); });
        spooler_step("EndPagePrinter", [&] { handle->end_page(); });
        spooler_step("EndDocPrinter", [&] { handle->end_doc(); });
        return {.ok = true};
    } catch (const std::exception& error) {
        return failure(error.what());
    } catch (...) {
        return failure("erreur inconnue");
    }
}

} // namespace velmora::settings
