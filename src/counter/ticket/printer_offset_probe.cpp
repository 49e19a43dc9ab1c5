#include "counter/ticket/printer_offset_probe.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "core/integer_division.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "core/values.h"

namespace velmora::counter {
namespace {

constexpr double MM_PER_INCH = 25.4;

// What the worker shares with the caller: it owns it together with the caller, so that a worker still blocked
// in the driver after the caller gave up writes into state nobody reads any more.
struct ProbeState {
    std::mutex mutex;
    std::optional<double> mm;
    core::Event done;
};

std::optional<double> probe(platform::PrinterDevices& devices, const std::string& printer_name)
{
    const auto log = core::logger("velmora");
    try {
        PrinterCaps caps;
        {
            const auto dc = devices.create_printer_dc(printer_name);
            caps.phys_w = dc->device_caps(WIN_PHYSICALWIDTH);
            caps.phys_off = dc->device_caps(platform::WIN_PHYSICALOFFSETX);
            caps.print_w = dc->device_caps(platform::WIN_HORZRES);
            caps.dpi_x = dc->device_caps(platform::WIN_LOGPIXELSX);
        }
        log->debug("[PRINTER] {} — PHYSICALWIDTH={} PHYSICALOFFSETX={} HORZRES={} LOGPIXELSX={}",
                   core::capped_for_log(printer_name), caps.phys_w, caps.phys_off, caps.print_w, caps.dpi_x);
        const auto offset = offset_mm_from_caps(caps);
        if (!offset) {
            log->warn("[PRINTER] Invalid GDI caps — offset detection skipped");
            return std::nullopt;
        }
        log->debug("[PRINTER] shift_px={} → auto-offset={:.1f} mm", printable_shift_px(caps), *offset);
        return offset;
    } catch (const std::exception& error) {
        log->warn("[PRINTER] offset detection failed for {}: {}", core::capped_for_log(printer_name),
                  core::capped_for_log(error.what()));
    } catch (...) {
        log->warn("[PRINTER] offset detection failed for {}: {}", core::capped_for_log(printer_name), "unknown error");
    }
    return std::nullopt;
}

} // namespace

int printable_shift_px(const PrinterCaps& caps)
{
    return (caps.phys_off + core::floor_div(caps.print_w, 2)) - core::floor_div(caps.phys_w, 2);
}

std::optional<double> offset_mm_from_caps(const PrinterCaps& caps)
{
    if (caps.dpi_x <= 0 || caps.phys_w <= 0) {
        return std::nullopt;
    }
    // Negated as an integer first, so that a centred area gives 0.0 and not -0.0.
    const double offset = static_cast<double>(-printable_shift_px(caps)) * MM_PER_INCH / caps.dpi_x;
    return core::round_half_even(offset, 1);
}

std::optional<double> detect_printer_offset(std::shared_ptr<platform::PrinterDevices> devices,
    const std::string& printer_name, double timeout_seconds)
{
    if (!devices) {
        core::logger("velmora")->warn("[PRINTER] offset detection failed for {}: {}",
                                      core::capped_for_log(printer_name), "no printer access");
        return std::nullopt;
    }
    const auto state = std::make_shared<ProbeState>();
    core::run_detached("printer-offset", [state, devices, printer_name] {
        const auto mm = probe(*devices, printer_name);
        {
            const std::lock_guard lock(state->mutex);
            state->mm = mm;
        }
        state->done.set();
    });
    if (!state->done.wait(timeout_seconds)) {
        core::logger("velmora")->warn("[PRINTER] offset detection timed out for {}",
                                      core::capped_for_log(printer_name));
        return std::nullopt;
    }
    const std::lock_guard lock(state->mutex);
    return state->mm;
}

LabelPrinterTest label_printer_test_or_fallback(LabelPrinterTest package_test)
{
    if (package_test) {
        return package_test;
    }
    return [](std::string_view) { return false; };
}

void sort_label_printers_first(std::vector<std::string>& names, const LabelPrinterTest& is_label_printer)
{
    if (!is_label_printer) {
        return;
    }
    std::stable_partition(names.begin(), names.end(),
        [&is_label_printer](const std::string& name) { return is_label_printer(name); });
}

} // namespace velmora::counter
