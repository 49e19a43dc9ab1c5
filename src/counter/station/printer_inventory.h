#pragma once

// The workstation's printer inventory and its printing status. The main server shows, for every counter, how it
// prints: whether ticket printing is on, which receipt printer it uses and which printers are installed, label
// printers first (the server reads from this list whether the counter has a label printer). The inventory is
// refreshed at start and then every 3600 s by its own thread, apart from the settings poll, because reading
// the spooler can hang on a dead network printer while the poll must keep serving as the sign of life. The
// status is the `printing` parameter of the settings poll, in the form the twin edition sends too.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/threads.h"
#include "counter/station/periodic_due.h"
#include "counter/ticket/printer_offset_probe.h"

namespace velmora::counter {

inline constexpr double PRINTER_INVENTORY_INTERVAL_SECONDS = 3600.0;
inline constexpr std::size_t LOCAL_PRINTERS_MAX = 8;
inline constexpr const char* PRINTER_INVENTORY_THREAD = "printer-inventory";

// The printing status: {"mode": "local" or "none", "printer": the receipt printer only when printing is on,
// "local_printers": only when the inventory is not empty} as JSON text with ", " and ": " and non-ASCII
// characters as they are.
std::string printing_payload(bool ticket_printing_enabled, const std::string& printer_name,
                             const std::vector<std::string>& local_printers);

// The installed printers, local and connections, in the spooler's order.
using PrinterLister = std::function<std::vector<std::string>()>;

struct PrinterInventoryOptions {
    // Empty: ticket_printer::list_printers through this machine's spooler access.
    PrinterLister list_printers{};
    // Empty: no name is a label printer.
    LabelPrinterTest is_label_printer{};
    double interval_seconds = PRINTER_INVENTORY_INTERVAL_SECONDS;
};

// `_local_printer_names` and its refresh. Thread-safe: a reader sees the previous list or the new one, whole.
// The clock must outlive it.
class PrinterInventory {
public:
    PrinterInventory(const core::Clock& clock, PrinterInventoryOptions options = {});

    // A copy of the inventory; empty until the first refresh.
    std::vector<std::string> local_printer_names() const;

    // `_fill_local_printers`: the printers, label printers first (a stable sort), cut to 8. On any failure, the
    // debug line "[PRINT] Inventaire imprimantes impossible : %s" and the previous inventory stays. Never throws.
    void refresh();

    // Refreshes at once the first time, then when the interval has passed since the last refresh. True when it
    // refreshed.
    bool tick();
    // Seconds until the next refresh is due (0 once due).
    double seconds_to_next_refresh() const;

private:
    const PrinterInventoryOptions options_;
    PeriodicDue due_;

    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

// The thread "printer-inventory" driving `inventory` until stopped: it sleeps until the next refresh is due,
// and at most `tick_seconds` at a time. The clock measures its ticks and must outlive the loop.
std::unique_ptr<core::BackgroundLoop> start_printer_inventory(std::shared_ptr<PrinterInventory> inventory,
                                                              const core::Clock& clock, double tick_seconds = 60.0);

} // namespace velmora::counter
