/*
 * Keeps a short list of installed printers for the printing status and renews it on a schedule.
 * The loop from start_printer_inventory() calls tick(), which asks the due timer, runs refresh()
 * and rearms; readers take copies through local_printer_names(). The mutex covers the list alone,
 * while the timer has its own lock.
 */
#include "counter/station/printer_inventory.h"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/text_cap.h"
#include "counter/process/app_log.h"
#include "ticket_printer/ticket_printer.h"

namespace velmora::counter {

std::string printing_payload(bool ticket_printing_enabled, const std::string& printer_name,
                             const std::vector<std::string>& local_printers)
{
    try {
        // An ordered object keeps the keys in insertion order. Printing off with no printers gives
        // {"mode": "none"}.
        nlohmann::ordered_json status = nlohmann::ordered_json::object();
        status["mode"] = ticket_printing_enabled ? "local" : "none";
        if (ticket_printing_enabled) {
            status["printer"] = printer_name;
        }
        if (!local_printers.empty()) {
            status["local_printers"] = local_printers;
        }
        return core::dump_json(status, {.ensure_ascii = false});
    } catch (...) {
        // A failure while building or dumping gives an empty text, so the caller sees no
        // exception.
        return {};
    }
}

PrinterInventory::PrinterInventory(const core::Clock& clock, PrinterInventoryOptions options)
    : options_(std::move(options))
    , due_(clock, options_.interval_seconds, 0.0)
{
}

std::vector<std::string> PrinterInventory::local_printer_names() const
{
    const std::lock_guard lock(mutex_);
    return names_;
}

void PrinterInventory::refresh()
{
    try {
        std::vector<std::string> names
            = options_.list_printers ? options_.list_printers() : ticket_printer::list_printers();
        sort_label_printers_first(names, label_printer_test_or_fallback(options_.is_label_printer));
        // Cut only after the sort: a label printer listed tenth moves to the front and survives
        // the cut to 8, where cutting first would lose it.
        if (names.size() > LOCAL_PRINTERS_MAX) {
            names.resize(LOCAL_PRINTERS_MAX);
        }
        // Locked only for the swap. Listing and sorting run before it, so a spooler that hangs
        // does not block readers of the previous list.
        const std::lock_guard lock(mutex_);
        names_ = std::move(names);
    } catch (const std::exception& error) {
        app_log()->debug("[PRINT] Inventaire imprimantes impossible : {}", core::capped_for_log(error.what()));
    } catch (...) {
        app_log()->debug("[PRINT] Inventaire imprimantes impossible : {}", "unknown error");
    }
}

bool PrinterInventory::tick()
{
    if (!due_.due()) {
        return false;
    }
    refresh();
    // Rearmed after the refresh, so the interval runs from its end. A failed refresh rearms too:
    // the next attempt waits a whole interval.
    due_.rearm();
    return true;
}

double PrinterInventory::seconds_to_next_refresh() const
{
    return due_.seconds_left();
}

std::unique_ptr<core::BackgroundLoop> start_printer_inventory(
    std::shared_ptr<PrinterInventory> inventory, const core::Clock& clock, double tick_seconds)
{
    auto loop = std::make_unique<core::BackgroundLoop>(
        core::BackgroundLoopOptions {
            .name = PRINTER_INVENTORY_THREAD,
            .interval_seconds = tick_seconds,
            .tick =
                [inventory] {
                    if (inventory) {
                        inventory->tick();
                    }
                },
            // Without anything to drive, the loop only wakes every tick_seconds, never at once.
            .seconds_to_next_due =
                [inventory, tick_seconds] { return inventory ? inventory->seconds_to_next_refresh() : tick_seconds; },
            .logger = app_log(),
        },
        clock);
    loop->start();
    return loop;
}

} // namespace velmora::counter
