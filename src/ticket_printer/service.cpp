/*
 * Prints tickets by reading the settings, rendering for the chosen back-end and sending the
 * result. print_ticket stores a copy of the ticket and then runs render_and_send through the
 * failure policy, up to twice; reprint_last feeds the stored copy back into print_ticket, and
 * print_test calls render_and_send directly. Where both mutexes are needed, lock_ is taken before
 * last_mutex_, and that order must be kept to avoid a deadlock.
 */
#include "ticket_printer/service.h"

#include <exception>

#include "core/log.h"
#include "core/text_cap.h"
#include "platform/printer_dc.h"
#include "platform/spooler.h"
#include "ticket_printer/escpos.h"
#include "ticket_printer/gdi_render.h"
#include "ticket_printer/legacy_escpos.h"
#include "ticket_printer/printer_log.h"

namespace velmora::ticket_printer {

namespace {

} // namespace

// ---- the image back-end -----------------------------------------------------------------------------------

GdiImageBackend::GdiImageBackend(gdi::GdiDevices devices)
    : devices_(std::move(devices))
{
}

QImage GdiImageBackend::render(const Ticket& ticket, double scale)
{
    return gdi::render(ticket, gdi::DEFAULT_WIDTH_PX, scale);
}

void GdiImageBackend::print_image(const std::string& printer, const QImage& image, double left_offset_mm)
{
    gdi::print_image(devices_, printer, image, left_offset_mm);
}

std::shared_ptr<ImageBackend> default_image_backend()
{
    return std::make_shared<GdiImageBackend>(
        gdi::GdiDevices {platform::make_spooler(), platform::make_printer_devices()});
}

// ---- the service ------------------------------------------------------------------------------------------

PrintService::PrintService(ConfigProvider get_config, PrintServiceOptions options)
    : get_config_(std::move(get_config))
    , io_(options.io ? std::move(options.io) : default_spooler_access())
    , gdi_(options.gdi_module ? std::move(options.gdi_module) : default_image_backend())
    , app_info_(options.app_info.is_object() ? std::move(options.app_info) : nlohmann::ordered_json::object())
    , policy_(policy::FailurePolicyOptions{
          .reporter = std::move(options.reporter), .reconfigure_cb = std::move(options.reconfigure_cb), .io = io_})
{
}

bool PrintService::print_ticket(const Ticket& ticket)
{
    try {
        const PrinterConfig config = get_config_();
        // Both early returns come before the ticket is remembered, so a skipped ticket does not
        // replace the one reprint_last would print.
        if (!config.enabled) {
            printer_log()->info("[PRINT] Skipped — ticket printing disabled in config");
            return false;
        }
        if (config.name.empty()) {
            printer_log()->warn("[PRINT] Skipped — no printer configured");
            return false;
        }
        auto remembered = std::make_shared<const Ticket>(ticket);
        // lock_ is not recursive and stays held while the policy runs the reconfigure callback and
        // the reporter, so neither may call print_ticket or reprint_last on this thread.
        const std::lock_guard lock(lock_);
        // Remembered before the first attempt, so a ticket whose print fails can still be
        // reprinted.
        remember(remembered);
        return print_with_policy(*remembered, config);
    } catch (...) {
        // Only a failing configuration provider or policy collaborator gets here: the sale goes on.
        printer_log()->error("[PRINT] print_ticket failed: {}",
                             core::capped_for_log(policy::failure_text(std::current_exception())));
        return false;
    }
}

bool PrintService::reprint_last()
{
    std::shared_ptr<const Ticket> ticket;
    {
        // Taking lock_ waits for a running print, whose ticket is then the one picked up. The
        // inner scope must end before print_ticket, which locks the same mutex again; the local
        // pointer keeps the ticket alive even if another print replaces it in between.
        const std::lock_guard lock(lock_);
        ticket = last_ticket();
    }
    if (!ticket) {
        printer_log()->info("[PRINT] No last ticket to reprint");
        return false;
    }
    return print_ticket(*ticket);
}

std::pair<bool, std::optional<std::string>> PrintService::print_test(
    const std::string& printer_name, const TestPrintOptions& options)
{
    try {
        const PrinterConfig config{.name = printer_name,
            .backend = options.backend,
            .scale = options.scale,
            .left_offset_mm = options.left_offset_mm,
            .enabled = true};
        // The test ticket depends on the back-end: the flag is true for the legacy ESC/POS one
        // alone.
        const Ticket ticket = make_test_ticket(options.branding, options.backend == BACKEND_ESCPOS_LEGACY);
        render_and_send(ticket, config);
        return {true, std::nullopt};
    } catch (...) {
        const std::string error = policy::failure_text(std::current_exception());
        printer_log()->error("[PRINT] test ticket failed on {}: {}", core::capped_for_log(printer_name),
                             core::capped_for_log(error));
        return {false, error};
    }
}

bool PrintService::has_last_ticket() const
{
    // Uses last_mutex_ alone, which is held just long enough to copy or replace a pointer.
    return last_ticket() != nullptr;
}

bool PrintService::print_with_policy(const Ticket& ticket, const PrinterConfig& config)
{
    // Turns any exception into a pointer that outlives the handler, with null meaning success, so
    // the policy can examine the failure after the attempt has ended.
    const auto attempt = [&](const PrinterConfig& with) -> std::exception_ptr {
        try {
            render_and_send(ticket, with);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    };

    const std::exception_ptr first_error = attempt(config);
    if (!first_error) {
        // Gives the next failure a fresh reconfiguration and a fresh purge.
        policy_.on_success();
        return true;
    }
    if (policy_.on_failure(first_error, config.name, config.backend, app_info_) != policy::ACTION_RETRY) {
        return false;
    }

    // The user may have chosen another printer or back-end, or the queue was purged: read the settings again.
    const PrinterConfig retry_config = get_config_();
    // The settings may have been switched off or emptied during the recovery; the conditions
    // print_ticket checked for the first attempt are therefore checked again.
    if (!retry_config.enabled || retry_config.name.empty()) {
        return false;
    }
    const std::exception_ptr second_error = attempt(retry_config);
    if (!second_error) {
        policy_.on_success();
        return true;
    }
    // At most two attempts per ticket, whatever the policy answers now.
    policy_.on_failure(second_error, retry_config.name, retry_config.backend, app_info_);
    return false;
}

// Each branch finishes rendering before it sends, so a ticket that cannot be rendered puts nothing
// on the printer. Failures leave as exceptions for the callers to catch.
void PrintService::render_and_send(const Ticket& ticket, const PrinterConfig& config)
{
    if (config.backend == BACKEND_GDI) {
        const QImage image = gdi_->render(ticket, config.scale);
        gdi_->print_image(config.name, image, config.left_offset_mm);
        return;
    }
    if (config.backend == BACKEND_ESCPOS_LEGACY) {
        io_->send_raw(config.name, legacy_escpos::render(ticket));
        return;
    }
    // The width is asked for at each print, so a change of printer is followed. An unknown width
    // is passed on as an empty optional, which leaves the choice of column count to
    // cols_for_width.
    const std::optional<int> width_mm = io_->get_paper_width_mm(config.name);
    const int cols = escpos::cols_for_width(width_mm ? std::optional<double>(*width_mm) : std::nullopt);
    io_->send_raw(config.name, escpos::render(ticket, cols));
}

void PrintService::remember(std::shared_ptr<const Ticket> ticket)
{
    const std::lock_guard lock(last_mutex_);
    last_ticket_ = std::move(ticket);
}

// Returns a shared pointer by value: the caller's ticket stays valid after the mutex is released,
// even when remember stores a newer one.
std::shared_ptr<const Ticket> PrintService::last_ticket() const
{
    const std::lock_guard lock(last_mutex_);
    return last_ticket_;
}

} // namespace velmora::ticket_printer
